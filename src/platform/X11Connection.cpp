#include "X11Connection.h"

#include "DisplayWatch.h"
#include "X11Keys.h"
#include "diag.h"
#include "winmsg.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

// From Xlibint.h, whose macros clash with C++: the converter of one error code
// on one connection, which may keep the error from the process-wide handler.
// The error's wire form is not looked at here.
extern "C" Bool (*XESetWireToError(Display* pDisplay, int errorCode, Bool (*pProc)(Display*, XErrorEvent*, void*)))(
    Display*, XErrorEvent*, void*);

namespace
{
CX11Connection* g_pConnection = nullptr;
std::atomic<unsigned> g_ErrorCount{0};
// Errors of a request reach the handler on the thread that waits for its reply.
thread_local bool t_bGoneWindowsAllowed = false;
thread_local bool t_bWindowGone = false;

// Errors of one kind logged one by one; after them only the count, at 10, 100,
// 1000 and so on: another client can make us fail a request as often as it
// likes (a message naming no atom), and a wallpaper runs for weeks.
constexpr unsigned kLoggedXErrorsOfAKind = 3;
std::atomic<unsigned> g_ErrorsOfKind[256];

bool IsPowerOfTen(unsigned value)
{
    while (value >= 10 && value % 10 == 0)
        value /= 10;
    return value == 1;
}

// X errors are logged, never fatal: a window that vanished under us must not end
// a screensaver. This handler serves every connection of the process, the
// engine's included.
int OnXError(Display* pDisplay, XErrorEvent* pError)
{
    if (t_bGoneWindowsAllowed && pError->error_code == BadWindow) {
        t_bWindowGone = true;
        return 0;
    }
    const unsigned count = ++g_ErrorsOfKind[pError->error_code];
    if (count > kLoggedXErrorsOfAKind && (count < 10 || !IsPowerOfTen(count))) {
        ++g_ErrorCount;
        return 0;
    }
    char text[256] = {};
    XGetErrorText(pDisplay, pError->error_code, text, sizeof(text) - 1);
    char line[400];
    if (count <= kLoggedXErrorsOfAKind) {
        std::snprintf(line, sizeof(line), "X error: %s (request %u.%u, resource 0x%lx)", text,
            static_cast<unsigned>(pError->request_code), static_cast<unsigned>(pError->minor_code),
            pError->resourceid);
    } else {
        std::snprintf(line, sizeof(line), "X error: %s %u times so far; only the first %u are logged one by one",
            text, count, kLoggedXErrorsOfAKind);
    }
    PlatformLog(line);
    ++g_ErrorCount;
    return 0;
}

// The display is gone (the X server ended or the connection broke): nothing
// of the program can go on. Xlib would call exit(), whose static destructors
// pull the engine and its threads apart while they still run; this logs one
// line and ends at once instead. It serves every connection of the process,
// the engine's and the probes' included, on whichever thread notices first.
int OnXIoError(Display* pDisplay)
{
    const int error = errno;
    if (!TakeDisplayLostPath()) {
        // Another thread is ending the process already.
        for (;;)
            pause();
    }
    const char* pName = pDisplay ? DisplayString(pDisplay) : nullptr;
    PlatformLog(std::string("X connection to ") + (pName ? pName : "the display") + " lost (" + std::strerror(error)
        + "): ending with code " + std::to_string(kExitDisplayLost));
    // The log writes through at every line; nothing else is worth flushing.
    _exit(kExitDisplayLost);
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

namespace
{
// A window of ours inside the parent, with the events we follow, its class and
// title; 0 on failure.
Window MakeWindow(Display* pDisplay, Window parent, const std::string& className, const std::string& title, int x,
    int y, int width, int height)
{
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(pDisplay, DefaultScreen(pDisplay));
    attributes.event_mask = StructureNotifyMask | ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask
        | ButtonReleaseMask | PointerMotionMask | FocusChangeMask | VisibilityChangeMask;
    const Window window = XCreateWindow(pDisplay, parent, x, y, static_cast<unsigned>(width > 0 ? width : 1),
        static_cast<unsigned>(height > 0 ? height : 1), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixel | CWEventMask, &attributes);
    if (!window)
        return 0;
    // The class is what other programs find us by, child windows included.
    XClassHint classHint;
    std::string name = className;
    classHint.res_name = name.data();
    classHint.res_class = name.data();
    XSetClassHint(pDisplay, window, &classHint);
    XStoreName(pDisplay, window, title.c_str());
    XChangeProperty(pDisplay, window, XInternAtom(pDisplay, "_NET_WM_NAME", False),
        XInternAtom(pDisplay, "UTF8_STRING", False), 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    return window;
}
} // namespace

CX11Connection* CX11Connection::Get()
{
    if (g_pConnection)
        return g_pConnection;
    InitThreads();
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay) {
        PlatformLog("XOpenDisplay FAILED: no X display");
        return nullptr;
    }
    // GTK (the boxes, the tray) sets its own error handler for the whole
    // process, which drops the errors of connections it did not open: this
    // connection's core errors come to ours before any handler is asked.
    for (int code = BadRequest; code <= BadImplementation; ++code) {
        XESetWireToError(pDisplay, code, [](Display* pErrorDisplay, XErrorEvent* pError, void*) -> Bool {
            OnXError(pErrorDisplay, pError);
            return False;
        });
    }
    WatchDisplayConnection(ConnectionNumber(pDisplay), DisplayString(pDisplay));
    g_pConnection = new CX11Connection(pDisplay);
    return g_pConnection;
}

void CX11Connection::InitThreads()
{
    static std::once_flag s_Threads;
    // Other threads (the tray, the splash) get their own connections; Xlib must
    // know that before the first connection exists.
    std::call_once(s_Threads, [] {
        XInitThreads();
        XSetErrorHandler(OnXError);
        XSetIOErrorHandler(OnXIoError);
        // A write to a display that is gone must reach the handler above, not
        // end the process silently by SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
    });
}

void CX11Connection::InstallIoErrorHandler()
{
    XSetIOErrorHandler(OnXIoError);
}

CX11Connection::CGoneWindowsAllowed::CGoneWindowsAllowed() : m_bOuter(!t_bGoneWindowsAllowed)
{
    if (m_bOuter) {
        t_bGoneWindowsAllowed = true;
        t_bWindowGone = false;
    }
}

CX11Connection::CGoneWindowsAllowed::~CGoneWindowsAllowed()
{
    if (m_bOuter)
        t_bGoneWindowsAllowed = false;
}

bool CX11Connection::CGoneWindowsAllowed::Gone() const
{
    return t_bWindowGone;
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
    // Monitors plugged, unplugged or rearranged arrive as display changes.
    int errorBase = 0;
    if (XRRQueryExtension(AsDisplay(m_pDisplay), &m_RandrEventBase, &errorBase))
        XRRSelectInput(AsDisplay(m_pDisplay), DefaultRootWindow(AsDisplay(m_pDisplay)), RRScreenChangeNotifyMask);
    else
        m_RandrEventBase = -1;
}

CX11Connection::~CX11Connection()
{
    UnwatchDisplayConnection(ConnectionNumber(AsDisplay(m_pDisplay)));
    XCloseDisplay(AsDisplay(m_pDisplay));
}

unsigned long CX11Connection::CreateTopLevel(const std::string& className, const std::string& title, bool undecorated,
    int x, int y, int width, int height)
{
    Display* pDisplay = AsDisplay(m_pDisplay);
    const Window window = MakeWindow(pDisplay, DefaultRootWindow(pDisplay), className, title, x, y, width, height);
    if (!window)
        return 0;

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

unsigned long CX11Connection::CreateChild(unsigned long parent, const std::string& className, const std::string& title,
    int x, int y, int width, int height)
{
    const Window window = MakeWindow(AsDisplay(m_pDisplay), parent, className, title, x, y, width, height);
    XFlush(AsDisplay(m_pDisplay));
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

void CX11Connection::Focus(unsigned long window)
{
    XSetInputFocus(AsDisplay(m_pDisplay), window, RevertToParent, CurrentTime);
    XFlush(AsDisplay(m_pDisplay));
}

namespace
{
unsigned KeyFlagsOf(unsigned state)
{
    unsigned flags = 0;
    if (state & Button1Mask)
        flags |= MK_LBUTTON;
    if (state & Button3Mask)
        flags |= MK_RBUTTON;
    if (state & ShiftMask)
        flags |= MK_SHIFT;
    if (state & ControlMask)
        flags |= MK_CONTROL;
    if (state & Button2Mask)
        flags |= MK_MBUTTON;
    return flags;
}

// The character a key types, as one UTF-16 unit; 0 for none.
char16_t CharacterOf(XKeyEvent& event)
{
    char text[8] = {};
    KeySym keysym = NoSymbol;
    const int length = XLookupString(&event, text, sizeof(text), &keysym, nullptr);
    // Unicode keysyms carry the code point; Latin-1 keysyms are the code point.
    if (keysym >= 0x01000100 && keysym <= 0x0100FFFF)
        return static_cast<char16_t>(keysym - 0x01000000);
    if (length == 1)
        return static_cast<char16_t>(static_cast<unsigned char>(text[0]));
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return static_cast<char16_t>(keysym);
    return 0;
}
} // namespace

bool CX11Connection::TranslateEvent(void* pNative, CNativeWindowEvent& out)
{
    Display* pDisplay = AsDisplay(m_pDisplay);
    XEvent& event = *static_cast<XEvent*>(pNative);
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
            XTranslateCoordinates(pDisplay, event.xconfigure.window, DefaultRootWindow(pDisplay), 0, 0, &out.m_X,
                &out.m_Y, &child);
        }
        return true;
    }
    case MapNotify:
        out.m_Kind = CNativeWindowEvent::Mapped;
        out.m_Window = event.xmap.window;
        return true;
    case UnmapNotify:
        out.m_Kind = CNativeWindowEvent::Unmapped;
        out.m_Window = event.xunmap.window;
        return true;
    case DestroyNotify:
        out.m_Kind = CNativeWindowEvent::Destroyed;
        out.m_Window = event.xdestroywindow.window;
        return true;
    case VisibilityNotify:
        // The server leaves the window's own children (the engine's) out.
        out.m_Kind = CNativeWindowEvent::CoverChanged;
        out.m_Window = event.xvisibility.window;
        out.m_Data[0] = event.xvisibility.state == VisibilityFullyObscured ? 1 : 0;
        return true;
    case Expose:
        if (event.xexpose.count != 0)
            return false;
        out.m_Kind = CNativeWindowEvent::Exposed;
        return true;
    case KeyPress:
    case KeyRelease: {
        const unsigned keycode = event.xkey.keycode & 0xFF;
        // Keysym of the unshifted key: the virtual key does not depend on Shift.
        const KeySym keysym = XLookupKeysym(&event.xkey, 0);
        out.m_Kind = event.type == KeyPress ? CNativeWindowEvent::KeyDown : CNativeWindowEvent::KeyUp;
        out.m_VirtualKey = KeysymToVirtualKey(keysym);
        out.m_SidedKey = KeysymToSidedVirtualKey(keysym);
        out.m_KeyFlags = KeyFlagsOf(event.xkey.state);
        out.m_X = event.xkey.x;
        out.m_Y = event.xkey.y;
        if (event.type == KeyPress) {
            out.m_bRepeat = m_KeysDown[keycode];
            m_KeysDown[keycode] = true;
            out.m_Char = CharacterOf(event.xkey);
        } else {
            // Auto-repeat sends release and press with the same time; the
            // release is dropped so the press reads as a repeat.
            if (XEventsQueued(pDisplay, QueuedAfterReading) > 0) {
                XEvent next;
                XPeekEvent(pDisplay, &next);
                if (next.type == KeyPress && next.xkey.time == event.xkey.time && next.xkey.keycode == event.xkey.keycode)
                    return false;
            }
            m_KeysDown[keycode] = false;
        }
        return true;
    }
    case ButtonPress:
    case ButtonRelease: {
        const unsigned button = event.xbutton.button;
        out.m_X = event.xbutton.x;
        out.m_Y = event.xbutton.y;
        out.m_KeyFlags = KeyFlagsOf(event.xbutton.state);
        if (button == Button4 || button == Button5) {
            if (event.type != ButtonPress)
                return false;
            out.m_Kind = CNativeWindowEvent::Wheel;
            out.m_Button = button == Button4 ? 1 : -1;
            // The wheel reports screen coordinates.
            out.m_X = event.xbutton.x_root;
            out.m_Y = event.xbutton.y_root;
            return true;
        }
        if (button < Button1 || button > Button3)
            return false;
        out.m_Kind = event.type == ButtonPress ? CNativeWindowEvent::ButtonDown : CNativeWindowEvent::ButtonUp;
        out.m_Button = static_cast<int>(button);
        return true;
    }
    case MotionNotify:
        out.m_Kind = CNativeWindowEvent::Motion;
        out.m_X = event.xmotion.x;
        out.m_Y = event.xmotion.y;
        out.m_KeyFlags = KeyFlagsOf(event.xmotion.state);
        return true;
    case FocusOut: {
        // Only a real move of the focus elsewhere counts, not the pointer
        // crossing or a grab.
        if (event.xfocus.mode != NotifyNormal || event.xfocus.detail == NotifyPointer
            || event.xfocus.detail == NotifyInferior)
            return false;
        Window focus = None;
        int revert = 0;
        XGetInputFocus(pDisplay, &focus, &revert);
        out.m_Kind = CNativeWindowEvent::FocusLost;
        out.m_Atom = focus;
        // The focus may sit in a window inside one of ours (the engine's
        // drawing window): its ancestors tell whose it is.
        Window current = focus;
        for (int level = 0; level < 3 && current != None && current != PointerRoot; ++level) {
            Window root = None;
            Window parent = None;
            Window* pChildren = nullptr;
            unsigned count = 0;
            if (!XQueryTree(pDisplay, current, &root, &parent, &pChildren, &count))
                break;
            if (pChildren)
                XFree(pChildren);
            if (parent == root)
                break;
            out.m_Data[level] = static_cast<long>(parent);
            current = parent;
        }
        return true;
    }
    case ClientMessage:
        if (event.xclient.format != 32)
            return false;
        if (event.xclient.message_type == m_ProtocolsAtom) {
            if (static_cast<unsigned long>(event.xclient.data.l[0]) != m_DeleteWindowAtom)
                return false;
            out.m_Kind = CNativeWindowEvent::CloseRequested;
            return true;
        }
        out.m_Kind = CNativeWindowEvent::RemoteMessage;
        out.m_Atom = event.xclient.message_type;
        out.m_Data[0] = event.xclient.data.l[0];
        out.m_Data[1] = event.xclient.data.l[1];
        return true;
    default:
        if (m_RandrEventBase >= 0 && event.type == m_RandrEventBase + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);
            out.m_Kind = CNativeWindowEvent::DisplayChanged;
            return true;
        }
        return false;
    }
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
        if (TranslateEvent(&event, out))
            events.push_back(out);
    }
    return count;
}

