// The wallpaper's window on the test display: where it goes (a desktop's icon
// view, else our own desktop host), its helper program (a stand-in that
// records what reaches it, or the real one) and the messages between them.
#include "D3DApplication.h"
#include "OgreLogListener.h"
#include "SystemProbes.h"

#include "ProgramRun.h"
#include "TestEnvironment.h"
#include "XProbe.h"

#include "platform/process.h"
#include "platform/winmsg.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The framework alone, in wallpaper mode: no scene, no settings.
class CWallpaperApp : public CD3DApplication
{
public:
    CWallpaperApp() { m_bWallpaper = true; }

    using CD3DApplication::m_bCompositionHosted;
    using CD3DApplication::m_hHelperWindow;
    using CD3DApplication::m_uBeginLabelEditMessage;
    using CD3DApplication::m_uExitWallpaperMessage;
    using CD3DApplication::m_uSetZOrderMessage;
    using CD3DApplication::m_uStartWallpaperMessage;
    using CD3DApplication::m_uStopWallpaperMessage;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Dispatches what has come for our windows, for a while.
void DispatchFor(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class WallpaperHostTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        ASSERT_TRUE(m_Probe.IsOpen());
        OgreLogListener::Install(TempPath("test.log"));
        CSystemProbes& probes = SystemProbes();
        probes.m_GetMonitors = [] { return ParseMonitorList("640x480+0+0,640x480+640+0"); };
        probes.m_IsCompositionEnabled = [] { return true; };
        // The helper the renderer starts is the one the test names, with the
        // renderer's own arguments after the test's.
        probes.m_SpawnProcess = [this](const std::vector<std::string>& arguments) {
            if (m_Helper.empty())
                return -1;
            std::vector<std::string> helper = m_Helper;
            helper.insert(helper.end(), arguments.begin() + 1, arguments.end());
            m_HelperId = SpawnProcess(helper);
            return m_HelperId;
        };
    }

    void TearDown() override
    {
        for (const int id : {m_HelperId, m_OtherId}) {
            if (id > 0 && WaitForProcess(id, 0) == -1) {
                TerminateProcess(id, true);
                WaitForProcess(id, 5000);
            }
        }
        // Our own desktop host stays for the life of the process: the next test starts without one.
        if (HWND host = FindWindowW(u"Mirel Pond Desktop", nullptr))
            DestroyWindow(host);
        ResetSystemProbes();
        OgreLogListener::Uninstall();
        CTempDirTest::TearDown();
    }

    void UseFakeHelper(std::vector<std::string> options = {})
    {
        m_Helper = {MIREL_TEST_FAKE_HELPER, TempPath("helper.txt")};
        m_Helper.insert(m_Helper.end(), options.begin(), options.end());
    }

    std::string HelperRecord() const { return ReadText(TempPath("helper.txt")); }

    static std::string LogText() { return OgreLogListener::GetInstance()->GetText(); }

    // The X window holding the native window.
    unsigned long ParentOf(HWND window) const { return m_Probe.GetParent(GetNativeWindowId(window)); }

    CXProbe m_Probe;
    std::vector<std::string> m_Helper;
    int m_HelperId = -1;
    int m_OtherId = -1;
};
} // namespace

TEST_F(WallpaperHostTest, WallpaperGoesIntoTheFirstOfTwoDesktopIconViews)
{
    m_OtherId = StartProgramWithConsole(MIREL_TEST_FAKE_DESKTOP, {"2"}, TempPath("desktop.txt"));
    ASSERT_GT(m_OtherId, 0);
    ASSERT_TRUE(WaitUntil([&] { return Lines(ReadText(TempPath("desktop.txt"))).size() == 2; }, 10000));
    // Each line: the top window, the view container and the icon view; the
    // second tree lies above the first.
    unsigned long firstView = 0;
    unsigned long secondView = 0;
    const std::vector<std::string> trees = Lines(ReadText(TempPath("desktop.txt")));
    std::sscanf(trees[0].c_str(), "%*x %lx", &firstView);
    std::sscanf(trees[1].c_str(), "%*x %lx", &secondView);
    UseFakeHelper();

    CWallpaperApp app;
    ASSERT_EQ(app.Create(nullptr), 0);
    EXPECT_EQ(ParentOf(app.GetMainWindow()), secondView);
    EXPECT_NE(ParentOf(app.GetMainWindow()), firstView);
    EXPECT_TRUE(m_Probe.FindTopLevel("Mirel Pond Desktop").empty());
    EXPECT_TRUE(app.m_bCompositionHosted);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(m_Probe.GetGeometry(GetNativeWindowId(app.GetMainWindow()), x, y, width, height));
    EXPECT_EQ((std::array<int, 4>{x, y, width, height}), (std::array<int, 4>{0, 0, 640, 480}));
    app.DestroyMainWindow();
}

