/*
 * Answers the shell's questions about the X display. Most calls open a short-lived connection
 * through CDisplayQuery, ask the server and close it again. ReadMonitors serves both GetMonitors
 * and GetSystemMetrics: ProbeMonitors builds each CMonitorInfo from RandR 1.5 monitors,
 * DescribeOutput and RefreshOfOutput fill in details from each monitor's first output, and
 * MergeModes normalises every mode list. Three pieces keep a connection open instead:
 * g_pRunningDisplay owning the screensaver selection, the polling connection of
 * IsScreensaverRunning, and the CCompositionWatch thread, which posts WM_DWMCOMPOSITIONCHANGED
 * whenever the compositing manager's selection changes hands.
 */
#include "display.h"

#include "X11Connection.h"
#include "crash.h"
#include "diag.h"
#include "edid.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace
{
// The selection name shared by SetScreensaverRunning, which owns it, and IsScreensaverRunning,
// which only asks whether anyone owns it.
const char kRunningSelection[] = "QUILLBROOK_SCREENSAVER_RUNNING";

// Owns the "running" selection; a connection of its own so that it outlives
// the windows and never mixes with the main loop's events.
Display* g_pRunningDisplay = nullptr;

// A short-lived connection for one question.
class CDisplayQuery
{
public:
    // The comma expression runs InitThreads before XOpenDisplay inside the member initializer;
    // m_pDisplay stays null when the display cannot be opened, so every caller checks Get() first.
    CDisplayQuery() : m_pDisplay((CX11Connection::InitThreads(), XOpenDisplay(nullptr))) {}
    ~CDisplayQuery()
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }
    CDisplayQuery(const CDisplayQuery&) = delete;
    CDisplayQuery& operator=(const CDisplayQuery&) = delete;
    Display* Get() const { return m_pDisplay; }

private:
    Display* m_pDisplay;
};

// Rounds the refresh of the mode the output's CRTC shows to whole hertz: dot clock over pixels per
// frame, e.g. 148500000 / (2200 * 1125) = 60.0, plus 0.5, truncated to 60. Gives 0 when the output
// has no CRTC, its info cannot be read or the mode's totals are zero.
unsigned RefreshOfOutput(Display* pDisplay, XRRScreenResources* pResources, RROutput output)
{
    unsigned hz = 0;
    XRROutputInfo* pOutput = XRRGetOutputInfo(pDisplay, pResources, output);
    if (!pOutput)
        return 0;
    if (pOutput->crtc) {
        XRRCrtcInfo* pCrtc = XRRGetCrtcInfo(pDisplay, pResources, pOutput->crtc);
        if (pCrtc) {
            // The CRTC holds only a mode id; its timings come from the screen resources' mode
            // table.
            for (int i = 0; i < pResources->nmode; ++i) {
                const XRRModeInfo& mode = pResources->modes[i];
                if (mode.id == pCrtc->mode && mode.hTotal && mode.vTotal) {
                    hz = static_cast<unsigned>(
                        static_cast<double>(mode.dotClock) / (static_cast<double>(mode.hTotal) * mode.vTotal) + 0.5);
                }
            }
            XRRFreeCrtcInfo(pCrtc);
        }
    }
    XRRFreeOutputInfo(pOutput);
    return hz;
}

// The output's name, the monitor's own name from its EDID and the sizes of its modes.
void DescribeOutput(Display* pDisplay, XRRScreenResources* pResources, RROutput output, CMonitorInfo& monitor)
{
    XRROutputInfo* pOutput = XRRGetOutputInfo(pDisplay, pResources, output);
    if (!pOutput)
        return;
    monitor.m_Connector.assign(pOutput->name, static_cast<size_t>(pOutput->nameLen));
    std::vector<CMonitorSize> sizes;
    // The output lists mode ids; each is looked up in the resources' table for its size, and
    // MergeModes then drops small sizes and duplicates.
    for (int m = 0; m < pOutput->nmode; ++m) {
        for (int i = 0; i < pResources->nmode; ++i) {
            if (pResources->modes[i].id == pOutput->modes[m])
                sizes.push_back({static_cast<int>(pResources->modes[i].width), static_cast<int>(pResources->modes[i].height)});
        }
    }
    monitor.m_Modes = MergeModes(std::move(sizes));
    XRRFreeOutputInfo(pOutput);

    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* pData = nullptr;
    // Only the base block holds the name: 128 bytes, asked for in 32-bit units.
    if (XRRGetOutputProperty(pDisplay, output, XInternAtom(pDisplay, "EDID", False), 0, 32, False, False,
            AnyPropertyType, &type, &format, &items, &after, &pData)
            == Success
        && pData) {
        // Only byte-format data goes on, so items counts bytes; ReadEdidMonitorName rejects
        // anything shorter than its 128-byte block.
        if (format == 8)
            monitor.m_FriendlyName = ReadEdidMonitorName(pData, items);
        XFree(pData);
    }
}

