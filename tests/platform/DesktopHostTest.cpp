// The wallpaper's host on the test display: a desktop's icon view when one is
// there (the topmost of several), else a desktop window of our own, marked as
// ours, shaped to the wallpaper's monitor; and the helper's showing and hiding
// of only the hosts marked as made by its renderer.
#include "platform/desktop_host.h"
#include "platform/diag.h"
#include "platform/process.h"
#include "platform/winmsg.h"

#include "PumpUntil.h"
#include "XProbe.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
class DesktopHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Probe.IsOpen());
        m_pOther = XOpenDisplay(nullptr);
        ASSERT_NE(m_pOther, nullptr);
        SetPlatformLogSink([this](const std::string& line) { m_Log += line + "\n"; });
        m_ErrorsBefore = GetWindowSystemErrorCount();
    }
    void TearDown() override
    {
        // Our own host stays for the life of the process: the next test starts without one.
        if (HWND host = FindWindowW(u"Mirel Pond Desktop", nullptr))
            DestroyWindow(host);
        SetPlatformLogSink({});
        XCloseDisplay(m_pOther);
        EXPECT_EQ(GetWindowSystemErrorCount(), m_ErrorsBefore);
    }

    // Another program's window of the class, mapped.
    Window MakeWindow(Window parent, const char* pClass)
    {
        const Window window = XCreateSimpleWindow(m_pOther, parent ? parent : DefaultRootWindow(m_pOther), 0, 0,
            1280, 720, 0, 0, 0);
        XClassHint hint;
        std::string name = pClass;
        hint.res_name = name.data();
        hint.res_class = name.data();
        XSetClassHint(m_pOther, window, &hint);
        XMapWindow(m_pOther, window);
        return window;
    }

    std::vector<unsigned long> Longs(Window window, const char* pName, Atom type)
    {
        std::vector<unsigned long> values;
        Atom actual = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* pData = nullptr;
        if (XGetWindowProperty(m_pOther, window, XInternAtom(m_pOther, pName, False), 0, 64, False, type, &actual,
                &format, &items, &after, &pData)
                == Success
            && pData) {
            values.assign(reinterpret_cast<unsigned long*>(pData), reinterpret_cast<unsigned long*>(pData) + items);
            XFree(pData);
        }
        return values;
    }

    Atom AtomOf(const char* pName) { return XInternAtom(m_pOther, pName, False); }

    CXProbe m_Probe;
    Display* m_pOther = nullptr;
    std::string m_Log;
    unsigned m_ErrorsBefore = 0;
};
} // namespace

TEST_F(DesktopHostTest, TopmostIconViewHolderWinsAndViewsOfOtherShapesAreSkipped)
{
    // Bottom to top: two desktops with the icon view, then an icon view whose
    // parent is no view container, then a view container without icons.
    const Window lower = MakeWindow(0, "Progman");
    MakeWindow(MakeWindow(lower, "SHELLDLL_DefView"), "SysListView32");
    const Window upper = MakeWindow(0, "Progman");
    const Window upperView = MakeWindow(upper, "SHELLDLL_DefView");
    MakeWindow(upperView, "SysListView32");
    MakeWindow(MakeWindow(MakeWindow(0, "Progman"), "Some View"), "SysListView32");
    MakeWindow(MakeWindow(0, "Progman"), "SHELLDLL_DefView");
    XSync(m_pOther, False);

    HWND host = GetDesktopHost(RECT{0, 0, 640, 480});
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(GetNativeWindowId(host), upper);
    HWND view = FindWindowExW(host, nullptr, u"SHELLDLL_DefView", nullptr);
    EXPECT_EQ(GetNativeWindowId(view), upperView);
    EXPECT_TRUE(m_Probe.FindTopLevel("Mirel Pond Desktop").empty()) << "no host of ours beside a desktop's";

    // The helper's requests never reach a desktop that is not ours.
    EXPECT_FALSE(ShowDesktopHostOf(GetCurrentProcessId(), false));
    EXPECT_TRUE(m_Probe.IsOnScreen(upper));
}

