// The front end's command line: every text gives a mode, only the first switch counts.
#include "Settings/ScreensaverCommandLine.h"

#include <gtest/gtest.h>

namespace
{
struct CCase
{
    const char16_t* m_pText;
    ScreensaverMode m_Mode;
    std::uint32_t m_nNumber;
};

const CCase kCases[] = {
    {u"", ScreensaverMode::Configure, 0},
    {u"settings please", ScreensaverMode::Configure, 0},
    {u"/c", ScreensaverMode::Configure, 0},
    {u"/c:0", ScreensaverMode::Configure, 0},
    {u"/c:1234", ScreensaverMode::Configure, 1234},
    {u"/c 1234", ScreensaverMode::Configure, 1234},
    {u"/c1234", ScreensaverMode::Configure, 1234},
    {u"/C 77x9", ScreensaverMode::Configure, 77},
    {u"/p 4711", ScreensaverMode::Preview, 4711},
    {u"-P:4711", ScreensaverMode::Preview, 4711},
    {u"/s", ScreensaverMode::Run, 0},
    {u"/S", ScreensaverMode::Run, 0},
    {u"-s", ScreensaverMode::Run, 0},
    {u"/x", ScreensaverMode::Run, 0},
    {u"/", ScreensaverMode::Run, 0},
    {u"word /", ScreensaverMode::Run, 0},
    {u"/t", ScreensaverMode::Quit, 0},
    {u"/T 12", ScreensaverMode::Quit, 0},
    {u"/a", ScreensaverMode::ChangePassword, 0},
    {u"/a 99", ScreensaverMode::ChangePassword, 99},
    // Only the first switch counts, whatever follows.
    {u"/s /c 5", ScreensaverMode::Run, 0},
    {u"/p 5 /s", ScreensaverMode::Preview, 5},
    {u"-t /s", ScreensaverMode::Quit, 0},
    // The number is looked for after the switch, across later switches too.
    {u"/c /p 8", ScreensaverMode::Configure, 8},
    // The largest window number, and numbers beyond 32 bits that would name a
    // wrong window when cut.
    {u"/p 4294967295", ScreensaverMode::Preview, 4294967295u},
    {u"/p 4294967296", ScreensaverMode::Preview, 0},
    {u"/p 4294971007", ScreensaverMode::Preview, 0},
    {u"/c 99999999999999999999999", ScreensaverMode::Configure, 0},
};
} // namespace

TEST(ScreensaverCommandLineTest, EveryTextGivesTheModeAndNumberOfItsFirstSwitch)
{
    for (const CCase& test : kCases) {
        const CCommandLine parsed = ParseCommandLine(test.m_pText);
        SCOPED_TRACE(Utf16ToUtf8(test.m_pText));
        EXPECT_EQ(parsed.m_Mode, test.m_Mode);
        EXPECT_EQ(parsed.m_nNumber, test.m_nNumber);
    }
}
