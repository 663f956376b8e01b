/*
 * Tests the conversions between UTF-8 and UTF-16, the locale-free number parsing and formatting,
 * and the case-insensitive comparison. The conversions are checked both ways on a round-trip
 * table. Invalid sequences become U+FFFD, and an embedded NUL ends the text. Number parsing reads
 * only a leading prefix, the way scanf does, and reports through an optional flag whether it read
 * anything. One test switches to a comma-decimal locale to show that formatting and parsing still
 * use a point.
 */
#include "platform/wstr.h"

#include "CommaLocale.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

TEST(WStrTest, Utf8AndUtf16ConvertBothWays)
{
    struct Case
    {
        std::string utf8;
        WString utf16;
    };
    // The cases run from one to four UTF-8 bytes per character; the four-byte fish becomes a
    // surrogate pair in UTF-16.
    const Case cases[] = {
        {"", u""},
        {"de", u"de"},
        {"Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe"},
        {"\xD0\x9F\xD1\x80\xD0\xB8", u"\u041F\u0440\u0438"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x90\x9F", u"\U0001F41F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(WStrTest, InvalidInputBecomesReplacementAndNulEnds)
{
    // Stray continuation byte, truncated sequence, overlong "/", encoded surrogate.
    EXPECT_EQ(Utf8ToUtf16("a\x80" "b"), u"a\uFFFDb");
    // The truncated E2 82 gives one U+FFFD for each byte left, two in all, not a single one for
    // the whole sequence.
    EXPECT_EQ(Utf8ToUtf16("a\xE2\x82"), u"a\uFFFD\uFFFD");
    // C0 AF spells '/' in two bytes; this overlong form is refused byte by byte.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    // A lone high or lone low surrogate comes out as EF BF BD, which is U+FFFD in UTF-8.
    EXPECT_EQ(Utf16ToUtf8(WString(u"x\xD800y")), "x\xEF\xBF\xBDy");
    EXPECT_EQ(Utf16ToUtf8(WString(u"\xDC00")), "\xEF\xBF\xBD");
    // Conversion stops at the first NUL, even when the string's length counts past it.
    EXPECT_EQ(Utf8ToUtf16(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(Utf16ToUtf8(WString(u"ab\0cd", 5)), "ab");
}

TEST(WStrTest, NumberTextIsScanfLike)
{
    struct Case
    {
        const char* text;
        double value;
        bool ok;
    };
    const Case floats[] = {
        {"0.5", 0.5, true}, {"  -2.25xyz", -2.25, true}, {"1e3", 1000.0, true}, {"abc", 0.0, false}, {"", 0.0, false},
    };
    for (const Case& c : floats) {
        // ok starts as the opposite of the expected result, so the check passes only if
        // ParseFloatPrefix writes it.
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(ParseFloatPrefix(c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    struct IntCase
    {
        const char* text;
        std::int32_t value;
    };
    const IntCase ints[] = {
        {"15", 15}, {"-1", -1}, {"010", 8}, {"0x10", 16}, {" 7 apples", 7}, {"x", 0}, {"99999999999", INT32_MAX},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(ParseIntPrefix(c.text), c.value) << c.text;
    EXPECT_EQ(FormatFixed(0.5), "0.500000");
    EXPECT_EQ(FormatFixed(-3.0f), "-3.000000");
    EXPECT_EQ(FormatInt(-15), "-15");
}

class WStrLocaleTest : public CTempDirTest
{
};

TEST_F(WStrLocaleTest, NumbersIgnoreTheUsersLocale)
{
    if (!SwitchToCommaLocale(m_TempDir))
        GTEST_SKIP() << "no de_DE locale can be built here";
    const std::string formatted = FormatFixed(0.5);
    const double parsed = ParseFloatPrefix("0.25");
    // Both results are taken while the comma locale is active, and the C locale is back before any
    // check runs.
    RestoreCLocale();
    EXPECT_EQ(formatted, "0.500000");
    EXPECT_DOUBLE_EQ(parsed, 0.25);
}

TEST(WStrTest, CaseFoldingCoversTheTranslatedLanguages)
{
    // Folding covers ASCII, Latin-1 ü/Ü and Cyrillic; strings of different lengths never compare
    // equal.
    EXPECT_TRUE(EqualsNoCase(u"Software\\Quillbrook", u"SOFTWARE\\quillbrook"));
    EXPECT_TRUE(EqualsNoCase(u"\u00FCber", u"\u00DCBER"));
    EXPECT_TRUE(EqualsNoCase(u"\u043C\u0443\u0437\u044B\u043A\u0430", u"\u041C\u0423\u0417\u042B\u041A\u0410"));
    EXPECT_FALSE(EqualsNoCase(u"ab", u"abc"));
    EXPECT_LT(CompareNoCase(u"apple", u"Banana"), 0);
    EXPECT_EQ(CompareNoCase(u"Key", u"kEY"), 0);
}
