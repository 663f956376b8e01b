#include "X11Connection.h"

#include "diag.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace
{
CX11Connection* g_pConnection = nullptr;
std::atomic<unsigned> g_ErrorCount{0};

// X errors are logged, never fatal: a window that vanished under us must not end
// a screensaver. This handler serves every connection of the process, the
// engine's included.
int OnXError(Display* pDisplay, XErrorEvent* pError)
{
    char text[256] = {};
    XGetErrorText(pDisplay, pError->error_code, text, sizeof(text) - 1);
    char line[400];
    std::snprintf(line, sizeof(line), "X error: %s (request %u.%u, resource 0x%lx)", text,
        static_cast<unsigned>(pError->request_code), static_cast<unsigned>(pError->minor_code), pError->resourceid);
    PlatformLog(line);
    ++g_ErrorCount;
    return 0;
}

Display* AsDisplay(void* p)
{
    return static_cast<Display*>(p);
}

// What a window manager reads to leave a pop-up window without a frame.
struct CMotifHints
{
    unsigned long m_Flags;
    unsigned long m_Functions;
    unsigned long m_Decorations;
    long m_InputMode;
    unsigned long m_Status;
};
} // namespace

CX11Connection* CX11Connection::Get()
{
    if (g_pConnection)
        return g_pConnection;
    static std::once_flag s_Threads;
    // Other threads (the tray, the splash) get their own connections; Xlib must
    // know that before the first connection exists.
    std::call_once(s_Threads, [] {
        XInitThreads();
        XSetErrorHandler(OnXError);
    });
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay) {
        PlatformLog("XOpenDisplay FAILED: no X display");
        return nullptr;
    }
    g_pConnection = new CX11Connection(pDisplay);
    return g_pConnection;
}

void CX11Connection::Release()
{
    delete g_pConnection;
    g_pConnection = nullptr;
}

unsigned CX11Connection::ErrorCount()
{
    return g_ErrorCount.load();
}

CX11Connection::CX11Connection(void* pDisplay) : m_pDisplay(pDisplay)
{
    m_DeleteWindowAtom = XInternAtom(AsDisplay(m_pDisplay), "WM_DELETE_WINDOW", False);
    m_ProtocolsAtom = XInternAtom(AsDisplay(m_pDisplay), "WM_PROTOCOLS", False);
}

CX11Connection::~CX11Connection()
{
    XCloseDisplay(AsDisplay(m_pDisplay));
}

unsigned long CX11Connection::CreateTopLevel(const std::string& className, const std::string& title, bool undecorated,
    int x, int y, int width, int height)
{
    Display* pDisplay = AsDisplay(m_pDisplay);
    const int screen = DefaultScreen(pDisplay);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(pDisplay, screen);
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    const Window window = XCreateWindow(pDisplay, RootWindow(pDisplay, screen), x, y,
        static_cast<unsigned>(width > 0 ? width : 1), static_cast<unsigned>(height > 0 ? height : 1), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    if (!window)
        return 0;

    // The class is what other programs find us by.
    XClassHint classHint;
    std::string name = className;
    classHint.res_name = name.data();
    classHint.res_class = name.data();
    XSetClassHint(pDisplay, window, &classHint);

    XStoreName(pDisplay, window, title.c_str());
    XChangeProperty(pDisplay, window, XInternAtom(pDisplay, "_NET_WM_NAME", False),
        XInternAtom(pDisplay, "UTF8_STRING", False), 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));

    // The rectangle is the program's choice (a monitor), not the window manager's.
    XSizeHints* pSizeHints = XAllocSizeHints();
    if (pSizeHints) {
        pSizeHints->flags = USPosition | USSize | PPosition | PSize;
        pSizeHints->x = x;
        pSizeHints->y = y;
        pSizeHints->width = width;
        pSizeHints->height = height;
        XSetWMNormalHints(pDisplay, window, pSizeHints);
        XFree(pSizeHints);
    }
    if (undecorated) {
        const CMotifHints hints{2 /* decorations */, 0, 0, 0, 0};
        const Atom motif = XInternAtom(pDisplay, "_MOTIF_WM_HINTS", False);
        XChangeProperty(pDisplay, window, motif, motif, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&hints), 5);
    }
    // A close from the window manager arrives as a message instead of killing
    // the connection.
    Atom deleteWindow = m_DeleteWindowAtom;
    XSetWMProtocols(pDisplay, window, &deleteWindow, 1);
    XFlush(pDisplay);
    return window;
}

void CX11Connection::Map(unsigned long window)
{
    XMapRaised(AsDisplay(m_pDisplay), window);
    XFlush(AsDisplay(m_pDisplay));
}

void CX11Connection::Unmap(unsigned long window)
{
    XUnmapWindow(AsDisplay(m_pDisplay), window);
    XFlush(AsDisplay(m_pDisplay));
}

void CX11Connection::Destroy(unsigned long window)
{
    XDestroyWindow(AsDisplay(m_pDisplay), window);
    XFlush(AsDisplay(m_pDisplay));
}

int CX11Connection::Pump(std::vector<CNativeWindowEvent>& events)
{
    Display* pDisplay = AsDisplay(m_pDisplay);
    int count = 0;
    while (XPending(pDisplay) > 0) {
        XEvent event;
        XNextEvent(pDisplay, &event);
        ++count;
        CNativeWindowEvent out;
        out.m_Window = event.xany.window;
        switch (event.type) {
        case ConfigureNotify: {
            out.m_Kind = CNativeWindowEvent::Configured;
            out.m_Window = event.xconfigure.window;
            out.m_X = event.xconfigure.x;
            out.m_Y = event.xconfigure.y;
            out.m_Width = event.xconfigure.width;
            out.m_Height = event.xconfigure.height;
            // A real event under a reparenting window manager is relative to
            // its frame; only synthetic ones carry root coordinates.
            if (!event.xconfigure.send_event) {
                Window child;
                XTranslateCoordinates(pDisplay, event.xconfigure.window, DefaultRootWindow(pDisplay), 0, 0,
                    &out.m_X, &out.m_Y, &child);
            }
            break;
        }
        case MapNotify:
            out.m_Kind = CNativeWindowEvent::Mapped;
            out.m_Window = event.xmap.window;
            break;
        case UnmapNotify:
            out.m_Kind = CNativeWindowEvent::Unmapped;
            out.m_Window = event.xunmap.window;
            break;
        case DestroyNotify:
            out.m_Kind = CNativeWindowEvent::Destroyed;
            out.m_Window = event.xdestroywindow.window;
            break;
        case Expose:
            if (event.xexpose.count != 0)
                continue;
            out.m_Kind = CNativeWindowEvent::Exposed;
            break;
        case ClientMessage:
            if (event.xclient.message_type != m_ProtocolsAtom || event.xclient.format != 32
                || static_cast<unsigned long>(event.xclient.data.l[0]) != m_DeleteWindowAtom)
                continue;
            out.m_Kind = CNativeWindowEvent::CloseRequested;
            break;
        default:
            continue;
        }
        events.push_back(out);
    }
    return count;
}
