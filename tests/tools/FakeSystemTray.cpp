// A stand-in XEmbed system tray for the tray tests: owns _NET_SYSTEM_TRAY_S0,
// docks each icon that asks into its own window at the top right of the screen
// and prints "ready", "docked <window> at <x>,<y>" and what happens to the
// docked windows ("mapped", "unmapped", "configured"), line-buffered.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return 1;
    const Window root = DefaultRootWindow(pDisplay);
    const int screenWidth = DisplayWidth(pDisplay, DefaultScreen(pDisplay));
    constexpr int kIconSize = 24;
    const int trayX = screenWidth - 4 * kIconSize;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x303030;
    const Window tray = XCreateWindow(pDisplay, root, trayX, 0, 4 * kIconSize, kIconSize, 0, CopyFromParent,
        InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XSelectInput(pDisplay, tray, SubstructureNotifyMask);
    XMapWindow(pDisplay, tray);
    const Atom selection = XInternAtom(pDisplay, "_NET_SYSTEM_TRAY_S0", False);
    const Atom opcode = XInternAtom(pDisplay, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Atom orientation = XInternAtom(pDisplay, "_NET_SYSTEM_TRAY_ORIENTATION", False);
    const Atom xembed = XInternAtom(pDisplay, "_XEMBED", False);
    const long horizontal = 0;
    XChangeProperty(pDisplay, tray, orientation, XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&horizontal), 1);
    XSetSelectionOwner(pDisplay, selection, tray, CurrentTime);
    // Clients that wait for a tray hear of this one.
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(pDisplay, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(selection);
    manager.xclient.data.l[2] = static_cast<long>(tray);
    XSendEvent(pDisplay, root, False, StructureNotifyMask, &manager);
    XFlush(pDisplay);
    std::printf("ready\n");
    for (;;) {
        XEvent event;
        XNextEvent(pDisplay, &event);
        if (event.type == MapNotify)
            std::printf("mapped %lu\n", event.xmap.window);
        if (event.type == UnmapNotify)
            std::printf("unmapped %lu\n", event.xunmap.window);
        if (event.type == ConfigureNotify)
            std::printf("configured %lu %dx%d\n", event.xconfigure.window, event.xconfigure.width, event.xconfigure.height);
        if (event.type != ClientMessage || event.xclient.message_type != opcode || event.xclient.data.l[1] != 0)
            continue;
        // SYSTEM_TRAY_REQUEST_DOCK: the icon goes into our window and is told so.
        const Window icon = static_cast<Window>(event.xclient.data.l[2]);
        // One icon is all the tests show: a new one (GTK may dock again) takes its place.
        const int x = 0;
        // As real trays do: should this one go, the icon goes back to the root.
        XAddToSaveSet(pDisplay, icon);
        XReparentWindow(pDisplay, icon, tray, x, 0);
        XResizeWindow(pDisplay, icon, kIconSize, kIconSize);
        XEvent notify{};
        notify.xclient.type = ClientMessage;
        notify.xclient.window = icon;
        notify.xclient.message_type = xembed;
        notify.xclient.format = 32;
        notify.xclient.data.l[0] = CurrentTime;
        notify.xclient.data.l[1] = 0; // XEMBED_EMBEDDED_NOTIFY
        notify.xclient.data.l[3] = static_cast<long>(tray);
        notify.xclient.data.l[4] = 0;
        XSendEvent(pDisplay, icon, False, NoEventMask, &notify);
        XMapWindow(pDisplay, icon);
        XFlush(pDisplay);
        std::printf("docked %lu at %d,%d\n", icon, trayX + x, 0);
    }
}
