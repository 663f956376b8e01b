// Monitors (probed on the test display and faked), the screen size and the
// "screensaver running" mark that other programs can see.
#include "platform/display.h"
#include "platform/sysinfo.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace
{
std::array<int, 4> RectOf(const CMonitorInfo& monitor)
{
    return {monitor.m_Left, monitor.m_Top, monitor.m_Right, monitor.m_Bottom};
}
} // namespace

TEST(DisplayTest, FakeMonitorListKeepsPositionsAndSkipsBadEntries)
{
    const auto monitors = ParseMonitorList("1920x1080+0+0,junk,1280x1024+1920+0,800x600-800+100,0x5+0+0,1024x768");
    ASSERT_EQ(monitors.size(), 3u);
    EXPECT_EQ(RectOf(monitors[0]), (std::array<int, 4>{0, 0, 1920, 1080}));
    EXPECT_TRUE(monitors[0].m_bPrimary);
    EXPECT_EQ(RectOf(monitors[1]), (std::array<int, 4>{1920, 0, 3200, 1024}));
    EXPECT_FALSE(monitors[1].m_bPrimary);
    EXPECT_EQ(RectOf(monitors[2]), (std::array<int, 4>{-800, 100, 0, 700}));
}

TEST(DisplayTest, ProbeFindsTheTestScreenAndTheFakeReplacesIt)
{
    unsetenv("MIREL_FAKE_MONITORS");
    auto monitors = GetMonitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(RectOf(monitors[0]), (std::array<int, 4>{0, 0, 1280, 720}));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 720);

    setenv("MIREL_FAKE_MONITORS", "1024x768+100+50,640x480+1124+0", 1);
    monitors = GetMonitors();
    unsetenv("MIREL_FAKE_MONITORS");
    ASSERT_EQ(monitors.size(), 2u);
    // The primary keeps its real position.
    EXPECT_EQ(RectOf(monitors[0]), (std::array<int, 4>{100, 50, 1124, 818}));
}

TEST(DisplayTest, ScreensaverRunningMarkIsSeenUntilGivenUp)
{
    bool running = true;
    ASSERT_TRUE(IsScreensaverRunning(&running));
    EXPECT_FALSE(running);
    ASSERT_TRUE(SetScreensaverRunning(true));
    ASSERT_TRUE(IsScreensaverRunning(&running));
    EXPECT_TRUE(running);
    SetScreensaverRunning(false);
    ASSERT_TRUE(IsScreensaverRunning(&running));
    EXPECT_FALSE(running);

    double idle = -1;
    ASSERT_TRUE(GetIdleSeconds(&idle));
    EXPECT_GE(idle, 0.0);
}

TEST(DisplayTest, SoftwareRendererCountsAsNoVideoMemory)
{
    // Mesa's llvmpipe on the test display reports the machine's memory as its
    // own; it has none, and every later reading gives the first one's answer.
    EXPECT_EQ(GetVideoMemoryBytes(), 0u);
    EXPECT_EQ(GetVideoMemoryBytes(), 0u);
    // The pond sizes its views by it.
    EXPECT_TRUE(IsSoftwareRenderer());
}

TEST(DisplayTest, UsableHeightLeavesOutThePanels)
{
    unsetenv("MIREL_FAKE_MONITORS");
    Display* pDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(pDisplay, nullptr);
    // A window manager with a 30-pixel panel at the bottom.
    const long workArea[4] = {0, 0, 1280, 690};
    const Atom property = XInternAtom(pDisplay, "_NET_WORKAREA", False);
    XChangeProperty(pDisplay, DefaultRootWindow(pDisplay), property, XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(workArea), 4);
    XSync(pDisplay, False);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 690);
    XDeleteProperty(pDisplay, DefaultRootWindow(pDisplay), property);
    XCloseDisplay(pDisplay);
}

TEST(DisplayTest, CompositingManagerComingAndGoingIsPostedToTheWindow)
{
    HWND window = CreateWindowExW(0, u"Direct3D Window", u"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WatchCompositionChanges(window));
    // The changes seen so far, read until the condition holds (a limit only
    // for a change that never comes).
    int changes = 0;
    auto readUntil = [&](const std::function<bool(const MSG&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_DWMCOMPOSITIONCHANGED && msg.hwnd == window)
                    ++changes;
                if (done(msg))
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    auto waitForChanges = [&](int count) {
        if (changes < count)
            readUntil([&](const MSG&) { return changes >= count; });
        return changes;
    };

    // A manager takes the selection, gives it up, and another one's owner goes away.
    Display* pManager = XOpenDisplay(nullptr);
    ASSERT_NE(pManager, nullptr);
    const Atom selection = XInternAtom(pManager, "_NET_WM_CM_S0", False);
    const Window owner = XCreateSimpleWindow(pManager, DefaultRootWindow(pManager), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(pManager, selection, owner, CurrentTime);
    XSync(pManager, False);
    EXPECT_TRUE(IsCompositionEnabled());
    EXPECT_EQ(waitForChanges(1), 1);
    XSetSelectionOwner(pManager, selection, None, CurrentTime);
    XSync(pManager, False);
    EXPECT_FALSE(IsCompositionEnabled());
    EXPECT_EQ(waitForChanges(2), 2);
    XSetSelectionOwner(pManager, selection, owner, CurrentTime);
    XSync(pManager, False);
    EXPECT_EQ(waitForChanges(3), 3);
    XCloseDisplay(pManager);
    EXPECT_EQ(waitForChanges(4), 4);
    EXPECT_FALSE(IsCompositionEnabled());
    // Nothing more comes once the watch has ended: a message of our own posted
    // after the change comes after anything the change brought.
    EXPECT_TRUE(WatchCompositionChanges(nullptr));
    pManager = XOpenDisplay(nullptr);
    XSetSelectionOwner(pManager, selection, XCreateSimpleWindow(pManager, DefaultRootWindow(pManager), 0, 0, 1, 1, 0, 0, 0), CurrentTime);
    XSync(pManager, False);
    ASSERT_TRUE(PostMessageW(window, WM_USER + 7, 0, 0));
    readUntil([&](const MSG& msg) { return msg.message == WM_USER + 7 && msg.hwnd == window; });
    EXPECT_EQ(changes, 4);
    XCloseDisplay(pManager);
    DestroyWindow(window);
}
