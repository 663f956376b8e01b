/*
 * Tests loading and reloading tuning values from text files read through the engine's resource
 * system, using the fixture's ZIP archives and captured log. Each test writes an archive, calls
 * TuningControl::LoadFromFile or ReloadMatching, then checks the tree, the loader's cursor path,
 * the handlers' calls and the exact log lines. A load returns false when any line is rejected but
 * still applies the good ones; a missing or oversized file throws instead. A reload re-reads only
 * lines that the patterns match as a whole and reports every failure as false.
 */
#include "Engine/TuningControl/StructLoader.h"
#include "Engine/TuningControl/TuningControl.h"

#include "Engine/util/ResourceText.h"
#include "OgreResourceTest.h"

#include <OgreException.h>

#include <algorithm>

using TuningFiles = COgreResourceTest;

namespace
{

// True only when some captured message equals the line exactly; a message that merely contains it
// does not count.
bool Logged(const std::vector<std::string>& messages, const std::string& line)
{
    return std::find(messages.begin(), messages.end(), line) != messages.end();
}

} // namespace

TEST_F(TuningFiles, LoadAppliesGoodLinesAndReportsBadOnesWithTheirLineNumber)
{
    AddZip({{"values.txt", "; the pond\r\n"
                           "Fog.Start 10 <0, >\r\n"
                           "Fog.End\r\n"
                           "\r\n"
                           "Waves[] 1; 2\r\n"
                           "# not a declaration\r\n"
                           "(Fog.Start)\r\n"
                           "%Fog\r\n"}});
    TuningControl tree;
    // Returns false because two lines fail, yet parsing goes on past them, so the later vector,
    // cursor and expansion lines all take effect.
    EXPECT_FALSE(tree.LoadFromFile("values.txt", 2));
    EXPECT_FLOAT_EQ(tree.GetParameter("Fog.Start").Get(), 10.0f);
    EXPECT_EQ(tree.GetVector("Waves"), (std::vector<float>{1, 2}));
    // A full load expands the root as well as the branches named by '%' lines.
    EXPECT_TRUE(tree.GetRoot().IsExpanded());
    EXPECT_TRUE(tree.GetRoot().GetChildBranch("Fog")->IsExpanded());
    // The "(Fog.Start)" line sets the loader's cursor path to the name split at its dot.
    EXPECT_EQ(tree.GetLoader().GetCursorPath(), (std::vector<std::string>{"Fog", "Start"}));

    const std::vector<std::string> messages = LogMessages();
    EXPECT_TRUE(Logged(messages, "Parameter declaration error in 'Fog.End' (values.txt, line 3)"));
    EXPECT_TRUE(Logged(messages, "Parameter declaration error in '# not a declaration' (values.txt, line 6)"));
    // Only the two bad lines are reported; the comment, the blank line and the bound "<0, >" with
    // its empty upper end raise no error.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.rfind("Parameter declaration error", 0) == 0; }),
              2);

    // The same tree loads a second file whose last line has no newline; that line is still read,
    // and a file with no bad line gives true.
    AddZip({{"good.txt", "a 1\nb 2"}});
    EXPECT_TRUE(tree.LoadFromFile("good.txt", 2));
    EXPECT_FLOAT_EQ(tree.GetParameter("b").Get(), 2.0f);
}

TEST_F(TuningFiles, PathsTooDeepAreRefusedWithFileAndLine)
{
    // Hundreds of thousands of levels would make every walk of the tree that deep.
    std::string deep = "a";
    // Builds a path of 300001 names, far beyond the 64 levels named in the expected message.
    for (int i = 0; i < 300000; ++i)
        deep += ".a";
    AddZip({{"deep.txt", "b 1\n" + deep + " 2\n%" + deep + "\nc 3\n"}});
    TuningControl tree;
    EXPECT_FALSE(tree.LoadFromFile("deep.txt", 2));
    // The refused declaration leaves no branch "a" behind, so depth is checked before any node is
    // made.
    EXPECT_EQ(tree.GetRoot().GetChildBranch("a"), nullptr);
    EXPECT_FLOAT_EQ(tree.GetParameter("c").Get(), 3.0f);
    const std::vector<std::string> messages = LogMessages();
    for (unsigned line : {2u, 3u})
    {
        const std::string where = "(deep.txt, line " + std::to_string(line) + ")";
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [&where](const std::string& m) {
                                    // Each refusal is logged exactly once, and the message must
                                    // stay under 300 characters, so the 600001-character path
                                    // cannot appear in it whole.
                                    return m.rfind("Parameter path deeper than 64 levels in '", 0) == 0 &&
                                           m.size() < 300 && m.find(where) != std::string::npos;
                                }),
                  1)
            << where;
    }
}

