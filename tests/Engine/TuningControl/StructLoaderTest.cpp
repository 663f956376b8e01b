/*
 * Tests the tuning-file line reader. Each case feeds lines to ParseLine on a TuningControl, then
 * checks the return value, the tree written back as text, the engine log lines produced, or the
 * state of leaves and branches. WriteTree renders the whole tree from the root, so the full effect
 * of a line can be compared as one string. The fixture supplies LogMessages, which the complaint
 * and clamp tests search for exact lines. The last test writes a tree, feeds that text and its
 * expansion lines back through ParseLine, and expects identical output, tying reading and writing
 * together.
 */
#include "Engine/TuningControl/StructLoader.h"
#include "Engine/TuningControl/TuningControl.h"

#include "OgreResourceTest.h"

#include <algorithm>

namespace
{

// With an empty prefix the written paths begin at the root's children, as expected texts such as
// "#a.b 1.5\n" show.
std::string WriteTree(TuningControl& tree)
{
    std::string text;
    tree.GetRoot().Write(text, "");
    return text;
}

// The log lines of the reader's two complaints.
const char* const kNotVector = "Ошибка файла настроек: невекторный параметр содержит более одного значения.\n";
// The "%s" is a placeholder: the test replaces it with the offending type name before counting,
// since the log holds the filled-in line.
const char* const kUnknownType = "Ошибка файла настроек: неизвестный тип параметра: %s \n";

// Counts whole-line matches only, so a message that differs by a trailing space or newline is not
// counted.
std::size_t CountOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

} // namespace

// Uses the engine log, which the loader writes to.
using StructLoader = COgreResourceTest;

