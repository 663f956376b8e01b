// The front end: "/s" runs the renderer, "/p <window>" fills a preview,
// "/c" or nothing shows the settings.
#include "FrontEnd.h"

#include "shared/WinUtils.h"
#include "platform/ui.h"
#include "platform/winmsg.h"

#include <string>

int main(int argc, char** argv)
{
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