TEST_F(WallpaperHostTest, WithoutADesktopIconViewOurOwnHostHoldsTheWallpaper)
{
    UseFakeHelper();
    CWallpaperApp app;
    ASSERT_EQ(app.Create(nullptr), 0);
    const std::vector<unsigned long> hosts = m_Probe.FindTopLevel("Mirel Pond Desktop");
    ASSERT_EQ(hosts.size(), 1u);
    const unsigned long view = ParentOf(app.GetMainWindow());
    EXPECT_EQ(m_Probe.GetClass(view), "SHELLDLL_DefView");
    EXPECT_EQ(m_Probe.GetParent(view), hosts[0]);
    EXPECT_TRUE(WaitUntil([&] {
        PumpWindowEvents();
        return m_Probe.IsOnScreen(GetNativeWindowId(app.GetMainWindow()));
    }, 10000));
    // The host covers the wallpaper's monitor only.
    Display* pDisplay = XOpenDisplay(nullptr);
    int count = 0;
    int ordering = 0;
    XRectangle* pRectangles = XShapeGetRectangles(pDisplay, hosts[0], ShapeBounding, &count, &ordering);
    ASSERT_EQ(count, 1);
    EXPECT_EQ((std::array<int, 4>{pRectangles[0].x, pRectangles[0].y, pRectangles[0].width, pRectangles[0].height}),
        (std::array<int, 4>{0, 0, 640, 480}));
    XFree(pRectangles);
    XCloseDisplay(pDisplay);
    app.DestroyMainWindow();
}

TEST_F(WallpaperHostTest, StopStartAndExitReachTheHelperInOrderAndItsOwnMessagesChangeNothing)
{
    UseFakeHelper({"--send"});
    CWallpaperApp app;
    ASSERT_EQ(app.Create(nullptr), 0);
    ASSERT_NE(app.m_hHelperWindow, nullptr);
    HWND window = app.GetMainWindow();
    const unsigned long parent = ParentOf(window);
    ASSERT_TRUE(WaitUntil([&] { return HelperRecord().find("sent\n") != std::string::npos; }, 10000));
    // The helper's z-order and label-edit messages come and go without effect.
    DispatchFor(300);
    EXPECT_EQ(ParentOf(window), parent);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(app.IsActive());
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(m_Probe.GetGeometry(GetNativeWindowId(window), x, y, width, height));
    EXPECT_EQ((std::array<int, 4>{x, y, width, height}), (std::array<int, 4>{0, 0, 640, 480}));
    EXPECT_EQ(SendMessageW(window, app.m_uBeginLabelEditMessage, 0, 0), 0);

    // As the tray's Stop and Start and the end of the run send them.
    for (const UINT message : {app.m_uStopWallpaperMessage, app.m_uStartWallpaperMessage, app.m_uExitWallpaperMessage})
        EXPECT_TRUE(PostMessageW(app.m_hHelperWindow, message, 0, 0));
    EXPECT_EQ(WaitForProcess(m_HelperId, 10000), 0);
    EXPECT_EQ(HelperRecord(),
        "started\nsent\nQuillbrookStopWallpaper\nQuillbrookStartWallpaper\nQuillbrookExitWallpaper\n");
    app.DestroyMainWindow();
}