// Each line is read into a fresh tree, which is then written back: the written
// text shows every element the line set. Nothing requests these parameters, so
// every written line starts with "#".
TEST_F(StructLoader, Grammar)
{
    // An empty pWritten means the line left the tree empty, whether it was accepted (comments,
    // editor lines) or refused.
    struct SCase
    {
        const char* pLine;
        bool accepted;
        const char* pWritten;
    };
    // Paths of the deepest accepted depth and one deeper.
    std::string deepest = "p";
    // Starting from one part and adding kMaxPathDepth - 1 more gives exactly kMaxPathDepth parts;
    // with a limit of 3 this would build "p.p.p".
    for (std::size_t i = 1; i < TuningControl::CStructLoader::kMaxPathDepth; ++i)
        deepest += ".p";
    const std::string deepestLine = deepest + " 1";
    const std::string deepestWritten = "#" + deepest + " 1\n";
    // One part more than the limit must be refused both as a parameter line and as a cursor line
    // in parentheses.
    const std::string tooDeep = deepest + ".p 1";
    const std::string tooDeepCursor = "(" + deepest + ".p)";
    // Written floats carry nine significant digits, so 0.01 comes back as 0.00999999978: the
    // stored single-precision value, not the typed text.
    const SCase cases[] = {
        // path depth
        {deepestLine.c_str(), true, deepestWritten.c_str()},
        {tooDeep.c_str(), false, ""},
        {tooDeepCursor.c_str(), false, ""},
        // paths and values
        {"a.b 1.5", true, "#a.b 1.5\n"},
        {"  Fish.Speed\t0.25", true, "#Fish.Speed 0.25\n"},
        {"a . b\t. c 2", true, "#a.b.c 2\n"},
        {"1a.2_b._ 7", true, "#1a.2_b._ 7\n"},
        {"a 0.5", true, "#a 0.5\n"},
        {"a .5", false, ""},  // ".5" is one more path part, so no value
        {"a", false, ""},     // a path alone
        {"a +.5", true, "#a 0.5\n"},
        {"a -5.", true, "#a -5\n"},
        {"a 1e3", true, "#a 1000\n"},
        {"a 2.5E-1", true, "#a 0.25\n"},
        {"a 1e", false, ""},  // an "e" without digits spoils the number
        {"a 1 e5", true, "#a 1\n"},
        {"a 1e39", true, "#a 3.40282347e+38\n"},   // beyond the float range: clamped
        {"a -1e400", true, "#a -3.40282347e+38\n"},
        {"a 1e-60", true, "#a 0\n"},
        {"a 1 junk words", true, "#a 1\n"},        // left-over text is ignored
        {"a 0x10", true, "#a 0\n"},               // no hexadecimal: "x10" is left over
        // vectors
        {"v[] 1; 2;3", true, "#v[] 1; 2; 3\n"},
        {"v [] 1", true, "#v[] 1\n"},
        {"v[ ] 1", false, ""},
        {"v 1; 2; 3", true, "#v 3\n"},            // not a vector: the last value stays
        {"v[] 1; 2; <0, 1>", true, "#v[] 1; 2\n"}, // ";" after the last value ends the line
        // step
        {"a 1 0.01", true, "#a 1 0.00999999978\n"},
        {"a 1 0.05", true, "#a 1 0.100000001\n"},
        {"a 1 0.5", true, "#a 1\n"},
        {"a 1 100", true, "#a 1 100\n"},
        {"a 1 1e-7", true, "#a 1 1.00000001e-07\n"},
        {"a 1 0", true, "#a 1\n"},
        {"a 1 -5", true, "#a 1\n"},
        {"a 1 2e", true, "#a 1\n"},
        // range
        {"a 1 <0, 10>", true, "#a 1 <0, 10>\n"},
        {"a 1 < -1.5 , 2 >", true, "#a 1 <-1.5, 2>\n"},
        {"a 1 <,>", true, "#a 1\n"},
        {"a 1 <, 3>", true, "#a 1 <, 3>\n"},
        {"a 1 <2,>", true, "#a 1 <2, >\n"},
        {"a 1 <0, 1", true, "#a 1 <0, 1>\n"},     // cut short: keeps what it read
        {"a 1 <0, 1> 0.01", true, "#a 1 <0, 1>\n"}, // a step after the range is lost
        {"a 1 0.1 <0, 1>", true, "#a 1 0.100000001 <0, 1>\n"},
        // the parenthesised item
        {"a 1 (int)", true, "#a 1 (int)\n"},
        {"a 1 ( bool )", true, "#a 1 (bool)\n"},
        {"a 1 (float)", true, "#a 1\n"},
        {"a 1 (-3)", true, "#a 1 (-3)\n"},
        {"a 1 (+2)", true, "#a 1 (2)\n"},
        {"a 1 (2", true, "#a 1 (2)\n"},
        {"a 1 (99999999999)", true, "#a 1\n"},
        {"a 1 (-2147483648)", true, "#a 1 (-2147483648)\n"},
        {"a 1 (int) 0.01", true, "#a 1 (int)\n"},
        {"a 1 0.01 (int)", true, "#a 1 (int)\n"},   // an int has no fractional step
        // named values
        {"a 1 {off = 0} {on=1}", true, "#a 1 {off = 0} {on = 1}\n"},
        {"a 1 {off = 0", true, "#a 1 {off = 0}\n"},
        {"a 1 {1x = 0}", true, "#a 1\n"},          // a name may not begin with a digit
        {"a 1 {x 0}", true, "#a 1\n"},
        {"a 1 0.1 <0, 5> (bool) {no = 0} {yes = 1}", true, "#a 1 <0, 5> (bool) {no = 0} {yes = 1}\n"},
        {"a 1 {x = 1} (int)", true, "#a 1 {x = 1}\n"},
        // "#" marks an unused parameter and is never a comment
        {"#a 1", true, "#a 1\n"},
        {"  # a.b 1", true, "#a.b 1\n"},
        {"# free words", false, ""},
        {"#", false, ""},
        // comments, editor lines and empty lines
        {"/ comment", true, ""},
        {"// comment", true, ""},
        {"; comment", true, ""},
        {"\\ comment", true, ""},
        {"   ; comment", true, ""},
        {"", true, ""},
        {"\r", true, ""},
        {"\n", true, ""},
        {"   ", false, ""},
        {"%a.b", true, ""},
        {"% a []", true, ""},
        {"%", false, ""},
        {"(a.b)", true, ""},
        {"( a . b ) trailing", true, ""},
        {"(a.b", false, ""},
        {"()", false, ""},
        {"[] 1", false, ""},
        {"= 1", false, ""},
    };
    // A fresh tree per case keeps leaves from earlier lines out of the written text. Mode 2 makes
    // "#" lines create unused leaves, which ModesDecideWhatHashDoes checks.
    for (const SCase& c : cases)
    {
        TuningControl tree;
        // The line is streamed into the failure message so a failing case names its input.
        EXPECT_EQ(tree.GetLoader().ParseLine(c.pLine, 2), c.accepted) << "'" << c.pLine << "'";
        EXPECT_EQ(WriteTree(tree), c.pWritten) << "'" << c.pLine << "'";
    }
}