bool CX11Connection::WaitForEvent(int milliseconds)
{
    Display* pDisplay = AsDisplay(m_pDisplay);
    if (XPending(pDisplay) > 0)
        return true;
    pollfd entry{ConnectionNumber(pDisplay), POLLIN, 0};
    return poll(&entry, 1, milliseconds) > 0;
}

int CX11Connection::GetEventFd() const
{
    return ConnectionNumber(AsDisplay(m_pDisplay));
}

unsigned long CX11Connection::InternAtom(const std::string& name)
{
    return XInternAtom(AsDisplay(m_pDisplay), name.c_str(), False);
}

std::string CX11Connection::GetAtomName(unsigned long atom)
{
    char* pName = XGetAtomName(AsDisplay(m_pDisplay), atom);
    if (!pName)
        return {};
    std::string name(pName);
    XFree(pName);
    return name;
}

bool CX11Connection::SendClientMessage(unsigned long window, unsigned long atom, long d0, long d1)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = d0;
    event.xclient.data.l[1] = d1;
    // No event mask: the event goes to the client that made the window.
    const Status sent = XSendEvent(AsDisplay(m_pDisplay), window, False, NoEventMask, &event);
    XFlush(AsDisplay(m_pDisplay));
    return sent != 0;
}

namespace
{
// WM_CLASS's class; empty when unset.
std::string ClassOf(Display* pDisplay, Window window)
{
    XClassHint hint{};
    std::string className;
    if (!XGetClassHint(pDisplay, window, &hint))
        return className;
    if (hint.res_class)
        className = hint.res_class;
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return className;
}

// The children of the window, the topmost first; empty when it is gone.
std::vector<Window> ChildrenOf(Display* pDisplay, Window window)
{
    std::vector<Window> children;
    Window root = 0;
    Window parent = 0;
    Window* pChildren = nullptr;
    unsigned count = 0;
    if (!XQueryTree(pDisplay, window, &root, &parent, &pChildren, &count))
        return children;
    // The server lists them bottom first.
    for (unsigned i = count; i-- > 0;)
        children.push_back(pChildren[i]);
    if (pChildren)
        XFree(pChildren);
    return children;
}

void CollectByClass(Display* pDisplay, Window window, const std::string& className, std::vector<unsigned long>& found)
{
    for (const Window child : ChildrenOf(pDisplay, window)) {
        if (ClassOf(pDisplay, child) == className)
            found.push_back(child);
        CollectByClass(pDisplay, child, className, found);
    }
}
} // namespace