// The height of _NET_WM_WORKAREA's first desktop; 0 without a window manager
// that sets it.
int GetWorkAreaHeight(Display* pDisplay)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* pData = nullptr;
    int height = 0;
    // _NET_WORKAREA holds x, y, width and height for each desktop; asking for 4 values reads only
    // the first desktop, and Xlib hands format-32 data back as longs, so index 3 is its height.
    if (XGetWindowProperty(pDisplay, DefaultRootWindow(pDisplay), XInternAtom(pDisplay, "_NET_WORKAREA", False), 0, 4,
            False, XA_CARDINAL, &type, &format, &items, &after, &pData)
            == Success
        && pData) {
        if (format == 32 && items >= 4)
            height = static_cast<int>(reinterpret_cast<long*>(pData)[3]);
        XFree(pData);
    }
    return height;
}

std::vector<CMonitorInfo> ProbeMonitors(Display* pDisplay)
{
    std::vector<CMonitorInfo> monitors;
    const Window root = DefaultRootWindow(pDisplay);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // XRRGetMonitors needs RandR 1.5; an older server or one without RandR leaves the list empty
    // and falls to the whole-screen entry below.
    if (XRRQueryExtension(pDisplay, &eventBase, &errorBase) && XRRQueryVersion(pDisplay, &major, &minor)
        && (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        // True asks for active monitors only.
        XRRMonitorInfo* pInfo = XRRGetMonitors(pDisplay, root, True, &count);
        XRRScreenResources* pResources = XRRGetScreenResourcesCurrent(pDisplay, root);
        for (int i = 0; pInfo && i < count; ++i) {
            CMonitorInfo monitor;
            char* pName = XGetAtomName(pDisplay, pInfo[i].name);
            if (pName) {
                monitor.m_Name = pName;
                XFree(pName);
            }
            monitor.m_Left = pInfo[i].x;
            monitor.m_Top = pInfo[i].y;
            monitor.m_Right = pInfo[i].x + pInfo[i].width;
            monitor.m_Bottom = pInfo[i].y + pInfo[i].height;
            monitor.m_bPrimary = pInfo[i].primary != 0;
            // Only a monitor's first output is described, so a monitor made of several outputs
            // reports that one's refresh, connector, name and modes.
            if (pResources && pInfo[i].noutput > 0) {
                monitor.m_RefreshHz = RefreshOfOutput(pDisplay, pResources, pInfo[i].outputs[0]);
                DescribeOutput(pDisplay, pResources, pInfo[i].outputs[0], monitor);
            }
            // Fallbacks: the connector takes the RandR monitor name, and the modes take the
            // monitor's own size, which MergeModes still drops when smaller than 640 x 480.
            if (monitor.m_Connector.empty())
                monitor.m_Connector = monitor.m_Name;
            if (monitor.m_Modes.empty())
                monitor.m_Modes = MergeModes({{pInfo[i].width, pInfo[i].height}});
            monitors.push_back(monitor);
        }
        if (pResources)
            XRRFreeScreenResources(pResources);
        if (pInfo)
            XRRFreeMonitors(pInfo);
    }
    // Reached without RandR 1.5 or when it reports no monitors: one primary monitor covering the
    // default screen, refresh left at 0.
    if (monitors.empty()) {
        CMonitorInfo whole;
        whole.m_Name = "screen";
        whole.m_Connector = whole.m_Name;
        whole.m_Right = DisplayWidth(pDisplay, DefaultScreen(pDisplay));
        whole.m_Bottom = DisplayHeight(pDisplay, DefaultScreen(pDisplay));
        whole.m_bPrimary = true;
        whole.m_Modes = MergeModes({{whole.m_Right, whole.m_Bottom}});
        monitors.push_back(whole);
    }
    // The primary first, the others in the server's order.
    std::stable_partition(monitors.begin(), monitors.end(), [](const CMonitorInfo& m) { return m.m_bPrimary; });
    return monitors;
}

// The monitors, and the usable height (when asked) on the same connection; fake
// monitors have no panels.
std::vector<CMonitorInfo> ReadMonitors(int* pWorkHeight)
{
    // The variable replaces the probe entirely and no display is opened; *pWorkHeight stays as the
    // caller set it, so the usable height becomes the full height.
    if (const char* pFake = std::getenv("MIREL_FAKE_MONITORS"))
        return ParseMonitorList(pFake);
    CDisplayQuery display;
    if (!display.Get())
        return {};
    if (pWorkHeight)
        *pWorkHeight = GetWorkAreaHeight(display.Get());
    return ProbeMonitors(display.Get());
}
} // namespace