TEST_F(WallpaperHostTest, HelperOfTheRendererThatHandedOverIsNotTakenForOurs)
{
    // The helper of a renderer that has just ended is still there.
    m_OtherId = SpawnProcess({MIREL_TEST_FAKE_HELPER, TempPath("other.txt"), "1"});
    ASSERT_GT(m_OtherId, 0);
    ASSERT_TRUE(WaitUntil([&] { return !m_Probe.FindTopLevel("LvCopyClass").empty(); }, 10000));
    UseFakeHelper();
    CWallpaperApp app;
    ASSERT_EQ(app.Create(nullptr), 0);
    ASSERT_TRUE(app.m_bCompositionHosted);
    PostMessageW(app.m_hHelperWindow, app.m_uStopWallpaperMessage, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return HelperRecord() == "started\nQuillbrookStopWallpaper\n"; }, 10000))
        << HelperRecord();
    EXPECT_EQ(ReadText(TempPath("other.txt")), "started\n");
    app.DestroyMainWindow();
}

TEST_F(WallpaperHostTest, WithoutTheHelperProgramItIsLoggedAndNoHelperIsUsed)
{
    // Another program's helper window is on the display, but ours is not
    // beside the program.
    SystemProbes().m_SpawnProcess = [](const std::vector<std::string>& arguments) { return SpawnProcess(arguments); };
    m_OtherId = SpawnProcess({MIREL_TEST_FAKE_HELPER, TempPath("other.txt"), std::to_string(GetCurrentProcessId())});
    ASSERT_GT(m_OtherId, 0);
    ASSERT_TRUE(WaitUntil([&] { return !m_Probe.FindTopLevel("LvCopyClass").empty(); }, 10000));
    CWallpaperApp app;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(app.Create(nullptr), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "no wait for a window";
    EXPECT_NE(LogText().find("FAILED to start layered wallpaper!"), std::string::npos);
    EXPECT_FALSE(app.m_bCompositionHosted);
    EXPECT_EQ(app.m_hHelperWindow, nullptr);
    EXPECT_TRUE(app.IsActive());
    DispatchFor(200);
    EXPECT_EQ(ReadText(TempPath("other.txt")), "started\n");
    app.DestroyMainWindow();
}

TEST_F(WallpaperHostTest, HelperThatNeverShowsItsWindowCostsTenSecondsThenTheWallpaperRuns)
{
    UseFakeHelper({"--no-window"});
    CWallpaperApp app;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(app.Create(nullptr), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("SecondsLostToAHelperWithoutWindow", std::to_string(seconds));
    std::printf("Seconds lost to a helper that never shows its window: %.3f\n", seconds);
    EXPECT_GE(seconds, 10.0);
    EXPECT_LT(seconds, 20.0);
    EXPECT_NE(LogText().find("The wallpaper helper showed no window within 10000 ms"), std::string::npos);
    EXPECT_FALSE(app.m_bCompositionHosted);
    EXPECT_EQ(app.m_hHelperWindow, nullptr);
    EXPECT_TRUE(app.IsActive());
    EXPECT_TRUE(IsWindowVisible(app.GetMainWindow()));
    app.DestroyMainWindow();
}

TEST_F(WallpaperHostTest, RealHelperHidesAndShowsOurHostAndEndsOnExit)
{
    m_Helper = {MIREL_TEST_HELPER};
    CWallpaperApp app;
    ASSERT_EQ(app.Create(nullptr), 0);
    ASSERT_NE(app.m_hHelperWindow, nullptr);
    const std::vector<unsigned long> hosts = m_Probe.FindTopLevel("Mirel Pond Desktop");
    ASSERT_EQ(hosts.size(), 1u);
    // Its window is never shown.
    EXPECT_FALSE(m_Probe.IsOnScreen(GetNativeWindowId(app.m_hHelperWindow)));
    ASSERT_TRUE(WaitUntil([&] { return m_Probe.IsOnScreen(hosts[0]); }, 10000));

    PostMessageW(app.m_hHelperWindow, app.m_uStopWallpaperMessage, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !m_Probe.IsOnScreen(hosts[0]); }, 10000));
    PostMessageW(app.m_hHelperWindow, app.m_uStartWallpaperMessage, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return m_Probe.IsOnScreen(hosts[0]); }, 10000));
    EXPECT_EQ(WaitForProcess(m_HelperId, 0), -1);
    PostMessageW(app.m_hHelperWindow, app.m_uExitWallpaperMessage, 0, 0);
    EXPECT_EQ(WaitForProcess(m_HelperId, 10000), 0);
    EXPECT_FALSE(IsWindow(app.m_hHelperWindow));
    app.DestroyMainWindow();
}

