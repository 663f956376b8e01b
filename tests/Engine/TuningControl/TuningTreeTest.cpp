/*
 * Tests the in-memory tuning tree of TuningControl with no engine: lookups that create float
 * leaves on demand, defaults, vectors, bounds and types, named values, redeclaration, and the
 * unused, visible and requested flags. Declarations go through the loader's ParseLine; reads go
 * through GetParameter, GetVector and FindLeaf. Several tests compare addresses to show that
 * leaves, branches and values stay in place while the tree grows or a leaf is redeclared. The last
 * test writes, clears and destroys a tree 200000 levels deep.
 */
#include "Engine/TuningControl/StructLoader.h"
#include "Engine/TuningControl/TuningControl.h"

#include <gtest/gtest.h>

#include <memory>

TEST(TuningTree, ReadingAMissingPathCreatesAFloatZeroOnce)
{
    TuningControl tree;
    // Reading an unknown path creates every branch on the way and a float leaf holding 0, marked
    // visible and requested.
    CParameterValue& value = tree.GetParameter("A.B.C");
    EXPECT_EQ(value.Get(), 0.0f);
    TuningControl::CBranch* pA = tree.GetRoot().GetChildBranch("A");
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pA->GetChildBranch("B"), nullptr);
    TuningControl::CLeaf* pLeaf = pA->GetChildBranch("B")->GetChildLeaf("C");
    ASSERT_NE(pLeaf, nullptr);
    EXPECT_TRUE(pLeaf->IsVisible());
    EXPECT_TRUE(pLeaf->IsRequested());
    EXPECT_EQ(pLeaf->GetInfo().m_iType, CLeafInfo::TypeFloat);
    // A leaf created by a read gets precision exponent -5.
    EXPECT_EQ(pLeaf->GetInfo().m_iPrecisionExponent, -5);

    // A second read returns the same value object and adds no sibling.
    EXPECT_EQ(&tree.GetParameter("A.B.C"), &value);
    EXPECT_EQ(pA->GetBranches().size(), 1u);
    EXPECT_EQ(pA->GetChildBranch("B")->GetLeaves().size(), 1u);
    // A leaf and a branch of one name are separate children.
    tree.GetParameter("A");
    EXPECT_NE(tree.GetRoot().GetChildLeaf("A"), nullptr);
    EXPECT_EQ(tree.GetRoot().GetChildBranch("A"), pA);
}

TEST(TuningTree, DefaultsApplyOnlyToUndeclaredParameters)
{
    TuningControl tree;
    // With no declaration the given default becomes the value.
    EXPECT_FLOAT_EQ(tree.GetParameterDefault("Help.Text.Scale", 0.8f).Get(), 0.8f);

    TuningControl declared;
    // Once the path is declared, the default 0.8 is ignored in favour of the declared 0.9.
    ASSERT_TRUE(declared.GetLoader().ParseLine("Help.Text.Scale 0.9", 2));
    EXPECT_FLOAT_EQ(declared.GetParameterDefault("Help.Text.Scale", 0.8f).Get(), 0.9f);
    // Declared as unused, the first read makes it used.
    ASSERT_TRUE(declared.GetLoader().ParseLine("#Old 3", 2));
    EXPECT_TRUE(declared.FindLeaf("Old")->IsUnused());
    // The default 1 is ignored for a declared unused leaf: the read returns 3 and clears the
    // unused flag.
    EXPECT_FLOAT_EQ(declared.GetParameterDefault("Old", 1).Get(), 3.0f);
    EXPECT_FALSE(declared.FindLeaf("Old")->IsUnused());
}

