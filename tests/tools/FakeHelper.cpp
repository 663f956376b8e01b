// Plays the wallpaper's helper for tests. "FakeHelper RECORD [--no-window]
// [--send] RENDERER-ID": a never-mapped window of class "LvCopyClass", titled
// with the renderer's id, whose
// client messages are written to RECORD, one atom name a line; ends with 0 on
// "QuillbrookExitWallpaper". --no-window makes no window at all (a helper that
// hangs). --send sends "QuillbrookSetZOrder" and "QuillbrookBeginLabelEdit" to
// every "Direct3D Window" on the display once its window is up and records
// "sent" after them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
std::string ClassOf(Display* pDisplay, Window window)
{
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(pDisplay, window, &hint)) {
        name = hint.res_class ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return name;
}

void FindByClass(Display* pDisplay, Window window, const std::string& className, std::vector<Window>& found)
{
    Window root = 0;
    Window parent = 0;
    Window* pChildren = nullptr;
    unsigned count = 0;
    if (!XQueryTree(pDisplay, window, &root, &parent, &pChildren, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        if (ClassOf(pDisplay, pChildren[i]) == className)
            found.push_back(pChildren[i]);
        FindByClass(pDisplay, pChildren[i], className, found);
    }
    if (pChildren)
        XFree(pChildren);
}

void Send(Display* pDisplay, Window window, const char* pName)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(pDisplay, pName, False);
    event.xclient.format = 32;
    XSendEvent(pDisplay, window, False, NoEventMask, &event);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::ofstream record(argv[1], std::ios::app);
    bool bWindow = true;
    bool bSend = false;
    for (int i = 2; i < argc; ++i) {
        bWindow = bWindow && std::strcmp(argv[i], "--no-window") != 0;
        bSend = bSend || std::strcmp(argv[i], "--send") == 0;
    }
    record << "started" << std::endl;
    if (!bWindow) {
        for (;;)
            pause();
    }
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return 1;
    const Window window = XCreateSimpleWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 1, 1, 0, 0, 0);
    XClassHint hint;
    char name[] = "LvCopyClass";
    hint.res_name = name;
    hint.res_class = name;
    XSetClassHint(pDisplay, window, &hint);
    const std::string title = argv[argc - 1];
    XChangeProperty(pDisplay, window, XInternAtom(pDisplay, "_NET_WM_NAME", False),
        XInternAtom(pDisplay, "UTF8_STRING", False), 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XSync(pDisplay, False);
    if (bSend) {
        std::vector<Window> renderers;
        FindByClass(pDisplay, DefaultRootWindow(pDisplay), "Direct3D Window", renderers);
        for (const Window renderer : renderers) {
            Send(pDisplay, renderer, "QuillbrookSetZOrder");
            Send(pDisplay, renderer, "QuillbrookBeginLabelEdit");
        }
        XSync(pDisplay, False);
        record << "sent" << std::endl;
    }
    for (;;) {
        XEvent event;
        XNextEvent(pDisplay, &event);
        if (event.type != ClientMessage)
            continue;
        char* pAtom = XGetAtomName(pDisplay, event.xclient.message_type);
        const std::string atom = pAtom ? pAtom : "";
        XFree(pAtom);
        record << atom << std::endl;
        if (atom == "QuillbrookExitWallpaper")
            break;
    }
    XCloseDisplay(pDisplay);
    return 0;
}