// Another client may send our windows messages whose type names no atom, as
// often as it likes: each one fails our look-up of the name. The wallpaper's log
// holds the first few of those errors and a count; its helper, which has no log,
// writes nothing to the terminal.
TEST_F(WallpaperHostTest, MessagesNamingNoAtomAddAFewLogLinesAndNothingOnTheTerminal)
{
    SystemProbes().m_SpawnProcess = [this](const std::vector<std::string>& arguments) {
        m_HelperId = StartProgramWithConsole(MIREL_TEST_HELPER,
            std::vector<std::string>(arguments.begin() + 1, arguments.end()), TempPath("helper-console.txt"));
        return m_HelperId;
    };
    CWallpaperApp app;
    ASSERT_EQ(app.Create(nullptr), 0);
    ASSERT_NE(app.m_hHelperWindow, nullptr);
    const std::vector<unsigned long> helpers = m_Probe.FindTopLevel("LvCopyClass");
    ASSERT_EQ(helpers.size(), 1u);

    constexpr unsigned kMessages = 10000;
    const unsigned before = GetWindowSystemErrorCount();
    Display* pDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(pDisplay, nullptr);
    // Far past the atoms any server hands out.
    constexpr Atom kNoAtom = 0x1FFFFFF0;
    for (const unsigned long target : {GetNativeWindowId(app.GetMainWindow()), helpers.front()}) {
        for (unsigned i = 0; i < kMessages; ++i) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = target;
            event.xclient.message_type = kNoAtom;
            event.xclient.format = 32;
            XSendEvent(pDisplay, target, False, NoEventMask, &event);
        }
    }
    XSync(pDisplay, False);
    XCloseDisplay(pDisplay);

    EXPECT_TRUE(WaitUntil([&] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        return GetWindowSystemErrorCount() - before >= kMessages;
    }, 120000)) << GetWindowSystemErrorCount() - before << " of " << kMessages << " errors";
    std::size_t errorLines = 0;
    for (const std::string& line : Lines(LogText()))
        errorLines += line.find("X error: ") != std::string::npos;
    EXPECT_GE(errorLines, 1u);
    EXPECT_LE(errorLines, 8u) << LogText().substr(0, 2000);
    EXPECT_NE(LogText().find(" times so far"), std::string::npos);

    // The helper takes its messages in order: by its exit it has met them all.
    PostMessageW(app.m_hHelperWindow, app.m_uExitWallpaperMessage, 0, 0);
    EXPECT_EQ(WaitForProcess(m_HelperId, 120000), 0);
    const std::string console = ReadText(TempPath("helper-console.txt"));
    EXPECT_TRUE(console.empty()) << console.size() << " bytes, from: " << console.substr(0, 300);
    app.DestroyMainWindow();
}

TEST_F(WallpaperHostTest, HelperWithoutItsRendererAsParentEndsAtOnceWithoutAWindow)
{
    const struct
    {
        std::vector<std::string> m_Arguments;
        int m_Code;
    } cases[] = {
        {{}, 2},
        // Its parent is this test, not that process: the renderer it names is gone.
        {{std::to_string(GetCurrentProcessId() + 100000)}, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {MIREL_TEST_HELPER};
        arguments.insert(arguments.end(), c.m_Arguments.begin(), c.m_Arguments.end());
        const int id = SpawnProcess(arguments);
        ASSERT_GT(id, 0);
        EXPECT_EQ(WaitForProcess(id, 10000), c.m_Code) << c.m_Arguments.size();
        EXPECT_TRUE(m_Probe.FindTopLevel("LvCopyClass").empty());
    }
}
