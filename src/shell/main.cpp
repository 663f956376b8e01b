// The renderer: "/w" runs it as the wallpaper, otherwise it is the screensaver;
// "-h", "--help" and "--version" only print.
#include "ProductInfo.h"
#include "WinMain.h"

#include "shared/CommandLineHelp.h"

#include "platform/crash.h"
#include "platform/ui.h"
#include "platform/winmsg.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const char kUsage[] =
    "Usage: mirel-pond [/w [/a]]\n"
    "The Mirel Pond renderer: a pond with fish, full screen or as the desktop's wallpaper.\n"
    "\n"
    "  (no switch)  the full-screen screensaver; a key, a click or (when the settings\n"
    "               allow it) a mouse move ends it\n"
    "  /w           the animated wallpaper behind the desktop icons (needs a compositing\n"
    "               window manager); its tray icon stops, restarts and ends it\n"
    "  /w /a        the wallpaper, from now on started with every session\n"
    "  -h, --help   this text\n"
    "  --version    the version and build\n"
    "\n"
    "Its settings are made with mirel-pond-scr; SIGTERM, SIGINT and SIGHUP end it as a key does.\n";
} // namespace

int main(int argc, char** argv)
{
    {
        CProductInfo info;
        const std::string answer = HelpOrVersionText(std::vector<std::string>(argv + 1, argv + argc), kUsage,
            info.GetScreensaverCaption() + " 1.0 (build " + info.GetBuildHash() + ")\n");
        if (!answer.empty()) {
            std::fputs(answer.c_str(), stdout);
            return 0;
        }
    }
    // Before any other call into the window system, from any thread.
    InitWindowSystem();
    // An ending signal before the window exists closes it once it does.
    HoldCloseSignals();
    SendTestCloseRequest(nullptr);

    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        if (!arguments.empty())
            arguments += ' ';
        arguments += argv[i];
    }
    const int exitCode = WinMain(nullptr, nullptr, arguments.data(), SW_SHOWNORMAL);
    ShutdownUi();
    return exitCode;
}
