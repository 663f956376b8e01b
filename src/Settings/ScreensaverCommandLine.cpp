/*
 * Turns the command-line text into a mode and an optional window number. The first "/" or "-"
 * picks the mode by the letter after it. For Configure, Preview and ChangePassword, the digits
 * that follow are read as the number.
 */
#include "ScreensaverCommandLine.h"

namespace
{
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The decimal number at or after position; a number too large for 32 bits names
// no window and reads as 0.
std::uint32_t ParseNumber(const WString& text, size_t position)
{
    // Skips whatever stands before the digits, such as the ":" in "/p:1234" or the blank in "/c
    // 1234".
    while (position < text.size() && !IsDigit(text[position]))
        ++position;
    std::uint64_t number = 0;
    for (; position < text.size() && IsDigit(text[position]); ++position) {
        number = number * 10 + static_cast<std::uint64_t>(text[position] - u'0');
        // Checked after each digit, so the 64-bit sum never overflows: "4294967296" passes
        // 0xFFFFFFFF on its last digit and gives 0.
        if (number > 0xFFFFFFFFu)
            return 0;
    }
    return static_cast<std::uint32_t>(number);
}
} // namespace

CCommandLine ParseCommandLine(const WString& text)
{
    CCommandLine result;
    const size_t switchAt = text.find_first_of(u"/-");
    if (switchAt == WString::npos)
        return result;
    // A switch at the very end has no letter and falls to Run, as any unknown letter does.
    const char16_t letter = switchAt + 1 < text.size() ? text[switchAt + 1] : u'\0';
    switch (letter) {
    case u'a':
    case u'A':
        result.m_Mode = ScreensaverMode::ChangePassword;
        break;
    case u'c':
    case u'C':
        result.m_Mode = ScreensaverMode::Configure;
        break;
    case u'p':
    case u'P':
        result.m_Mode = ScreensaverMode::Preview;
        break;
    case u't':
    case u'T':
        result.m_Mode = ScreensaverMode::Quit;
        return result;
    default:
        result.m_Mode = ScreensaverMode::Run;
        return result;
    }
    result.m_nNumber = ParseNumber(text, switchAt + 2);
    return result;
}