std::vector<unsigned long> CX11Connection::FindByClass(const std::string& className)
{
    // Other programs' windows may go while we walk the tree.
    CGoneWindowsAllowed allowed;
    std::vector<unsigned long> found;
    CollectByClass(AsDisplay(m_pDisplay), DefaultRootWindow(AsDisplay(m_pDisplay)), className, found);
    return found;
}

std::vector<unsigned long> CX11Connection::GetChildren(unsigned long window)
{
    CGoneWindowsAllowed allowed;
    Display* pDisplay = AsDisplay(m_pDisplay);
    const std::vector<Window> children = ChildrenOf(pDisplay, window ? window : DefaultRootWindow(pDisplay));
    return std::vector<unsigned long>(children.begin(), children.end());
}

unsigned long CX11Connection::GetParentOf(unsigned long window)
{
    CGoneWindowsAllowed allowed;
    Display* pDisplay = AsDisplay(m_pDisplay);
    Window root = 0;
    Window parent = 0;
    Window* pChildren = nullptr;
    unsigned count = 0;
    if (!XQueryTree(pDisplay, window, &root, &parent, &pChildren, &count))
        return 0;
    if (pChildren)
        XFree(pChildren);
    return parent == root ? 0 : parent;
}

bool CX11Connection::Exists(unsigned long window)
{
    CGoneWindowsAllowed allowed;
    XWindowAttributes attributes;
    return XGetWindowAttributes(AsDisplay(m_pDisplay), window, &attributes) != 0 && !allowed.Gone();
}

