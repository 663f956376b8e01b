#include "FrontEnd.h"

#include "FrontEndLog.h"
#include "RunMode.h"
#include "ScreensaverCommandLine.h"
#include "SettingsDialog.h"

#include "platform/preview.h"
#include "platform/resources.h"

namespace
{
// The preview picture compiled into the program.
constexpr unsigned kPreviewPicture = 150;
} // namespace

int RunFrontEnd(const WString& commandLine)
{
    OpenFrontEndLog();
    const CCommandLine parsed = ParseCommandLine(commandLine);
    switch (parsed.m_Mode) {
    case ScreensaverMode::Quit:
        break;
    case ScreensaverMode::ChangePassword:
        // The system has no screensaver password to change: the "library
        // missing" path.
        break;
    case ScreensaverMode::Configure:
        ShowSettingsDialog(parsed.m_nNumber);
        break;
    case ScreensaverMode::Preview: {
        const SResourceData picture = FindResourceData(kPreviewPicture);
        RunPreviewWindow(parsed.m_nNumber, picture.pData, picture.nSize);
        break;
    }
    case ScreensaverMode::Run:
        RunScreensaver();
        break;
    }
    return 0;
}