std::vector<CMonitorInfo> ParseMonitorList(const std::string& text)
{
    std::vector<CMonitorInfo> monitors;
    size_t start = 0;
    // The <= lets the text after the last comma be parsed; empty text yields one empty entry,
    // which is skipped without a log line.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        // "1920x1080+0+0" gives width 1920, height 1080, x 0 and y 0; any trailing character is
        // caught by %c and raises the count to 5, so "1920x1080+0+0z" is rejected.
        const std::string entry = text.substr(start, end - start);
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
        char rest = 0;
        // Positions are signed ("1280x1024-1280+0" lies left of the origin).
        if (std::sscanf(entry.c_str(), "%dx%d%d%d%c", &width, &height, &x, &y, &rest) == 4 && width > 0
            && height > 0 && entry.find('x') != std::string::npos) {
            CMonitorInfo monitor;
            monitor.m_Name = "FAKE-" + std::to_string(monitors.size());
            monitor.m_Connector = monitor.m_Name;
            monitor.m_Modes = MergeModes({{width, height}});
            monitor.m_Left = x;
            monitor.m_Top = y;
            monitor.m_Right = x + width;
            monitor.m_Bottom = y + height;
            // Names count only accepted entries (FAKE-0, FAKE-1, ...), and the first accepted
            // entry is the primary.
            monitor.m_bPrimary = monitors.empty();
            monitor.m_RefreshHz = 60;
            monitors.push_back(monitor);
        } else if (!entry.empty()) {
            PlatformLog("MIREL_FAKE_MONITORS: entry \"" + entry + "\" is not WIDTHxHEIGHT+X+Y");
        }
        // After the last entry end equals the text's size, so start passes it and the loop ends.
        start = end + 1;
    }
    return monitors;
}

std::vector<CMonitorSize> MergeModes(std::vector<CMonitorSize> modes)
{
    // Example: {1920x1080, 800x600, 1920x1080, 320x200} keeps {800x600, 1920x1080}.
    std::erase_if(modes, [](const CMonitorSize& mode) { return mode.m_Width < 640 || mode.m_Height < 480; });
    std::sort(modes.begin(), modes.end(), [](const CMonitorSize& a, const CMonitorSize& b) {
        return a.m_Width != b.m_Width ? a.m_Width < b.m_Width : a.m_Height < b.m_Height;
    });
    // std::unique removes only adjacent equals, so the sort above must come first; equality is
    // CMonitorSize's defaulted ==.
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    return modes;
}

std::vector<CMonitorInfo> GetMonitors()
{
    return ReadMonitors(nullptr);
}

