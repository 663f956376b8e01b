// Plays a desktop whose icons live in an icon view, for tests: a top-level
// "Progman" holding a "SHELLDLL_DefView" holding a "SysListView32", all as
// large as the screen and mapped. "FakeDesktop N" makes N such trees, each
// made later lying above the ones before. Prints one line per tree, its three
// window ids in hex from the top down, and runs until SIGTERM.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
volatile std::sig_atomic_t g_bEnd = 0;

Window MakeWindow(Display* pDisplay, Window parent, const char* pClass, unsigned width, unsigned height)
{
    const Window window = XCreateSimpleWindow(pDisplay, parent, 0, 0, width, height, 0, 0, 0x204060);
    XClassHint hint;
    std::string name = pClass;
    hint.res_name = name.data();
    hint.res_class = name.data();
    XSetClassHint(pDisplay, window, &hint);
    XMapWindow(pDisplay, window);
    return window;
}
} // namespace

int main(int argc, char** argv)
{
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return 1;
    std::signal(SIGTERM, [](int) { g_bEnd = 1; });
    const int trees = argc > 1 ? std::atoi(argv[1]) : 1;
    const unsigned width = static_cast<unsigned>(DisplayWidth(pDisplay, DefaultScreen(pDisplay)));
    const unsigned height = static_cast<unsigned>(DisplayHeight(pDisplay, DefaultScreen(pDisplay)));
    for (int i = 0; i < trees; ++i) {
        const Window top = MakeWindow(pDisplay, DefaultRootWindow(pDisplay), "Progman", width, height);
        const Window view = MakeWindow(pDisplay, top, "SHELLDLL_DefView", width, height);
        const Window icons = MakeWindow(pDisplay, view, "SysListView32", width, height);
        XSync(pDisplay, False);
        std::printf("%lx %lx %lx\n", top, view, icons);
    }
    std::fflush(stdout);
    while (!g_bEnd)
        usleep(5000);
    XCloseDisplay(pDisplay);
    return 0;
}