// A non-vector path given several values and a vector path given several values are both accepted.
// Type names in parentheses that the reader does not know are logged but do not refuse the line.
TEST_F(StructLoader, ComplaintsAreLogged)
{
    TuningControl tree;
    ASSERT_TRUE(tree.GetLoader().ParseLine("v 1; 2; 3", 2));
    ASSERT_TRUE(tree.GetLoader().ParseLine("w[] 1; 2; 3", 2));
    // The count covers both lines together, so it pins how many complaints the pair produces, not
    // which line logged them.
    EXPECT_EQ(CountOf(LogMessages(), kNotVector), 2u);

    // "Int" shows type names are case-sensitive. "(double" shows that an unclosed parenthesis
    // still yields a name to complain about.
    for (const char* pLine : {"a 1 (Int)", "b 1 (double"})
        ASSERT_TRUE(tree.GetLoader().ParseLine(pLine, 2)) << pLine;
    std::string unknown = kUnknownType;
    const std::vector<std::string> messages = LogMessages();
    // Each expectation copies the template first, so both replacements start from the "%s" form.
    // The replace swaps exactly the two placeholder characters.
    EXPECT_EQ(CountOf(messages, std::string(unknown).replace(unknown.find("%s"), 2, "Int")), 1u);
    EXPECT_EQ(CountOf(messages, std::string(unknown).replace(unknown.find("%s"), 2, "double")), 1u);
    // An unknown type leaves the leaf at the float type.
    EXPECT_EQ(tree.FindLeaf("a")->GetInfo().m_iType, CLeafInfo::TypeFloat);
}

// With a limit, a value declared past it in size is held at it with a line
// naming its key, each element of a vector on its own; the range the line
// declares stays as written. Without one every float is taken.
TEST_F(StructLoader, AValuePastTheLimitIsHeldWithALineNamingItsKey)
{
    // With a limit of 1e6, 1e39 is first clamped to the float maximum, then held at 1e6. The log
    // line therefore reports 3.40282e+38, not 1e39. The step 10 and the declared range pass
    // through untouched, the range only at float clamping. 1e-30 is small in size, so it stays.
    TuningControl tree;
    tree.GetLoader().SetValueLimit(1e6f);
    for (const char* pLine : {"Caustic.ProjectionWidth 1e39 10 <-1e39, 1e39>", "Water.Low -1e400", "v[] 0.5; 2e6; -1e6",
             "Near 1e6", "Tiny 1e-30", "Count 1e9 (int)"})
        ASSERT_TRUE(tree.GetLoader().ParseLine(pLine, 2)) << pLine;
    EXPECT_EQ(WriteTree(tree), "#Caustic.ProjectionWidth 1000000 10 <-3.40282347e+38, 3.40282347e+38>\n"
                               "#Water.Low -1000000\n"
                               "#v[] 0.5; 1000000; -1000000\n"
                               "#Near 1000000\n"
                               "#Tiny 1e-30\n"
                               "#Count 1000000 (int)\n");
    const std::vector<std::string> messages = LogMessages();
    // The vector element is logged under "v" without "[]". Numbers in these lines are written with
    // six significant digits.
    for (const char* pLine : {"Caustic.ProjectionWidth 3.40282e+38 is outside -1e+06 to 1e+06: 1e+06 taken",
             "Water.Low -3.40282e+38 is outside -1e+06 to 1e+06: -1e+06 taken",
             "v 2e+06 is outside -1e+06 to 1e+06: 1e+06 taken", "Count 1e+09 is outside -1e+06 to 1e+06: 1e+06 taken"})
        EXPECT_EQ(CountOf(messages, pLine), 1u) << pLine;
    // Exactly four clamp lines: "Near 1e6" and the vector's -1e6 sit at the limit, not past it, so
    // they log nothing.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                  [](const std::string& line) { return line.find(" is outside ") != std::string::npos; }),
        4);

    // Without SetValueLimit only the float-range clamp applies.
    TuningControl unlimited;
    ASSERT_TRUE(unlimited.GetLoader().ParseLine("Caustic.ProjectionWidth 1e39", 2));
    EXPECT_EQ(WriteTree(unlimited), "#Caustic.ProjectionWidth 3.40282347e+38\n");
}