TEST_F(TuningFiles, ValuesFileInflatingPastTheCapIsRefused)
{
    // "a 1\n" plus kMaxTextResourceBytes bytes puts the inflated text four bytes over the cap,
    // though the deflated entry is small.
    AddDeflatedZip({{"bomb.txt", "a 1\n" + std::string(kMaxTextResourceBytes, 'b')}});
    TuningControl tree;
    // Load throws InvalidParametersException; reload turns the same failure into false, and
    // neither applies the valid first line.
    EXPECT_THROW(tree.LoadFromFile("bomb.txt", 2), Ogre::InvalidParametersException);
    EXPECT_FALSE(tree.ReloadMatching("bomb.txt", {"a.*"}, 2));
    EXPECT_EQ(tree.GetRoot().GetChildLeaf("a"), nullptr);
}

TEST_F(TuningFiles, LoadOfAMissingFileRaisesFileNotFound)
{
    // The archive holds "Values.txt", and the loop expects "values.txt" to be not found as well,
    // so the lookup must be case-sensitive.
    AddZip({{"Values.txt", "a 1\n"}});
    TuningControl tree;
    for (const char* pName : {"missing.txt", "values.txt"})
    {
        try
        {
            tree.LoadFromFile(pName, 2);
            ADD_FAILURE() << pName;
        }
        catch (const Ogre::FileNotFoundException& e)
        {
            EXPECT_EQ(e.getSource(), "TuningControl::LoadFromFile");
        }
    }
    // The failed loads leave no leaf and the root collapsed.
    EXPECT_TRUE(tree.GetRoot().GetLeaves().empty());
    EXPECT_FALSE(tree.GetRoot().IsExpanded());
}

TEST_F(TuningFiles, ReloadRereadsMatchingLinesAndNotifiesTheirPaths)
{
    // "FogStart 5" matches "Fog.+" because '.' matches any character; "Water\t. Level\t2" is read
    // as Water.Level despite the tabs; "#Caustic.Size 3" has its own pattern; "Other 9" matches
    // none; "Fog.Broken" matches but is rejected.
    AddZip({{"scene.txt", "FogStart 5\n"
                          "Fog.Colour[] 0.5; 0.6; 0.7\n"
                          "Water\t. Level\t2\n"
                          "#Caustic.Size 3\n"
                          "Other 9\n"
                          "Fog.Broken\n"
                          "%Fog\n"
                          "(Fog.Colour)\n"}});
    TuningControl tree;
    std::vector<std::string> calls;
    tree.AddHandler1("FogStart", [&](float v) { calls.push_back("FogStart " + std::to_string(int(v))); });
    // The colour is scaled by ten so that its first element, 0.5, is logged as 5.
    tree.AddHandler1("Fog.Colour", [&](float v) { calls.push_back("Fog.Colour " + std::to_string(int(v * 10))); });
    tree.AddHandler1("Water.Level", [&](float v) { calls.push_back("Water.Level " + std::to_string(int(v))); });
    tree.AddHandler1("Caustic.Size", [&](float v) { calls.push_back("Caustic.Size " + std::to_string(int(v))); });
    tree.AddHandler1("Other", [&](float v) { calls.push_back("Other " + std::to_string(int(v))); });
    // Cleared so that only calls made by the reloads are compared.
    calls.clear();

    const std::vector<std::string> patterns = {"Fog.+", "Water.*", "#Caustic.*", "%Fog", "\\(Fog.*"};
    EXPECT_FALSE(tree.ReloadMatching("scene.txt", patterns, 2)); // "Fog.Broken" is rejected
    // Handlers run in file order, once per matched line, and a vector reports its first element;
    // "Other" was not matched and so keeps 0.
    EXPECT_EQ(calls, (std::vector<std::string>{"FogStart 5", "Fog.Colour 5", "Water.Level 2", "Caustic.Size 3"}));
    EXPECT_FLOAT_EQ(tree.GetParameter("Other").Get(), 0.0f);
    EXPECT_EQ(tree.GetVector("Fog.Colour"), (std::vector<float>{0.5f, 0.6f, 0.7f}));
    // '%Fog' and '(Fog.Colour)' matched their escaped patterns, so a reload applies expansion and
    // cursor lines too.
    EXPECT_TRUE(tree.GetRoot().GetChildBranch("Fog")->IsExpanded());
    EXPECT_EQ(tree.GetLoader().GetCursorPath(), (std::vector<std::string>{"Fog", "Colour"}));
    // A reload neither expands the root nor marks a used parameter unused.
    EXPECT_FALSE(tree.GetRoot().IsExpanded());
    EXPECT_FALSE(tree.FindLeaf("Caustic.Size")->IsUnused());

    // Re-reading unchanged values still runs the callbacks, once each.
    calls.clear();
    // True now, because the only matched line is valid; the value 5 is unchanged yet the handler
    // still runs.
    EXPECT_TRUE(tree.ReloadMatching("scene.txt", {"FogStart.*"}, 2));
    EXPECT_EQ(calls, std::vector<std::string>{"FogStart 5"});
    // A pattern without a tail matches no line that carries values.
    calls.clear();
    // "FogStart" must match the whole line, so "FogStart 5" is not matched and no handler runs.
    EXPECT_TRUE(tree.ReloadMatching("scene.txt", {"FogStart"}, 2));
    EXPECT_TRUE(calls.empty());
}

