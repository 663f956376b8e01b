/*
 * GetDesktopHost first walks the top-level windows for an icon view whose parent is a view
 * container and returns that container's parent, so a desktop's own holder wins over ours. Only
 * when none turns up does it use g_OwnHost, which is reused and reshaped while IsWindow accepts it
 * and is otherwise built by MakeOwnHost. The X work is done only when the active backend is the
 * X11 connection; any other backend gets a plain popup holding its view. ShowDesktopHostOf
 * bypasses the window table and scans X top-level windows for the mark that MarkAsDesktop wrote.
 */
#include "desktop_host.h"

#include "WindowTable.h"
#include "X11Connection.h"
#include "diag.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
const WCHAR kHostClass[] = u"Mirel Pond Desktop";
// MakeOwnHost also uses this class for its host's child. It adds no icon view there, and an icon
// view is what the search in GetDesktopHost needs before it stops.
const WCHAR kViewClass[] = u"SHELLDLL_DefView";
const WCHAR kIconViewClass[] = u"SysListView32";
// The longest class name the search reads.
constexpr int kClassNameCapacity = 2048;

// The host MakeOwnHost returned last; null before that or after a failed attempt. GetDesktopHost
// checks it with IsWindow before reuse, so a destroyed host is rebuilt.
HWND g_OwnHost = nullptr;

// False for a null window or an unreadable name. The whole name must equal className, so a longer
// class sharing the prefix does not match.
bool HasClass(HWND window, const WCHAR* className)
{
    WCHAR buffer[kClassNameCapacity];
    return window && GetClassNameW(window, buffer, kClassNameCapacity) > 0 && std::u16string(buffer) == className;
}

// An icon view in a view container: its holder ends the search.
BOOL EnumShellViewChildProc(HWND window, LPARAM lParam)
{
    if (!HasClass(window, kIconViewClass))
        return TRUE;
    HWND view = GetParent(window);
    if (!HasClass(view, kViewClass))
        return TRUE;
    // lParam is the address of GetDesktopHost's found. A view without a parent leaves it null, so
    // the search goes on.
    HWND* pHost = reinterpret_cast<HWND*>(lParam);
    *pHost = GetParent(view);
    return *pHost ? FALSE : TRUE;
}

BOOL EnumShellViewHostProc(HWND window, LPARAM lParam)
{
    EnumChildWindows(window, EnumShellViewChildProc, lParam);
    return *reinterpret_cast<HWND*>(lParam) ? FALSE : TRUE;
}

// Null when the active backend is not the X11 connection, or when there is none; every caller then
// skips its X calls.
Display* DisplayOf(IWindowBackend* pBackend)
{
    auto* pConnection = dynamic_cast<CX11Connection*>(pBackend);
    return pConnection ? static_cast<Display*>(pConnection->GetDisplay()) : nullptr;
}

// The atoms of a 32-bit property; empty when it is unset or the window gone.
std::vector<unsigned long> ReadLongs(Display* pDisplay, Window window, const char* pName, Atom type)
{
    CX11Connection::CGoneWindowsAllowed allowed;
    std::vector<unsigned long> values;
    Atom actual = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* pData = nullptr;
    // Reads at most 64 values. Any further ones are only counted in after, which is not looked at,
    // so a longer list is cut there.
    if (XGetWindowProperty(pDisplay, window, XInternAtom(pDisplay, pName, False), 0, 64, False, type, &actual,
            &format, &items, &after, &pData)
            == Success
        && pData) {
        // Xlib hands format-32 data back as an array of C long even where long has 64 bits, hence
        // unsigned long. Data of any other format gives an empty result.
        if (format == 32) {
            const auto* pValues = reinterpret_cast<const unsigned long*>(pData);
            values.assign(pValues, pValues + items);
        }
        XFree(pData);
    }
    return values;
}