std::string CX11Connection::GetTitle(unsigned long window)
{
    CGoneWindowsAllowed allowed;
    Display* pDisplay = AsDisplay(m_pDisplay);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* pData = nullptr;
    std::string title;
    if (XGetWindowProperty(pDisplay, window, XInternAtom(pDisplay, "_NET_WM_NAME", False), 0, 1024, False,
            XInternAtom(pDisplay, "UTF8_STRING", False), &type, &format, &items, &after, &pData)
            == Success
        && pData) {
        title.assign(reinterpret_cast<char*>(pData), items);
        XFree(pData);
    }
    if (title.empty()) {
        // Older programs only set the Latin-1 WM_NAME.
        char* pName = nullptr;
        if (XFetchName(pDisplay, window, &pName) && pName) {
            title = pName;
            XFree(pName);
        }
    }
    return title;
}

std::string CX11Connection::GetClass(unsigned long window)
{
    CGoneWindowsAllowed allowed;
    return ClassOf(AsDisplay(m_pDisplay), window);
}

unsigned long CX11Connection::GetActiveWindow()
{
    Display* pDisplay = AsDisplay(m_pDisplay);
    // The window manager's idea of the active window, where one runs.
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* pData = nullptr;
    Window active = None;
    if (XGetWindowProperty(pDisplay, DefaultRootWindow(pDisplay), XInternAtom(pDisplay, "_NET_ACTIVE_WINDOW", False),
            0, 1, False, XA_WINDOW, &type, &format, &items, &after, &pData)
            == Success
        && pData) {
        if (items == 1 && format == 32)
            active = *reinterpret_cast<Window*>(pData);
        XFree(pData);
    }
    if (active != None)
        return active;
    int revert = 0;
    XGetInputFocus(pDisplay, &active, &revert);
    return (active == None || active == PointerRoot) ? 0 : active;
}