TEST_F(TuningFiles, ReloadLeavesOutLinesTooLongToMatchAndReadsTheRest)
{
    // Padded to a length (the reader trims blanks); the loader ignores what follows the value.
    const auto padded = [](const std::string& line, std::size_t size) { return line + " " + std::string(size - line.size() - 1, 'x'); };
    // Lengths 4096, 4097 and 100000: only the first is kept, so 4096 is the longest line a reload
    // reads; the short last line shows that reading resumes after an overlong one.
    AddZip({{"scene.txt", padded("FogStart 5", 4096) + "\n" + padded("FogEnd 7", 4097) + "\n" +
                              padded("FogDepth 1", 100000) + "\nFogTail 3\n"}});
    TuningControl tree;
    std::vector<std::string> notified;
    for (const char* pPath : {"FogStart", "FogEnd", "FogDepth", "FogTail"})
        tree.AddHandler1(pPath, [&notified, pPath](float) { notified.push_back(pPath); });
    notified.clear();

    EXPECT_FALSE(tree.ReloadMatching("scene.txt", {"Fog.+"}, 2));
    EXPECT_EQ(notified, (std::vector<std::string>{"FogStart", "FogTail"}));
    // The overlong FogEnd line was left out, so its leaf still reads 0.
    EXPECT_FLOAT_EQ(tree.GetParameter("FogEnd").Get(), 0.0f);
    const std::vector<std::string> messages = LogMessages();
    EXPECT_TRUE(Logged(messages, "Parameter line of 4097 characters is left out (scene.txt, line 2)"));
    EXPECT_TRUE(Logged(messages, "Parameter line of 100000 characters is left out (scene.txt, line 3)"));
}

TEST_F(TuningFiles, ReloadFailuresReturnFalse)
{
    AddZip({{"scene.txt", "a 1\n"}});
    TuningControl tree;
    // An empty name, a missing file and an invalid pattern each give false without throwing, and
    // none of them applies "a 1".
    EXPECT_FALSE(tree.ReloadMatching("", {"a.*"}, 2));
    EXPECT_FALSE(tree.ReloadMatching("missing.txt", {"a.*"}, 2));
    EXPECT_FALSE(tree.ReloadMatching("scene.txt", {"a(("}, 2));
    EXPECT_EQ(tree.GetRoot().GetChildLeaf("a"), nullptr);
    // No pattern: nothing is re-read.
    EXPECT_TRUE(tree.ReloadMatching("scene.txt", {}, 2));
    EXPECT_EQ(tree.GetRoot().GetChildLeaf("a"), nullptr);
}

TEST_F(TuningFiles, CrLfAndLfFilesReadAlike)
{
    // Lines with a bound, a padded vector, an expansion, a cursor, a comment and an int type, each
    // written once with LF and once with CRLF.
    const std::string lines[] = {"a.b 1 <0, 2>", "  c[] 1; 2  ", "%a", "(a.b)", "; note", "d 3 (int)"};
    std::string lf;
    std::string crlf;
    for (const std::string& line : lines)
    {
        lf += line + "\n";
        crlf += line + "\r\n";
    }
    AddZip({{"lf.txt", lf}, {"crlf.txt", crlf}});
    TuningControl fromLf;
    TuningControl fromCrLf;
    EXPECT_TRUE(fromLf.LoadFromFile("lf.txt", 2));
    EXPECT_TRUE(fromCrLf.LoadFromFile("crlf.txt", 2));
    std::string a;
    std::string b;
    // Write then WriteExpansion put declarations and expanded branches into one string, so the two
    // trees are compared as text.
    fromLf.GetRoot().Write(a, "");
    fromLf.GetRoot().WriteExpansion(a, "");
    fromCrLf.GetRoot().Write(b, "");
    fromCrLf.GetRoot().WriteExpansion(b, "");
    EXPECT_EQ(a, b);
    // The leaves, never read by code, are written with a leading '#'; the vector's padding is
    // trimmed, the comment and cursor lines are not written, and the expansion line ends in a
    // space.
    EXPECT_EQ(a, "#a.b 1 <0, 2>\n#c[] 1; 2\n#d 3 (int)\n%a \n");
}