int GetSystemMetrics(int index)
{
    // Any other index gives 0 without opening a connection.
    if (index != SM_CXSCREEN && index != SM_CYSCREEN && index != SM_CYFULLSCREEN)
        return 0;
    int workHeight = 0;
    const std::vector<CMonitorInfo> monitors = ReadMonitors(index == SM_CYFULLSCREEN ? &workHeight : nullptr);
    if (monitors.empty())
        return 0;
    // The front entry is the primary because ProbeMonitors moves it first, or the first fake
    // entry.
    const CMonitorInfo& primary = monitors.front();
    if (index == SM_CXSCREEN)
        return primary.m_Right - primary.m_Left;
    // For SM_CYFULLSCREEN, a primary 1080 high with a work area 1040 high gives 1040; a work area
    // taller than the primary is capped at 1080, and 0 (no window manager value) gives 1080.
    const int height = primary.m_Bottom - primary.m_Top;
    if (index == SM_CYSCREEN)
        return height;
    // Usable height: without the panels the window manager keeps free.
    return workHeight > 0 ? std::min(height, workHeight) : height;
}

bool GetIdleSeconds(double* pSeconds)
{
    if (!pSeconds)
        return false;
    CDisplayQuery display;
    if (!display.Get())
        return false;
    int eventBase = 0;
    int errorBase = 0;
    // Without the screen-saver extension the answer is false and *pSeconds is left alone.
    if (!XScreenSaverQueryExtension(display.Get(), &eventBase, &errorBase))
        return false;
    XScreenSaverInfo* pInfo = XScreenSaverAllocInfo();
    if (!pInfo)
        return false;
    const bool ok = XScreenSaverQueryInfo(display.Get(), DefaultRootWindow(display.Get()), pInfo) != 0;
    // The server counts idle time in milliseconds: 2500 becomes 2.5 seconds.
    if (ok)
        *pSeconds = static_cast<double>(pInfo->idle) * 0.001;
    XFree(pInfo);
    return ok;
}

// The selection lasts exactly as long as g_pRunningDisplay stays open; asking for true again while
// it is open changes nothing.
bool SetScreensaverRunning(bool running)
{
    if (!running) {
        if (g_pRunningDisplay) {
            // Closing the connection gives the selection and its window up.
            XCloseDisplay(g_pRunningDisplay);
            g_pRunningDisplay = nullptr;
        }
        return true;
    }
    if (g_pRunningDisplay)
        return true;
    CX11Connection::InitThreads();
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return false;
    XSetWindowAttributes attributes{};
    // A 1 x 1 input-only window that is never mapped; it exists only to own the selection.
    const Window owner = XCreateWindow(pDisplay, DefaultRootWindow(pDisplay), -1, -1, 1, 1, 0, 0, InputOnly,
        CopyFromParent, 0, &attributes);
    const Atom selection = XInternAtom(pDisplay, kRunningSelection, False);
    XSetSelectionOwner(pDisplay, selection, owner, CurrentTime);
    // Ownership is read back to confirm it was taken; when it was not, the connection is closed
    // and nothing is kept.
    const bool owned = XGetSelectionOwner(pDisplay, selection) == owner;
    if (!owned) {
        XCloseDisplay(pDisplay);
        return false;
    }
    g_pRunningDisplay = pDisplay;
    return true;
}

bool IsScreensaverRunning(bool* pRunning)
{
    if (!pRunning)
        return false;
    // A wallpaper asks this about once a second for weeks: one connection,
    // kept open.
    static std::mutex s_Mutex;
    static Display* s_pDisplay = nullptr;
    std::lock_guard<std::mutex> lock(s_Mutex);
    // When opening fails the next call tries again; once open, the connection is never closed.
    if (!s_pDisplay) {
        CX11Connection::InitThreads();
        s_pDisplay = XOpenDisplay(nullptr);
        if (!s_pDisplay)
            return false;
    }
    *pRunning = XGetSelectionOwner(s_pDisplay, XInternAtom(s_pDisplay, kRunningSelection, False)) != None;
    return true;
}

std::string GetDisplayOpenFailure()
{
    // An empty string means the display opened.
    CDisplayQuery display;
    if (display.Get())
        return std::string();
    const char* pName = std::getenv("DISPLAY");
    if (!pName || !*pName)
        return "Cannot open an X display: DISPLAY is not set";
    return std::string("Cannot open X display \"") + pName + "\"";
}