TEST_F(StructLoader, ModesDecideWhatHashDoes)
{
    struct SCase
    {
        int mode;
        bool created;
        bool unused;
    };
    // A new parameter marked "#".
    for (const SCase& c : {SCase{0, false, false}, SCase{1, true, false}, SCase{2, true, true}})
    {
        TuningControl tree;
        ASSERT_TRUE(tree.GetLoader().ParseLine("#p 1", c.mode));
        TuningControl::CLeaf* pLeaf = tree.GetRoot().GetChildLeaf("p");
        ASSERT_EQ(pLeaf != nullptr, c.created) << c.mode;
        if (pLeaf)
        {
            EXPECT_EQ(pLeaf->IsUnused(), c.unused) << c.mode;
        }
    }

    // Existing leaves keep their used or unused state; mode 0 skips unused ones.
    TuningControl tree;
    TuningControl::CStructLoader& loader = tree.GetLoader();
    ASSERT_TRUE(loader.ParseLine("#old 1", 2));
    ASSERT_TRUE(loader.ParseLine("used 1", 2));
    // Even in mode 2 a line without "#" updates an unused leaf's value and range but does not make
    // it used. A "#" line in turn does not mark a used leaf unused.
    ASSERT_TRUE(loader.ParseLine("old 2 <0, 5>", 2));
    ASSERT_TRUE(loader.ParseLine("#used 3", 2));
    EXPECT_TRUE(tree.FindLeaf("old")->IsUnused());
    EXPECT_FLOAT_EQ(tree.FindLeaf("old")->GetFirstValue().Get(), 2.0f);
    EXPECT_TRUE(tree.FindLeaf("old")->GetInfo().m_bHasMaximum);
    EXPECT_FALSE(tree.FindLeaf("used")->IsUnused());
    EXPECT_FLOAT_EQ(tree.FindLeaf("used")->GetFirstValue().Get(), 3.0f);
    // Mode 0 skips a line for an unused leaf entirely, so old keeps 2.
    ASSERT_TRUE(loader.ParseLine("old 4", 0));
    EXPECT_FLOAT_EQ(tree.FindLeaf("old")->GetFirstValue().Get(), 2.0f);
    // Mode 0 still applies a "#" line to an existing used leaf.
    ASSERT_TRUE(loader.ParseLine("#used 5", 0));
    EXPECT_FLOAT_EQ(tree.FindLeaf("used")->GetFirstValue().Get(), 5.0f);
}