// The top-level windows and, for a window manager's frames, those one level down.
std::vector<Window> TopLevelWindows(Display* pDisplay)
{
    CX11Connection::CGoneWindowsAllowed allowed;
    std::vector<Window> windows;
    auto children = [&](Window window) {
        std::vector<Window> list;
        Window root = 0;
        Window parent = 0;
        Window* pChildren = nullptr;
        unsigned count = 0;
        if (XQueryTree(pDisplay, window, &root, &parent, &pChildren, &count)) {
            list.assign(pChildren, pChildren + count);
            if (pChildren)
                XFree(pChildren);
        }
        return list;
    };
    // XQueryTree lists the root's children bottom first in stacking order, and the result keeps
    // that order, each window followed by its own children. Deeper levels are not searched.
    for (const Window top : children(DefaultRootWindow(pDisplay))) {
        windows.push_back(top);
        for (const Window inner : children(top))
            windows.push_back(inner);
    }
    return windows;
}

// A file manager drawing icons on its own desktop window lies under our host:
// we cover its icons and cannot draw under them. Said once per run.
void LogOtherDesktopWindows(Display* pDisplay)
{
    // Set only once a foreign desktop window has been found, so until then every host MakeOwnHost
    // builds repeats the search.
    static bool s_bLogged = false;
    if (s_bLogged)
        return;
    const Atom desktopType = XInternAtom(pDisplay, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    for (const Window window : TopLevelWindows(pDisplay)) {
        const std::vector<unsigned long> types = ReadLongs(pDisplay, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        // Skips windows not typed as desktops, and any window carrying the host mark whatever
        // process id it holds, so hosts of ours are not reported.
        if (std::find(types.begin(), types.end(), desktopType) == types.end()
            || !ReadLongs(pDisplay, window, kDesktopHostProperty, XA_CARDINAL).empty())
            continue;
        XClassHint hint{};
        std::string className;
        if (XGetClassHint(pDisplay, window, &hint)) {
            className = hint.res_class ? hint.res_class : "";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        PlatformLog("Another desktop window (class \"" + className
            + "\") is on the display: the wallpaper covers its icons and cannot be drawn under them");
        s_bLogged = true;
        return;
    }
}

void SetAtoms(Display* pDisplay, Window window, const char* pProperty, const std::vector<const char*>& names)
{
    std::vector<Atom> atoms;
    for (const char* pName : names)
        atoms.push_back(XInternAtom(pDisplay, pName, False));
    // Atom is long-sized, the element type Xlib expects for format-32 data. PropModeReplace drops
    // whatever list was there before.
    XChangeProperty(pDisplay, window, XInternAtom(pDisplay, pProperty, False), XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

void SetCardinal(Display* pDisplay, Window window, const char* pProperty, unsigned long value)
{
    XChangeProperty(pDisplay, window, XInternAtom(pDisplay, pProperty, False), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&value), 1);
}

// What a window manager reads before the host is mapped: a desktop below
// everything on every workspace, never focused, and the mark that it is ours.
void MarkAsDesktop(Display* pDisplay, Window host)
{
    SetAtoms(pDisplay, host, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
    SetAtoms(pDisplay, host, "_NET_WM_STATE",
        {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    SetCardinal(pDisplay, host, "_NET_WM_DESKTOP", 0xFFFFFFFFul);
    // The process id is what ShowDesktopHostOf later matches, so another process can find this
    // host.
    SetCardinal(pDisplay, host, kDesktopHostProperty, static_cast<unsigned long>(getpid()));
    XWMHints* pHints = XAllocWMHints();
    if (pHints) {
        pHints->flags = InputHint;
        pHints->input = False;
        XSetWMHints(pDisplay, host, pHints);
        XFree(pHints);
    }
}

// Only the monitor's part of the screen-sized host is there, for drawing and
// for the pointer alike.
void ShapeToMonitor(Display* pDisplay, Window host, const RECT& monitor)
{
    XRectangle rectangle;
    // X rectangles carry 16-bit fields. Example: monitor {1920, 0, 3840, 1080} gives x 1920, y 0,
    // width 1920, height 1080; an inverted rectangle gets width or height 0 instead of a wrapped
    // value.
    rectangle.x = static_cast<short>(monitor.left);
    rectangle.y = static_cast<short>(monitor.top);
    rectangle.width = static_cast<unsigned short>(std::max(0, static_cast<int>(monitor.right - monitor.left)));
    rectangle.height = static_cast<unsigned short>(std::max(0, static_cast<int>(monitor.bottom - monitor.top)));
    // ShapeSet replaces the bounding shape outright, so a later call for another monitor leaves
    // none of the old area. The offsets are 0 because the host sits at the screen's origin.
    XShapeCombineRectangles(pDisplay, host, ShapeBounding, 0, 0, &rectangle, 1, ShapeSet, Unsorted);
}

// The desktop stays while the wallpaper lives: a window manager's close
// request would take the wallpaper's window down with it.
LRESULT HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SYSCOMMAND || message == WM_CLOSE)
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeOwnHost(const RECT& monitor)
{
    IWindowBackend* pBackend = ActiveBackend();
    if (!pBackend)
        return nullptr;
    Display* pDisplay = DisplayOf(pBackend);
    // A second registration is refused; the first one stands.
    WNDCLASSEXW hostClass{};
    hostClass.cbSize = sizeof(hostClass);
    hostClass.lpfnWndProc = HostProc;
    hostClass.lpszClassName = kHostClass;
    RegisterClassExW(&hostClass);
    // Without an X display the host spans from the origin to the monitor's far corner, so the
    // monitor lies inside it: {1920, 0, 3840, 1080} gives 3840 by 1080.
    int width = monitor.right;
    int height = monitor.bottom;
    if (pDisplay) {
        width = DisplayWidth(pDisplay, DefaultScreen(pDisplay));
        height = DisplayHeight(pDisplay, DefaultScreen(pDisplay));
        int eventBase = 0;
        int errorBase = 0;
        if (!XShapeQueryExtension(pDisplay, &eventBase, &errorBase))
            PlatformLog("The display has no Shape extension: the desktop host covers the whole screen");
    }
    HWND host = CreateWindowExW(0, kHostClass, u"Mirel Pond", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
        nullptr, nullptr);
    if (!host)
        return nullptr;
    if (pDisplay) {
        const Window hostId = GetNativeWindowId(host);
        MarkAsDesktop(pDisplay, hostId);
        ShapeToMonitor(pDisplay, hostId, monitor);
    }
    // A host without its view would have nowhere to take the wallpaper's window, so it is
    // destroyed and null returned. GetDesktopHost stores that null and tries again on its next
    // call.
    if (!CreateWindowExW(0, kViewClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, host, nullptr, nullptr,
            nullptr)) {
        DestroyWindow(host);
        return nullptr;
    }
    ShowWindow(host, SW_SHOWNA);
    if (pDisplay) {
        // Below every other window even where no window manager keeps it there.
        XLowerWindow(pDisplay, GetNativeWindowId(host));
        XFlush(pDisplay);
        LogOtherDesktopWindows(pDisplay);
    }
    return host;
}
} // namespace

HWND GetDesktopHost(const RECT& monitor)
{
    HWND found = nullptr;
    // found stays null unless an icon view's holder turns up. A foreign holder is returned even
    // while a host of ours exists.
    EnumWindows(EnumShellViewHostProc, reinterpret_cast<LPARAM>(&found));
    if (found)
        return found;
    if (IsWindow(g_OwnHost)) {
        if (Display* pDisplay = DisplayOf(ActiveBackend())) {
            // Reshaped on every call, so the host follows the monitor named by the latest call.
            ShapeToMonitor(pDisplay, GetNativeWindowId(g_OwnHost), monitor);
            XFlush(pDisplay);
        }
        return g_OwnHost;
    }
    g_OwnHost = MakeOwnHost(monitor);
    return g_OwnHost;
}

bool ShowDesktopHostOf(int processId, bool show)
{
    IWindowBackend* pBackend = ActiveBackend();
    Display* pDisplay = DisplayOf(pBackend);
    // Only the X11 backend has marked hosts to find; zero or negative ids are refused before any
    // scan.
    if (!pDisplay || processId <= 0)
        return false;
    bool bFound = false;
    for (const Window window : TopLevelWindows(pDisplay)) {
        const std::vector<unsigned long> mark = ReadLongs(pDisplay, window, kDesktopHostProperty, XA_CARDINAL);
        // Only a mark of exactly one value equal to the id counts. Every matching window is
        // changed, not just the first.
        if (mark.size() != 1 || mark[0] != static_cast<unsigned long>(processId))
            continue;
        bFound = true;
        if (show) {
            XMapWindow(pDisplay, window);
            // Lowered again after mapping, so the restored host goes back below the other windows.
            XLowerWindow(pDisplay, window);
        } else {
            XUnmapWindow(pDisplay, window);
        }
    }
    XFlush(pDisplay);
    return bFound;
}
