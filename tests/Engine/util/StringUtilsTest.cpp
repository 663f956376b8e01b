/*
 * Tests the string helpers: printf-style formatting into narrow and UTF-16 strings, including long
 * output, rejected formats that give an empty string, concurrent calls, and a fixed form cut at
 * 2047 code units. It also covers per-name unique names, splitting on a character set, and
 * building a vector.
 */
#include "Engine/util/StringUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

TEST(FormatString, FormatsAsPrintf)
{
    EXPECT_EQ(FormatString("%i apples", 42), "42 apples");
    EXPECT_EQ(FormatString("%s|%5.2f|%-3d|%x|%%", "a", 3.14159, 7, 255u), "a| 3.14|7  |ff|%");
    EXPECT_EQ(FormatString("%s", ""), "");
    EXPECT_EQ(FormatInt(-17), "-17");
}

TEST(FormatString, LongTextsComeBackWhole)
{
    // The sizes straddle 2048 characters and also go far past it, so output of any length must
    // come back complete.
    for (const std::size_t size : {2047u, 2048u, 2049u, 2058u, 100000u})
    {
        const std::string text(size, 'x');
        const std::string result = FormatString("%s!", text.c_str());
        EXPECT_EQ(result.size(), size + 1) << size;
        EXPECT_EQ(result, text + "!") << size;
    }
}