TEST_F(DesktopHostTest, OwnHostIsAMarkedScreenSizedDesktopShapedToTheMonitor)
{
    // A file manager's desktop window, not ours, is there already.
    const Window fileManager = MakeWindow(0, "Other Desktop");
    const Atom desktopType = AtomOf("_NET_WM_WINDOW_TYPE_DESKTOP");
    XChangeProperty(m_pOther, fileManager, AtomOf("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&desktopType), 1);
    XSync(m_pOther, False);

    HWND host = GetDesktopHost(RECT{640, 0, 1280, 480});
    ASSERT_NE(host, nullptr);
    const unsigned long hostId = GetNativeWindowId(host);
    ASSERT_EQ(m_Probe.FindTopLevel("Mirel Pond Desktop"), std::vector<unsigned long>{hostId});
    ASSERT_TRUE(PumpUntil([&] { return m_Probe.IsOnScreen(hostId); }));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(m_Probe.GetGeometry(hostId, x, y, width, height));
    EXPECT_EQ((std::array<int, 4>{x, y, width, height}), (std::array<int, 4>{0, 0, 1280, 720}));

    EXPECT_EQ(Longs(hostId, "_NET_WM_WINDOW_TYPE", XA_ATOM), std::vector<unsigned long>{desktopType});
    std::vector<unsigned long> states = Longs(hostId, "_NET_WM_STATE", XA_ATOM);
    std::vector<unsigned long> expected = {AtomOf("_NET_WM_STATE_BELOW"), AtomOf("_NET_WM_STATE_STICKY"),
        AtomOf("_NET_WM_STATE_SKIP_TASKBAR"), AtomOf("_NET_WM_STATE_SKIP_PAGER")};
    std::sort(states.begin(), states.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(states, expected);
    EXPECT_EQ(Longs(hostId, kDesktopHostProperty, XA_CARDINAL),
        std::vector<unsigned long>{static_cast<unsigned long>(GetCurrentProcessId())});

    // Only the monitor's part of the screen is there.
    int count = 0;
    int ordering = 0;
    XRectangle* pRectangles = XShapeGetRectangles(m_pOther, hostId, ShapeBounding, &count, &ordering);
    ASSERT_EQ(count, 1);
    EXPECT_EQ((std::array<int, 4>{pRectangles[0].x, pRectangles[0].y, pRectangles[0].width, pRectangles[0].height}),
        (std::array<int, 4>{640, 0, 640, 480}));
    XFree(pRectangles);

    // One view container as large as the host, found as on a desktop that has one.
    HWND view = FindWindowExW(host, nullptr, u"SHELLDLL_DefView", nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(FindWindowExW(host, view, nullptr, nullptr), nullptr);
    ASSERT_TRUE(m_Probe.GetGeometry(GetNativeWindowId(view), x, y, width, height));
    EXPECT_EQ((std::array<int, 4>{x, y, width, height}), (std::array<int, 4>{0, 0, 1280, 720}));
    EXPECT_TRUE(m_Probe.IsOnScreen(GetNativeWindowId(view)));
    // The host lies below every other window, the earlier one included.
    Window root, parent;
    Window* pChildren = nullptr;
    unsigned childCount = 0;
    ASSERT_TRUE(XQueryTree(m_pOther, DefaultRootWindow(m_pOther), &root, &parent, &pChildren, &childCount));
    ASSERT_GT(childCount, 0u);
    EXPECT_EQ(pChildren[0], hostId);
    XFree(pChildren);

    // A window manager's close request leaves it in place. A registered
    // message sent after it arrives after it: once that one is in, the close
    // request has been handled.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = hostId;
    close.xclient.message_type = AtomOf("WM_PROTOCOLS");
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(AtomOf("WM_DELETE_WINDOW"));
    XSendEvent(m_pOther, hostId, False, NoEventMask, &close);
    const UINT marker = RegisterWindowMessageW(u"DesktopHostTestMarker");
    ChangeWindowMessageFilter(marker, MSGFLT_ADD);
    XEvent after = close;
    after.xclient.message_type = AtomOf("DesktopHostTestMarker");
    after.xclient.data.l[0] = 0;
    XSendEvent(m_pOther, hostId, False, NoEventMask, &after);
    XSync(m_pOther, False);
    EXPECT_TRUE(PumpUntil([&] {
        MSG msg;
        bool bMarker = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            bMarker = bMarker || msg.message == marker;
            DispatchMessageW(&msg);
        }
        return bMarker;
    }));
    EXPECT_TRUE(IsWindow(host));
    EXPECT_TRUE(m_Probe.IsOnScreen(hostId));

    // The other desktop is named once.
    EXPECT_EQ(GetDesktopHost(RECT{640, 0, 1280, 480}), host);
    const std::string named = "Another desktop window (class \"Other Desktop\")";
    const size_t first = m_Log.find(named);
    EXPECT_NE(first, std::string::npos) << m_Log;
    EXPECT_EQ(m_Log.find(named, first + 1), std::string::npos);

    // The helper of another renderer finds nothing of ours; ours is hidden and shown.
    EXPECT_FALSE(ShowDesktopHostOf(GetCurrentProcessId() + 1, false));
    EXPECT_TRUE(m_Probe.IsOnScreen(hostId));
    EXPECT_TRUE(ShowDesktopHostOf(GetCurrentProcessId(), false));
    EXPECT_TRUE(PumpUntil([&] { return !m_Probe.IsOnScreen(hostId); }));
    EXPECT_TRUE(m_Probe.IsOnScreen(fileManager));
    EXPECT_TRUE(ShowDesktopHostOf(GetCurrentProcessId(), true));
    EXPECT_TRUE(PumpUntil([&] { return m_Probe.IsOnScreen(hostId); }));
}
