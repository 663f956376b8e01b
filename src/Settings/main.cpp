// The front end: "/s" runs the renderer, "/p <window>" fills a preview,
// "/c" or nothing shows the settings; "-h", "--help" and "--version" only print.
#include "FrontEnd.h"

#include "shared/CommandLineHelp.h"
#include "shared/WinUtils.h"
#include "platform/ui.h"
#include "platform/winmsg.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const char kUsage[] =
    "Usage: mirel-pond-scr [/c | /s | /p <window> | /a | /t]\n"
    "The Mirel Pond settings, preview and screensaver starter.\n"
    "\n"
    "  /c, no switch  the settings dialog\n"
    "  /s             runs the screensaver (mirel-pond beside this program) and waits\n"
    "                 for it to end; any other switch does the same\n"
    "  /p <window>    draws the preview picture into the X window with that id\n"
    "  /a, /t         end at once: there is nothing to do for them here\n"
    "  -h, --help     this text\n"
    "  --version      the version and build\n"
    "\n"
    "A switch may begin with \"-\" as well as \"/\".\n";
} // namespace

int main(int argc, char** argv)
{
    const std::string answer = HelpOrVersionText(std::vector<std::string>(argv + 1, argv + argc), kUsage,
        "Mirel Pond - Vandolin 3D Screensaver settings 1.0 (build " + GetBuildHashResource() + ")\n");
    if (!answer.empty()) {
        std::fputs(answer.c_str(), stdout);
        return 0;
    }
    // Before any other call into the window system, from any thread.
    InitWindowSystem();

    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            arguments += ' ';
        arguments += argv[i];
    }
    RunFrontEnd(Utf8ToWide(arguments));
    ShutdownUi();
    return 0;
}
