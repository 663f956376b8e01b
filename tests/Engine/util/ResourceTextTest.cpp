/*
 * Tests reading text resources from ZIP archives the fixture registers: trimmed line reading,
 * case-sensitive lookup that fails with FileNotFoundException, tokens padded to a minimum count
 * per row, and a size cap on the inflated entry.
 */
#include "Engine/util/ResourceText.h"

#include "OgreResourceTest.h"

#include <OgreException.h>

using ResourceText = COgreResourceTest;
using Lines = std::vector<std::string>;

TEST_F(ResourceText, ReadsTrimmedLines)
{
    // CRLF endings are accepted, each line loses surrounding spaces and tabs, a blank line stays
    // as an empty string, and an empty file gives no lines.
    AddZip({{"crlf.txt", "a\r\n  b  \r\n\r\nc\r\n"},
            {"nofinal.txt", "one\n\ttwo"},
            {"empty.txt", ""},
            {"Case.txt", "x\n"}});
    EXPECT_EQ(LoadStringsFromFile("crlf.txt"), (Lines{"a", "b", "", "c"}));
    EXPECT_EQ(LoadStringsFromFile("nofinal.txt"), (Lines{"one", "two"}));
    EXPECT_EQ(LoadStringsFromFile("empty.txt"), Lines{});
    EXPECT_EQ(LoadStringsFromFile("Case.txt"), Lines{"x"});
}

TEST_F(ResourceText, MissingFileRaisesFileNotFound)
{
    AddZip({{"Case.txt", "x\n"}});
    // "case.txt" differs from the stored "Case.txt" only in case, so it is not found.
    for (const char* pName : {"missing.txt", "case.txt"})
    {
        try
        {
            LoadStringsFromFile(pName);
            ADD_FAILURE() << pName;
        }
        catch (const Ogre::FileNotFoundException& e)
        {
            EXPECT_EQ(e.getSource(), "LoadStringsFromFile");
        }
        EXPECT_THROW(LoadTokensFromFile(pName, " ", 1), Ogre::FileNotFoundException);
    }
}

TEST_F(ResourceText, TokensArePaddedPerLine)
{
    AddZip({{"tokens.txt", "x  y\n\na b c d e\n\tp+q\n"}}, "Scene");
    const std::vector<Lines> expected = {
        {"x", "y", "", ""},
        {"", "", "", ""},
        {"a", "b", "c", "d", "e"},
        {"p", "q", "", ""},
    };
    // Rows short of four tokens are padded with empty strings and longer rows are kept whole; the
    // leading tab of "\tp+q" goes with trimming, and '+' splits because each pattern character is
    // a separator.
    EXPECT_EQ(LoadTokensFromFile("tokens.txt", "[\t ]+", 4), expected);
}

TEST_F(ResourceText, EntryInflatingPastTheCapIsRefusedBeforeItIsRead)
{
    // A few tens of kilobytes in the archive, more than a text may hold once inflated.
    AddDeflatedZip({{"bomb.txt", std::string(kMaxTextResourceBytes + 1, ' ')}, {"small.txt", "a b\n"}});
    try
    {
        LoadStringsFromFile("bomb.txt");
        ADD_FAILURE() << "no exception";
    }
    catch (const Ogre::InvalidParametersException& e)
    {
        EXPECT_EQ(e.getSource(), "LoadStringsFromFile");
    }
    EXPECT_THROW(LoadTokensFromFile("bomb.txt", " ", 1), Ogre::InvalidParametersException);
    EXPECT_EQ(LoadStringsFromFile("small.txt"), Lines{"a b"});
    // A cap of the caller's own: the reading stops there.
    EXPECT_THROW(ReadResourceInAnyGroup("small.txt", "test", 3), Ogre::InvalidParametersException);
    // The cap is inclusive: "a b\n" is four bytes, so a cap of 3 is refused and a cap of 4 reads
    // it whole.
    EXPECT_EQ(ReadResourceInAnyGroup("small.txt", "test", 4)->getAsString(), "a b\n");
}
