// The renderer: "/w" runs it as the wallpaper, otherwise it is the screensaver.
#include "WinMain.h"

#include "platform/ui.h"
#include "platform/winmsg.h"

#include <string>

int main(int argc, char** argv)
{
    // Before any other call into the window system, from any thread.
    InitWindowSystem();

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
