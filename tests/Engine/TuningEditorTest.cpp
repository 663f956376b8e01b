// The tuning tree's editor view: rows, cursor and selection, refresh after a
// load, and the value texts.
#include "Engine/TuningControl/TuningControl.h"

#include "CommaLocale.h"
#include "OgreResourceTest.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
using Path = std::vector<std::string>;

// Inserts a leaf through the root's Insert with a default CLeafInfo, without the loader, and
// returns it so that tests can change its flags.
TuningControl::CLeaf* Declare(TuningControl& tree, const Path& path, std::vector<float> values = {1.0f},
    bool bVector = false)
{
    CLeafInfo info;
    info.m_bVector = bVector;
    return tree.GetRoot().Insert(path, info, values);
}

using TuningEditorTest = COgreResourceTest;
} // namespace

TEST(TuningEditorRowsTest, RowsFollowExpansionAndVisibility)
{
    TuningControl tree;
    Declare(tree, {"A", "a1"});
    Declare(tree, {"B", "x"});
    TuningControl::CLeaf* pY = Declare(tree, {"B", "y"});
    TuningControl::CLeaf* pHidden = Declare(tree, {"C", "unused"});
    // C's only leaf is unused and hidden, so C has no visible leaf and gets no row.
    pHidden->MarkUnused();

    // A collapsed root is one row; the cursor cannot leave it.
    EXPECT_EQ(tree.GetRoot().GetRowCount(), 1);
    // With one row the cursor is clamped to row 0, which selects the root.
    tree.MoveCursor(5);
    EXPECT_EQ(tree.GetCursorRow(), 0);
    EXPECT_EQ(tree.GetSelectedNode(), &tree.GetRoot());
    EXPECT_TRUE(tree.GetRoot().IsSelected());

    // root, A, B, B.x, B.y; C has no visible leaf and so no row.
    tree.GetRoot().SetExpanded(true);
    tree.GetRoot().GetChildBranch("B")->SetExpanded(true);
    ASSERT_EQ(tree.GetRoot().GetRowCount(), 5);
    // The row names the leaf by its dotted path; value index 0 marks a scalar leaf's row.
    const TuningControl::SRow row = tree.GetRoot().GetRow(4, "");
    EXPECT_EQ(row.m_pNode, pY);
    EXPECT_EQ(row.m_iValueIndex, 0);
    EXPECT_EQ(row.m_Name, "B.y");
    EXPECT_EQ(tree.GetRoot().GetRow(1, "").m_Name, "A");
    // Index 5 is one past the last row and gives a null node.
    EXPECT_EQ(tree.GetRoot().GetRow(5, "").m_pNode, nullptr);

    struct SCase
    {
        Path m_Path;
        int m_Row;
    };
    // A missing last name gives its parent's row, but a missing name earlier in the path ("a1" is
    // not a root child) or a hidden leaf gives INT_MIN.
    const SCase cases[] = {
        {{}, 0},
        {{"B"}, 2},
        {{"B", "y"}, 4},
        {{"B", "nothing"}, 2},     // a missing name: its parent's row
        {{"C", "unused"}, INT_MIN}, // hidden
        {{"a1", "deeper"}, INT_MIN},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(tree.GetRoot().FindRow(c.m_Path, -1), c.m_Row) << testing::PrintToString(c.m_Path);

    // Moving selects the new row and only it; past the end clamps to the last row.
    tree.MoveCursor(3);
    EXPECT_EQ(tree.GetSelectedName(), "B.x");
    EXPECT_FALSE(tree.GetRoot().IsSelected());
    // Clamped to the last row, 4; the selection moves with it and leaves B.x.
    tree.MoveCursor(100);
    EXPECT_EQ(tree.GetCursorRow(), 4);
    EXPECT_TRUE(pY->IsSelected());
    EXPECT_FALSE(tree.GetRoot().GetChildBranch("B")->GetChildLeaf("x")->IsSelected());
    // INT_MIN is clamped to row 0.
    tree.MoveCursor(INT_MIN);
    EXPECT_EQ(tree.GetCursorRow(), 0);
}

TEST(TuningEditorRowsTest, VectorElementsHaveRowsAndRefreshFindsThem)
{
    TuningControl tree;
    // An expanded vector has a header row plus one row per element.
    TuningControl::CLeaf* pV = Declare(tree, {"V"}, {1, 2, 3}, true);
    Declare(tree, {"Deep", "Er", "w"});
    TuningControl::CLeaf* pUnused = Declare(tree, {"Deep", "gone"});
    pUnused->MarkUnused();
    tree.GetRoot().SetExpanded(true);
    pV->SetExpanded(true);

    // root, Deep, V (header), V[0..2].
    ASSERT_EQ(tree.GetRoot().GetRowCount(), 6);
    // The header row has value index -1; row 4 is element 1 of V.
    EXPECT_EQ(tree.GetRoot().GetRow(2, "").m_iValueIndex, -1);
    EXPECT_EQ(tree.GetRoot().GetRow(4, "").m_iValueIndex, 1);
    EXPECT_EQ(tree.GetRoot().FindRow({"V"}, 1), 4);
    EXPECT_EQ(tree.GetRoot().FindRow({"V"}, -1), 2);

    // RefreshEditor puts the cursor on the path and element and selects both.
    tree.RefreshEditor({"V"}, 1);
    EXPECT_EQ(tree.GetCursorRow(), 4);
    EXPECT_EQ(tree.GetSelectedNode(), pV);
    EXPECT_EQ(pV->GetSelectedValueIndex(), 1);

    // The branches along the path open.
    tree.RefreshEditor({"Deep", "Er", "w"}, -1);
    EXPECT_TRUE(tree.GetRoot().GetChildBranch("Deep")->IsExpanded());
    EXPECT_EQ(tree.GetSelectedName(), "Deep.Er.w");
    EXPECT_FALSE(pV->IsSelected());

    // Through a parameter nobody uses: row 0.
    tree.RefreshEditor({"Deep", "gone"}, -1);
    EXPECT_EQ(tree.GetCursorRow(), 0);
    EXPECT_EQ(tree.GetSelectedNode(), &tree.GetRoot());
}

TEST_F(TuningEditorTest, ALoadPutsTheCursorOnTheFilesCursorLine)
{
    // After the load the rows are root, Fog, Fog.Start, Fog.End and Water, so the cursor line
    // "(Fog.End)" puts the cursor on row 3.
    AddZip({{"values.txt", "Fog.Start 10\nFog.End 20\nWater.Level 1\n(Fog.End)\n"}});
    TuningControl tree;
    EXPECT_TRUE(tree.LoadFromFile("values.txt", 2));
    EXPECT_TRUE(tree.GetRoot().GetChildBranch("Fog")->IsExpanded());
    EXPECT_EQ(tree.GetSelectedName(), "Fog.End");
    EXPECT_EQ(tree.GetCursorRow(), 3);
    EXPECT_TRUE(tree.GetRoot().GetChildBranch("Fog")->GetChildLeaf("End")->IsSelected());
}

TEST_F(TuningEditorTest, ValueTextsByTypeAndNameIgnoringTheLocale)
{
    struct SCase
    {
        float m_Value;
        int m_Type;
        const char* m_Text;
    };
    // Floats keep six significant digits and switch to exponent form, so 1234567 gives
    // "1.23457e+06"; ints drop the fraction toward zero; bool gives "false" for -0.5 and "true"
    // for 1.
    const SCase cases[] = {
        {0.1f, CLeafInfo::TypeFloat, "0.1"},
        {0.5f, CLeafInfo::TypeFloat, "0.5"},
        {1234567.0f, CLeafInfo::TypeFloat, "1.23457e+06"},
        {-0.000125f, CLeafInfo::TypeFloat, "-0.000125"},
        {100.0f, CLeafInfo::TypeFloat, "100"},
        {2.6f, CLeafInfo::TypeInt, "2"},
        {-2.6f, CLeafInfo::TypeInt, "-2"},
        {1e30f, CLeafInfo::TypeInt, "9200000000000000000"},
        {-0.5f, CLeafInfo::TypeBool, "false"},
        {1.0f, CLeafInfo::TypeBool, "true"},
    };
    // The user's locale writes "0,5"; the editor must not.
    const bool bComma = SwitchToCommaLocale(m_TempDir);
    for (const SCase& c : cases) {
        CLeafInfo info;
        info.m_iType = c.m_Type;
        const CParameterValue value(&info, c.m_Value, false);
        EXPECT_EQ(value.ToString(), c.m_Text) << c.m_Value;
    }
    // The C locale is restored whether or not the switch worked; a false bComma only shows that
    // the cases ran under C.
    RestoreCLocale();
    EXPECT_TRUE(bComma) << "no comma locale: the locale half of the test did not run";

    // Declared on a named value, later set between the names.
    CLeafInfo named;
    named.m_NamedValues = {{"Off", 0.0f}, {"On", 1.0f}};
    // The value starts at 1, which equals "On", so the name is shown; 0.5 matches neither name.
    CParameterValue value(&named, 1.0f, true);
    EXPECT_EQ(value.ToString(), "On");
    value.Set(0.5f);
    EXPECT_EQ(value.ToString(), "--Undefined--");
}
