// Plays a compositing manager for tests: owns _NET_WM_CM_S0 until SIGUSR1
// asks it to give the selection up; SIGTERM ends it. Prints "ready" once the
// selection is owned.
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace
{
volatile std::sig_atomic_t g_bDrop = 0;
volatile std::sig_atomic_t g_bEnd = 0;
} // namespace

int main()
{
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return 1;
    std::signal(SIGUSR1, [](int) { g_bDrop = 1; });
    std::signal(SIGTERM, [](int) { g_bEnd = 1; });
    const Window owner = XCreateSimpleWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(pDisplay, "_NET_WM_CM_S0", False);
    XSetSelectionOwner(pDisplay, selection, owner, CurrentTime);
    XSync(pDisplay, False);
    if (XGetSelectionOwner(pDisplay, selection) != owner)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    bool bDropped = false;
    while (!g_bEnd) {
        if (g_bDrop && !bDropped) {
            XSetSelectionOwner(pDisplay, selection, None, CurrentTime);
            XSync(pDisplay, False);
            bDropped = true;
        }
        usleep(5000);
    }
    XCloseDisplay(pDisplay);
    return 0;
}