TEST(TuningTree, Vectors)
{
    TuningControl tree;
    // A missing vector is created with the single element 0 and is flagged as a vector.
    EXPECT_EQ(tree.GetVector("Missing"), std::vector<float>{0.0f});
    EXPECT_TRUE(tree.FindLeaf("Missing")->GetInfo().m_bVector);
    ASSERT_TRUE(tree.GetLoader().ParseLine("Colour[] 0.1; 0.2; 0.3", 2));
    EXPECT_EQ(tree.GetVector("Colour"), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    // Lookups use the first element.
    EXPECT_FLOAT_EQ(tree.GetParameter("Colour").Get(), 0.1f);
}

TEST(TuningTree, SetBoundsTheValue)
{
    struct SCase
    {
        const char* pDeclaration;
        float set;
        float expected;
    };
    // "<lo, hi>" clamps at both ends and an empty side leaves that end open; for bool, 0.7 gives 0
    // while -1 and 2 give 1; an unbounded float keeps 1e30.
    const SCase cases[] = {
        {"p 0.5 <0, 1>", 5, 1},
        {"p 0.5 <0, 1>", -3, 0},
        {"p 0.5 <0, >", 5, 5},
        {"p 0.5 <, 1>", -3, -3},
        {"p 0 (bool)", 0.7f, 0},
        {"p 0 (bool)", -1, 1},
        {"p 0 (bool)", 2, 1},
        {"p 0 (int)", 2.6f, 2.6f}, // an int is not rounded
        {"p 0", 1e30f, 1e30f},
    };
    for (const SCase& c : cases)
    {
        // A fresh tree for each case, so every declaration starts from nothing.
        TuningControl tree;
        ASSERT_TRUE(tree.GetLoader().ParseLine(c.pDeclaration, 2));
        CParameterValue& value = tree.GetParameter("p");
        value.Set(c.set);
        EXPECT_FLOAT_EQ(value.Get(), c.expected) << c.pDeclaration << " set " << c.set;
    }
}

TEST(TuningTree, DeclarationsAreTakenAsWrittenAndIntOrBoolExponentsRaised)
{
    TuningControl tree;
    // "(int)" sets the step and precision exponents to 0, even though the step 0.01 alone gives
    // -2, as the next declaration shows.
    ASSERT_TRUE(tree.GetLoader().ParseLine("i 1 0.01 (int)", 2));
    EXPECT_EQ(tree.FindLeaf("i")->GetInfo().m_iStepExponent, 0);
    EXPECT_EQ(tree.FindLeaf("i")->GetInfo().m_iPrecisionExponent, 0);
    // The step 0.01 gives step exponent -2, and "(-3)" sets the precision exponent.
    ASSERT_TRUE(tree.GetLoader().ParseLine("f 1 0.01 (-3)", 2));
    EXPECT_EQ(tree.FindLeaf("f")->GetInfo().m_iStepExponent, -2);
    EXPECT_EQ(tree.FindLeaf("f")->GetInfo().m_iPrecisionExponent, -3);
    // Out of bounds as declared, until something sets it.
    ASSERT_TRUE(tree.GetLoader().ParseLine("o 7 <0, 1>", 2));
    // The declared 7 stays above its bound of 1; the bound is applied only when something sets the
    // value.
    EXPECT_FLOAT_EQ(tree.GetParameter("o").Get(), 7.0f);
}

TEST(TuningTree, NamedValuesMatchWithinThePrecision)
{
    TuningControl tree;
    // 0.500004 is 4e-6 from 0.5, inside the default precision exponent of -5, so name index 0
    // matches; 0.50001 is 1e-5 away and matches none.
    ASSERT_TRUE(tree.GetLoader().ParseLine("n 0.500004 {half = 0.5}", 2));
    EXPECT_EQ(tree.GetParameter("n").FindNamedValue(), 0);
    EXPECT_TRUE(tree.GetParameter("n").ShowsName());
    ASSERT_TRUE(tree.GetLoader().ParseLine("m 0.50001 {half = 0.5}", 2));
    EXPECT_EQ(tree.GetParameter("m").FindNamedValue(), -1);
    EXPECT_FALSE(tree.GetParameter("m").ShowsName());
    // At int precision, 2.4 matches "two" at index 0 and not "three".
    ASSERT_TRUE(tree.GetLoader().ParseLine("k 2.4 (int) {two = 2} {three = 3}", 2));
    EXPECT_EQ(tree.GetParameter("k").FindNamedValue(), 0);
}

TEST(TuningTree, RedeclaringKeepsPlaceFlagsAndAddresses)
{
    TuningControl tree;
    TuningControl::CStructLoader& loader = tree.GetLoader();
    ASSERT_TRUE(loader.ParseLine("Fish.Speed 1", 2));
    ASSERT_TRUE(loader.ParseLine("Fish.Turn 2", 2));
    CParameterValue& speed = tree.GetParameter("Fish.Speed");
    TuningControl::CLeaf* pLeaf = tree.FindLeaf("Fish.Speed");
    TuningControl::CBranch* pFish = tree.GetRoot().GetChildBranch("Fish");
    // Hidden here so the test can check that the flag survives the redeclaration.
    pLeaf->SetVisible(false);

    // Many siblings and branches later, what callers hold still points at the leaf.
    for (int i = 0; i < 300; ++i)
    {
        // 300 leaves are added under Fish and 300 branches at the root between taking the
        // addresses and redeclaring.
        tree.GetParameter("Fish.X" + std::to_string(i));
        ASSERT_TRUE(loader.ParseLine("B" + std::to_string(i) + ".c 1", 2));
    }
    // Redeclared with '#' and the bound <0, 10>; the value 3 replaces 1.
    ASSERT_TRUE(loader.ParseLine("#Fish.Speed 3 <0, 10>", 2));
    EXPECT_EQ(&tree.GetParameter("Fish.Speed"), &speed);
    EXPECT_EQ(tree.FindLeaf("Fish.Speed"), pLeaf);
    EXPECT_EQ(tree.GetRoot().GetChildBranch("Fish"), pFish);
    EXPECT_FLOAT_EQ(speed.Get(), 3.0f);
    // The value sees the new descriptor; the "#" did not make a used leaf unused.
    speed.Set(100);
    // Set to 100, the value is clamped to 10, so it uses the new bound.
    EXPECT_FLOAT_EQ(speed.Get(), 10.0f);
    EXPECT_FALSE(pLeaf->IsUnused());
    EXPECT_TRUE(pLeaf->IsRequested());
    EXPECT_FALSE(pLeaf->IsVisible());
    // Speed is still the first leaf of Fish after redeclaration.
    EXPECT_EQ(pFish->GetLeaves().front().first, "Speed");

    // Even a change of value count keeps the first value where it was.
    ASSERT_TRUE(loader.ParseLine("Fish.Speed[] 4; 5; 6", 2));
    EXPECT_FLOAT_EQ(speed.Get(), 4.0f);
    ASSERT_TRUE(loader.ParseLine("Fish.Speed 7", 2));
    EXPECT_FLOAT_EQ(speed.Get(), 7.0f);
    EXPECT_EQ(tree.GetVector("Fish.Speed"), std::vector<float>{7.0f});
}

TEST(TuningTree, UnusedVisibleAndRequestedOfBranches)
{
    TuningControl tree;
    // Both leaves of "a" are declared unused, so the branch reads as unused, hidden and not
    // requested, while the root is not unused.
    ASSERT_TRUE(tree.GetLoader().ParseLine("#a.x 1", 2));
    ASSERT_TRUE(tree.GetLoader().ParseLine("#a.y 1", 2));
    TuningControl::CBranch* pA = tree.GetRoot().GetChildBranch("a");
    EXPECT_TRUE(pA->IsUnused());
    EXPECT_FALSE(pA->IsVisible());
    EXPECT_FALSE(pA->IsRequested());
    EXPECT_FALSE(tree.GetRoot().IsUnused());
    // Reading one leaf makes the whole branch used, visible and requested.
    tree.GetParameter("a.y");
    EXPECT_FALSE(pA->IsUnused());
    EXPECT_TRUE(pA->IsVisible());
    EXPECT_TRUE(pA->IsRequested());
    pA->SetVisible(false);
    EXPECT_FALSE(pA->IsVisible());
    // MarkUnused on a branch reaches its leaves.
    pA->MarkUnused();
    EXPECT_TRUE(tree.FindLeaf("a.y")->IsUnused());
}

TEST(TuningTree, DeepTreesAreWrittenClearedAndFreedWithoutRecursion)
{
    // Deeper than a call stack takes frames; only code can make such a path.
    constexpr int kDepth = 200000;
    std::string path = "a";
    for (int i = 1; i < kDepth; ++i)
        path += ".a";
    auto pTree = std::make_unique<TuningControl>();
    // One call builds the whole chain of 199999 branches and the leaf.
    pTree->GetParameter(path).Set(1.0f);
    pTree->FindLeaf(path)->SetSelected(true);
    std::string written;
    pTree->GetRoot().Write(written, "");
    // The single leaf is written under its full dotted path with no '#', because it was read.
    EXPECT_EQ(written, path + " 1\n");
    std::string expansion;
    pTree->GetRoot().GetChildBranch("a")->SetExpanded(true);
    pTree->GetRoot().WriteExpansion(expansion, "");
    // Only branch "a" is expanded, so it is the only expansion line.
    EXPECT_EQ(expansion, "%a \n");
    pTree->GetRoot().ClearSelection();
    EXPECT_FALSE(pTree->FindLeaf(path)->IsSelected());
    // Destroying the deep tree is part of the test, so freeing the nodes must not recurse either.
    pTree.reset();
}
