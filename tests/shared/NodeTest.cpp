/*
 * Tests pin down how Node, a tree addressed by slash-separated UTF-16 paths, behaves. At creates
 * every missing level, inner ones as nodes and the last as unset, while Exists only reads. Typed
 * reads give 0, false, an empty string or null when the stored kind differs. A path that runs
 * through a value throws KeyNotFound and leaves the tree as it was. Node::Value holds its subtree
 * by value, so copies stay independent of each other.
 */
#include "shared/Node.h"

#include <gtest/gtest.h>

TEST(NodeTest, LookupsCreateMissingLevelsAsUnset)
{
    Node tree;
    // At on an empty tree builds a and a/b as nodes and leaves c unset; the Exists checks that
    // follow see those levels, and the a/x check shows Exists itself creates nothing.
    EXPECT_EQ(tree.At(u"a/b/c").GetType(), Node::TypeUnset);
    EXPECT_TRUE(tree.Exists(u"a", Node::TypeNode));
    EXPECT_TRUE(tree.Exists(u"a/b", Node::TypeNode));
    EXPECT_TRUE(tree.Exists(u"a/b/c", Node::TypeUnset));
    EXPECT_FALSE(tree.Exists(u"a/b/c", Node::TypeInt));
    EXPECT_FALSE(tree.Exists(u"a/x", Node::TypeUnset));

    // Empty parts are ordinary keys; a trailing "/" names the leaf before it.
    tree.At(u"/lead") = Node::Value(1);
    // "/lead" splits into the parts "" and "lead", so a node with an empty name appears at the top
    // level.
    EXPECT_TRUE(tree.Exists(u"", Node::TypeNode));
    EXPECT_EQ(tree.At(u"/lead").AsInt(), 1);
    tree.At(u"trail/");
    EXPECT_TRUE(tree.Exists(u"trail", Node::TypeUnset));
}

TEST(NodeTest, TypedReadsGiveNeutralResultsForOtherTypes)
{
    Node tree;
    tree.At(u"f") = Node::Value(1.0f);
    tree.At(u"i0") = Node::Value(0);
    tree.At(u"i1") = Node::Value(1);
    tree.At(u"im") = Node::Value(-1);
    tree.At(u"s") = Node::Value(u"de");

    EXPECT_FLOAT_EQ(tree.At(u"f").AsFloat(), 1.0f);
    // A float reads as false and 0 through AsBool and AsInt: there is no conversion between kinds,
    // only the stored kind's own reader gives its value.
    EXPECT_FALSE(tree.At(u"f").AsBool());
    EXPECT_EQ(tree.At(u"f").AsInt(), 0);
    EXPECT_FALSE(tree.At(u"i0").AsBool());
    EXPECT_TRUE(tree.At(u"i1").AsBool());
    // AsBool on an int is true for any nonzero value, -1 included.
    EXPECT_TRUE(tree.At(u"im").AsBool());
    EXPECT_EQ(tree.At(u"s").AsUtf8String(), "de");
    EXPECT_FALSE(tree.At(u"s").AsBool());
    EXPECT_EQ(tree.At(u"i1").AsString(), u"");
    EXPECT_EQ(tree.At(u"s").AsNode(), nullptr);

    // Assigning another kind changes the type.
    tree.At(u"f") = Node::Value(3);
    EXPECT_EQ(tree.At(u"f").GetType(), Node::TypeInt);
    // After the int replaces the float, AsFloat gives the neutral 0, not 3.
    EXPECT_FLOAT_EQ(tree.At(u"f").AsFloat(), 0.0f);
}

TEST(NodeTest, PathBelowAValueThrowsAndLeavesTheTreeAlone)
{
    Node tree;
    tree.At(u"Language") = Node::Value(u"de");
    // Language holds a string, so a path continuing below it throws rather than turning the value
    // into a node; AtUtf8 behaves the same for a deeper path.
    EXPECT_THROW(tree.At(u"Language/x"), Node::KeyNotFound);
    EXPECT_THROW(tree.AtUtf8("Language/x/y"), Node::KeyNotFound);
    for (const auto type : {Node::TypeNode, Node::TypeFloat, Node::TypeInt, Node::TypeString, Node::TypeUnset})
        EXPECT_FALSE(tree.Exists(u"Language/x", type));
    // A single entry afterwards shows the failed lookups added nothing beside Language.
    EXPECT_EQ(tree.GetEntries().size(), 1u);
    EXPECT_EQ(tree.At(u"Language").AsString(), u"de");
}

TEST(NodeTest, FallbackAndKeyOrder)
{
    Node tree;
    tree.At(u"Default/Quality") = Node::Value(2);
    // The first path is created as unset (checked next) and the Default value is returned; once
    // Monitor1/Quality holds 5, that value wins.
    EXPECT_EQ(tree.AtWithFallback(u"Monitor1/Quality", u"Default/Quality").AsInt(), 2);
    EXPECT_TRUE(tree.Exists(u"Monitor1/Quality", Node::TypeUnset));
    tree.At(u"Monitor1/Quality") = Node::Value(5);
    EXPECT_EQ(tree.AtWithFallback(u"Monitor1/Quality", u"Default/Quality").AsInt(), 5);

    // Case-sensitive keys in code-unit order: upper case first, prefixes first.
    Node order;
    for (const char16_t* key : {u"b", u"B", u"a", u"ab", u"A"})
        order.At(key) = Node::Value(1);
    std::u16string keys;
    for (const auto& [key, value] : order.GetEntries())
        keys += key + u",";
    // Code-unit order: 'A' (0x41) and 'B' (0x42) sort before 'a' (0x61), and "a" before "ab"
    // because it is shorter.
    EXPECT_EQ(keys, u"A,B,a,ab,b,");
}

TEST(NodeTest, ValuesOwnAndCopyTheirSubtrees)
{
    Node tree;
    tree.At(u"group/1/value") = Node::Value(7);

    // Copying the tree copies its subtrees, so writing 8 through copy leaves tree's 7 untouched.
    Node copy = tree;
    copy.At(u"group/1/value") = Node::Value(8);
    EXPECT_EQ(tree.At(u"group/1/value").AsInt(), 7);

    // held takes the group value with its whole subtree; replacing group with a float afterwards
    // does not empty held.
    Node::Value held = tree.At(u"group");
    tree.At(u"group") = Node::Value(1.5f);
    ASSERT_NE(held.AsNode(), nullptr);
    EXPECT_EQ(held.AsNode()->At(u"1/value").AsInt(), 7);
    EXPECT_FLOAT_EQ(tree.At(u"group").AsFloat(), 1.5f);
}