TEST_F(StructLoader, ExpansionAndCursorLines)
{
    TuningControl tree;
    TuningControl::CStructLoader& loader = tree.GetLoader();
    ASSERT_TRUE(loader.ParseLine("Fish.Body.Size 1", 2));
    ASSERT_TRUE(loader.ParseLine("Colour[] 1; 2", 2));
    // Expanding "Fish.Body" marks only the Body branch, not its parent Fish.
    ASSERT_TRUE(loader.ParseLine("%Fish.Body", 2));
    // "[]" names the vector leaf Colour rather than a branch, so that leaf is marked.
    ASSERT_TRUE(loader.ParseLine("%Colour[]", 2));
    ASSERT_TRUE(loader.ParseLine("%Colour", 2)); // no branch of that name: nothing
    ASSERT_TRUE(loader.ParseLine("%No.Such", 2));
    EXPECT_FALSE(tree.GetRoot().GetChildBranch("Fish")->IsExpanded());
    EXPECT_TRUE(tree.GetRoot().GetChildBranch("Fish")->GetChildBranch("Body")->IsExpanded());
    EXPECT_TRUE(tree.FindLeaf("Colour")->IsExpanded());
    EXPECT_EQ(tree.GetRoot().GetChildBranch("No"), nullptr);

    std::string expansion;
    tree.GetRoot().WriteExpansion(expansion, "");
    // Each expansion is written as "%" plus the path, a space and a newline. A vector leaf keeps
    // its "[]", so the text reads back unchanged.
    EXPECT_EQ(expansion, "%Fish.Body \n%Colour[] \n");

    // A cursor line is accepted and stored even when its path names nothing in the tree. The
    // following parameter line leaves the stored cursor as it was.
    ASSERT_TRUE(loader.ParseLine("(Not.There)", 2));
    EXPECT_EQ(loader.GetCursorPath(), (std::vector<std::string>{"Not", "There"}));
    ASSERT_TRUE(loader.ParseLine("a 1", 2));
    EXPECT_EQ(loader.GetCursorPath(), (std::vector<std::string>{"Not", "There"}));
}

TEST_F(StructLoader, WrittenTreeReadsBackTheSame)
{
    TuningControl tree;
    for (const char* pLine : {"Fish.Speed 0.25 0.01 <0, 2> {slow = 0.1}", "Fish.Count 12 <1, > (int)",
                              "Fish.Tiny 1e-9 1e-7 (-9)", "#Old.Value -3.5", "Colour[] 0.1; 0.2; 0.3; 1",
                              "Flag 1 (bool)", "Big 3.4e38 <-1e38, 3.4e38>"})
        ASSERT_TRUE(tree.GetLoader().ParseLine(pLine, 2)) << pLine;
    // Requesting Fish.Speed marks it used, so it is the only line written without "#".
    tree.GetParameter("Fish.Speed");
    ASSERT_TRUE(tree.GetLoader().ParseLine("%Fish", 2));
    const std::string written = WriteTree(tree);
    EXPECT_EQ(written, "Fish.Speed 0.25 0.00999999978 <0, 2> {slow = 0.100000001}\n"
                       "#Fish.Count 12 <1, > (int)\n"
                       "#Fish.Tiny 9.99999972e-10 1.00000001e-07 (-9)\n"
                       "#Old.Value -3.5\n"
                       "#Colour[] 0.100000001; 0.200000003; 0.300000012; 1\n"
                       "#Flag 1 (bool)\n"
                       "#Big 3.39999995e+38 <-9.99999968e+37, 3.39999995e+38>\n");

    TuningControl again;
    std::string text = written;
    std::string expansion;
    tree.GetRoot().WriteExpansion(expansion, "");
    text += expansion;
    // Every written and expansion line ends in '\n', so each find returns a position, and start
    // lands exactly on size after the last line.
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        ASSERT_TRUE(again.GetLoader().ParseLine(text.substr(start, end - start), 2));
        start = end + 1;
    }
    // The second tree needs the same request, or Fish.Speed would be written with "#" and differ.
    again.GetParameter("Fish.Speed");
    EXPECT_EQ(WriteTree(again), written);
    std::string expansionAgain;
    again.GetRoot().WriteExpansion(expansionAgain, "");
    EXPECT_EQ(expansionAgain, expansion);
    // The step read back as "1.00000001e-07" yields exponent -7.
    EXPECT_EQ(again.FindLeaf("Fish.Tiny")->GetInfo().m_iStepExponent, -7);
    EXPECT_EQ(again.GetParameter("Fish.Tiny").Get(), tree.GetParameter("Fish.Tiny").Get());
}