bool IsCompositionEnabled()
{
    CDisplayQuery display;
    if (!display.Get())
        return false;
    // Screen 0 asks about "_NET_WM_CM_S0"; the selection has an owner only while a compositing
    // manager runs on that screen.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display.Get()));
    return XGetSelectionOwner(display.Get(), XInternAtom(display.Get(), name.c_str(), False)) != None;
}

namespace
{
// Follows the selection on a connection and a thread of its own, so the main
// loop need not know of it; ends with the process.
class CCompositionWatch
{
public:
    // The static instance in WatchCompositionChanges is destroyed at process exit, which stops the
    // thread.
    ~CCompositionWatch() { Stop(); }

    // The thread is woken through the eventfd and joined before the fd and the display are closed,
    // because it polls both.
    void Stop()
    {
        if (!m_Thread.joinable())
            return;
        const std::uint64_t one = 1;
        (void)!write(m_StopFd, &one, sizeof(one));
        m_Thread.join();
        close(m_StopFd);
        m_StopFd = -1;
        XCloseDisplay(m_pDisplay);
        m_pDisplay = nullptr;
    }

    bool Start(HWND window)
    {
        // Stored before any early return, so a running thread posts to the new window from its
        // next event on.
        m_Window.store(reinterpret_cast<std::uintptr_t>(window));
        if (!window) {
            Stop();
            return true;
        }
        // Already watching: only the target window changes.
        if (m_Thread.joinable())
            return true;
        CX11Connection::InitThreads();
        m_pDisplay = XOpenDisplay(nullptr);
        if (!m_pDisplay)
            return false;
        int eventBase = 0;
        int errorBase = 0;
        if (!XFixesQueryExtension(m_pDisplay, &eventBase, &errorBase)) {
            PlatformLog("The display has no XFIXES extension: compositing changes go unnoticed");
            XCloseDisplay(m_pDisplay);
            m_pDisplay = nullptr;
            return false;
        }
        // The eventfd is the stop signal Follow polls beside the X socket.
        m_StopFd = eventfd(0, EFD_CLOEXEC);
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(m_pDisplay));
        XFixesSelectSelectionInput(m_pDisplay, DefaultRootWindow(m_pDisplay), XInternAtom(m_pDisplay, name.c_str(), False),
            XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                | XFixesSelectionClientCloseNotifyMask);
        // The selection is followed from here on, before the caller goes on.
        XSync(m_pDisplay, False);
        // The thread uses this object's members; Stop joins it before they go away.
        m_Thread = std::thread([this, eventBase] {
            const CThreadSignalStack signalStack;
            Follow(eventBase);
        });
        return true;
    }

private:
    void Follow(int eventBase)
    {
        for (;;) {
            // Events Xlib has already read into its queue are drained first, since poll sees only
            // unread socket data and would otherwise sleep on a queued event.
            while (XPending(m_pDisplay) > 0) {
                XEvent event;
                XNextEvent(m_pDisplay, &event);
                // Each of the three selected subtypes (new owner, owner window destroyed, owner
                // client closed) arrives as this one event type.
                if (event.type == eventBase + XFixesSelectionNotify)
                    PostMessageW(reinterpret_cast<HWND>(m_Window.load()), WM_DWMCOMPOSITIONCHANGED, 0, 0);
            }
            pollfd entries[2] = {{ConnectionNumber(m_pDisplay), POLLIN, 0}, {m_StopFd, POLLIN, 0}};
            poll(entries, 2, -1);
            // A readable stop fd ends the thread; anything the X connection still holds is not
            // read.
            if (entries[1].revents)
                return;
        }
    }

    Display* m_pDisplay = nullptr;
    int m_StopFd = -1;
    // Atomic because Start writes it on the caller's thread while Follow reads it on the watch
    // thread.
    std::atomic<std::uintptr_t> m_Window{0};
    std::thread m_Thread;
};
} // namespace

bool WatchCompositionChanges(HWND window)
{
    // Serialises start, retarget and stop across callers of the single watch.
    static std::mutex s_Mutex;
    static CCompositionWatch s_Watch;
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Watch.Start(window);
}
