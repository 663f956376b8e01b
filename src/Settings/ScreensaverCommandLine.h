// The front end's command line: one switch chooses what the process does.
#pragma once

#include "platform/wstr.h"

#include <cstdint>

enum class ScreensaverMode
{
    Configure,
    Preview,
    Run,
    Quit,
    ChangePassword
};

struct CCommandLine
{
    ScreensaverMode m_Mode = ScreensaverMode::Configure;
    // The parent window of Configure and Preview; 0 when none was given.
    std::uint32_t m_nNumber = 0;
};

// The arguments after the program name, joined with single blanks. A switch
// begins with "/" or "-"; only the first counts. Never fails.
CCommandLine ParseCommandLine(const WString& text);