TEST(FormatString, RejectedFormatGivesEmptyStringInsteadOfThrowing)
{
    // A width past INT_MAX is an overflow the C library refuses.
    const std::string widthOverflow = "%99999999999d";
    std::string result = "unchanged";
    EXPECT_NO_THROW(result = FormatString(widthOverflow.c_str(), 1));
    EXPECT_EQ(result, "");
    // An encoding error: a non-ASCII wide character in the C locale.
    if (std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C") == 0)
    {
        EXPECT_EQ(FormatString("a%lcb", static_cast<wint_t>(0xE9)), "");
    }
    // The next call works as usual.
    EXPECT_EQ(FormatString("%d", 5), "5");
}

TEST(FormatString, ConcurrentCallsDoNotMix)
{
    std::vector<std::thread> threads;
    // Each thread has its own failure counter, so no two threads write the same element.
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t)
    {
        threads.emplace_back(
            [t, &failures]
            {
                // Tags run from 100 to 3600 characters, 'a' to 'f', so some outputs pass 2048
                // characters while other threads format at the same time.
                const std::string tag(100 + t * 700, static_cast<char>('a' + t));
                for (int i = 0; i < 3000; ++i)
                {
                    if (FormatString("%d:%s:%d", i, tag.c_str(), t) !=
                        std::to_string(i) + ":" + tag + ":" + std::to_string(t))
                        ++failures[t];
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(failures[t], 0) << t;
}

TEST(FormatWString, FormatsThroughUtf8)
{
    // This mixes non-ASCII letters with a character outside the BMP, which UTF-16 holds as a
    // surrogate pair.
    const WString fish = u"Gr\u00fc\u00dfe \U0001F41F";
    struct SCase
    {
        WString result;
        WString expected;
    };
    // %ls takes a UTF-16 argument and %s a UTF-8 one. Precision counts UTF-16 units: "Grüße " is
    // six, so %.7 would end inside the pair, which is dropped whole, and the result matches %.6.
    const SCase cases[] = {
        {FormatWString(u"%ls!", fish.c_str()), fish + u"!"},
        {FormatWString(u"%s/%d", "\xC3\xA9t\xC3\xA9", 12), u"\u00e9t\u00e9/12"},
        {FormatWString(u"\u00c4%5.1f|%-4i|%%", 2.25, 3), u"\u00c4  2.2|3   |%"},
        {FormatWString(u"[%*d][%-*d]", 4, 7, 3, 8), u"[   7][8  ]"},
        {FormatWString(u"%.7ls", fish.c_str()), u"Gr\u00fc\u00dfe "}, // the pair is not cut
        {FormatWString(u"%.6ls", fish.c_str()), u"Gr\u00fc\u00dfe "},
        {FormatWString(u"%lc%c", u'\u20ac', 'x'), u"\u20acx"},
        {FormatWString(u"%ld %lld %zu %p", 5L, -6LL, static_cast<std::size_t>(9), nullptr), u"5 -6 9 (nil)"},
        {FormatWString(u"%ls", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {FormatWString(u"%Lg", 1.5L), u"1.5"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].result, cases[i].expected) << i;
}

TEST(FormatWString, RejectedFormatsGiveEmptyString)
{
    int written = 0;
    EXPECT_EQ(FormatWString(u"%d%n", 1, &written), u"");
    // The target stays 0, so %n was refused rather than carried out.
    EXPECT_EQ(written, 0);
    // Positional arguments, a lone trailing %, an overflowing width and a null format each give an
    // empty string.
    EXPECT_EQ(FormatWString(u"%1$d", 1), u"");
    EXPECT_EQ(FormatWString(u"trailing %"), u"");
    EXPECT_EQ(FormatWString(u"%99999999999d", 1), u"");
    EXPECT_EQ(FormatWString(nullptr), u"");
}

TEST(FormatWString, LongTextsComeBackWholeAndFixedFormIsCut)
{
    for (const std::size_t size : {2047u, 2048u, 2049u, 50000u})
    {
        const WString text(size, u'w');
        EXPECT_EQ(FormatWString(u"%ls", text.c_str()), text) << size;
        const WString fixed = FormatWStringFixed(u"%ls", text.c_str());
        // The fixed form keeps at most 2047 code units, so the 2047-unit text comes back unchanged
        // and longer texts are cut to it.
        EXPECT_EQ(fixed, text.substr(0, 2047)) << size;
    }
    // A pair that would straddle the limit is left out whole.
    const WString text = WString(2046, u'w') + u"\U0001F41F";
    // The pair would need the 2047th and 2048th units, but only 2047 fit, so it is dropped and
    // 2046 letters remain.
    EXPECT_EQ(FormatWStringFixed(u"%ls", text.c_str()), WString(2046, u'w'));
    EXPECT_EQ(FormatWStringFixed(u"%d-%ls", 4, u"ok"), u"4-ok");
}

TEST(MakeUniqueName, CountsPerName)
{
    // Each name keeps its own count, which starts at 1 and rises by one per call.
    EXPECT_EQ(MakeUniqueName("unique_test_a"), "unique_test_a1");
    EXPECT_EQ(MakeUniqueName("unique_test_a"), "unique_test_a2");
    EXPECT_EQ(MakeUniqueName("unique_test_a"), "unique_test_a3");
    EXPECT_EQ(MakeUniqueName("unique_test_b"), "unique_test_b1");
}

TEST(SplitTokens, FollowsTheSplitRule)
{
    using Tokens = std::vector<std::string>;
    struct SCase
    {
        std::string text;
        std::string separators;
        Tokens expected;
    };
    // In "[\t ]+" the brackets and '+' are separators too, which is why "a+b[c]d" gives four
    // tokens.
    const SCase cases[] = {
        // Each character of the set is a separator; runs count as one.
        {"x  y", "[\t ]+", {"x", "y"}},
        {"a+b[c]d", "[\t ]+", {"a", "b", "c", "d"}},
        {"a \t b", " \t", {"a", "b"}},
        {"", " ", {""}},
        {" a", " ", {"", "a"}},
        {"a  ", " ", {"a", ""}},
        {"abc", ",", {"abc"}},
    };
    // Empty text gives one empty token, a separator at either end gives an empty token on that
    // side, and text with no separator comes back whole.
    for (const SCase& c : cases)
        EXPECT_EQ(SplitTokens(c.text, c.separators), c.expected) << c.text;
}

TEST(MakeVector3, BuildsTheVector)
{
    EXPECT_EQ(MakeVector3(1, 2, 3), Ogre::Vector3(1, 2, 3));
}
