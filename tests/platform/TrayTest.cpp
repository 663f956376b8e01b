// The tray icon on real hosts: a stand-in notifier watcher and notification
// service on a private session bus started here (never the user's), the menu
// popped by GTK on the test display, the host's own menu over dbusmenu.
#include "platform/tray.h"

#include "platform/diag.h"
#include "platform/icon.h"
#include "platform/ui.h"

#include "ProgramRun.h"
#include "TestEnvironment.h"
#include "XProbe.h"

#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <sys/wait.h>

namespace
{
constexpr UINT kCallback = WM_USER + 1000;

std::vector<STrayMenuItem> Menu()
{
    const auto item = [](UINT id, const char16_t* pText, bool grey, bool checkBox, bool checked) {
        STrayMenuItem entry;
        entry.m_Id = id;
        entry.m_Text = pText;
        entry.m_bGrey = grey;
        entry.m_bCheckBox = checkBox;
        entry.m_bChecked = checked;
        return entry;
    };
    return {item(1002, u"Start", true, false, false), item(1003, u"Stop", false, false, false), STrayMenuItem(),
        item(1009, u"Enable music", false, true, true), item(1006, u"Start with my session", false, true, false),
        STrayMenuItem(), item(1001, u"Exit", false, false, false)};
}

// Waits for a message to the window, reading window events meanwhile.
bool WaitForWindowMessage(HWND window, UINT message, MSG* pMsg, int limitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        while (PeekMessageW(pMsg, window, 0, 0, PM_REMOVE)) {
            if (pMsg->message == message)
                return true;
        }
        WaitForMessage(20);
    }
    return false;
}

// The GTK menu, with its place and size; 0 while there is none.
Window FindMenuWindow(const CXProbe& probe, int* pX, int* pY, int* pWidth, int* pHeight)
{
    const std::vector<unsigned long> popups = probe.FindPopups();
    if (popups.empty() || !probe.GetGeometry(popups[0], *pX, *pY, *pWidth, *pHeight))
        return 0;
    return popups[0];
}

void SaveShot(Display* pDisplay, const std::string& name, int x, int y, int width, int height)
{
    XImage* pImage = XGetImage(pDisplay, DefaultRootWindow(pDisplay), x, y, width, height, AllPlanes, ZPixmap);
    if (!pImage)
        return;
    Content::CImage image(width, height);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(pImage, column, row);
            image.Set(column, row, {((pixel >> 16) & 0xFF) / 255.0f, ((pixel >> 8) & 0xFF) / 255.0f,
                                       (pixel & 0xFF) / 255.0f, 1.0f});
        }
    }
    XDestroyImage(pImage);
    const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/TrayTest";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + name + ".png", std::ios::binary) << Content::EncodePng(image, true);
}

// The screen's colours in the rectangle: how many there are, the commonest
// one and how many pixels it covers.
struct SColours
{
    size_t m_Count = 0;
    unsigned long m_Commonest = 0;
    size_t m_CommonestPixels = 0;
};

SColours CountColours(Display* pDisplay, int x, int y, int width, int height)
{
    SColours colours;
    XImage* pImage = XGetImage(pDisplay, DefaultRootWindow(pDisplay), x, y, width, height, AllPlanes, ZPixmap);
    if (!pImage)
        return colours;
    std::map<unsigned long, size_t> counts;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(pImage, column, row);
            if (++counts[pixel] > colours.m_CommonestPixels) {
                colours.m_CommonestPixels = counts[pixel];
                colours.m_Commonest = pixel;
            }
        }
    XDestroyImage(pImage);
    colours.m_Count = counts.size();
    return colours;
}

// The empty screen's colour, where no window of these tests lies.
unsigned long EmptyScreen(Display* pDisplay)
{
    return CountColours(pDisplay, 0, 700, 1, 1).m_Commonest;
}

// GTK has painted the menu there: its own background, not the empty
// screen's, fills much of it, with the items' texts over it. (GTK takes its
// grab before it paints.)
bool IsMenuPainted(Display* pDisplay, int x, int y, int width, int height)
{
    const SColours colours = CountColours(pDisplay, x, y, width, height);
    return colours.m_Count >= 8 && colours.m_CommonestPixels * 3 >= static_cast<size_t>(width) * height
        && colours.m_Commonest != EmptyScreen(pDisplay);
}

// The tray icon is drawn there: the pond's colours over the tray's one.
bool IsIconPainted(Display* pDisplay, int x, int y)
{
    return CountColours(pDisplay, x, y, 24, 24).m_Count >= 4;
}

// 0xRRGGBB... as the screen shows it at one place.
unsigned long PixelAt(Display* pDisplay, int x, int y)
{
    XImage* pImage = XGetImage(pDisplay, DefaultRootWindow(pDisplay), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!pImage)
        return 0;
    const unsigned long pixel = XGetPixel(pImage, 0, 0);
    XDestroyImage(pImage);
    return pixel;
}

void PressKey(Display* pDisplay, KeySym key)
{
    const KeyCode code = XKeysymToKeycode(pDisplay, key);
    XTestFakeKeyEvent(pDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(pDisplay, code, False, CurrentTime);
    XFlush(pDisplay);
}

// GTK starts once in a process and ShutdownUi ends it for good, as it does the
// process's session bus connection: a test that puts up the icon runs in a
// process of its own.
class TrayTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        InitWindowSystem();
        m_BusPid = StartSessionBus();
        ASSERT_GT(m_BusPid, 0) << "dbus-daemon did not start";
        m_pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(m_pDisplay, nullptr);
        m_Window = CreateWindowExW(0, u"TrayTestWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
    }
    void TearDown() override
    {
        StopHost();
        ShutdownUi();
        if (m_Window)
            DestroyWindow(m_Window);
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
        StopSessionBus(m_BusPid);
        CTempDirTest::TearDown();
    }

    void StartHost()
    {
        ++m_HostRuns;
        m_HostConsole = TempPath("host" + std::to_string(m_HostRuns) + ".txt");
        m_HostCommands = TempPath("host-commands" + std::to_string(m_HostRuns) + ".txt");
        std::ofstream(m_HostCommands).flush();
        m_HostPid = StartProgramWithConsole(
            MIREL_TEST_TRAY_HOST, {"--watcher", "--notifications", m_HostCommands}, m_HostConsole);
        ASSERT_GT(m_HostPid, 0);
        ASSERT_TRUE(HostSaid("ready"));
    }
    void StopHost()
    {
        if (m_HostPid <= 0)
            return;
        kill(m_HostPid, SIGTERM);
        waitpid(m_HostPid, nullptr, 0);
        m_HostPid = -1;
    }
    bool HostSaid(const std::string& text, int limitMs = 10000)
    {
        return WaitUntil([&] { return ReadText(m_HostConsole).find(text) != std::string::npos; }, limitMs);
    }
    // The wallpaper's icon as the window asks for it.
    NOTIFYICONDATAW Icon() const
    {
        NOTIFYICONDATAW icon;
        icon.hWnd = m_Window;
        icon.uID = 15;
        icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        icon.uCallbackMessage = kCallback;
        icon.uIconResource = 100;
        icon.szTip = u"Pond Wallpaper";
        return icon;
    }
    void TellHost(const std::string& command) { std::ofstream(m_HostCommands, std::ios::app) << command << '\n'; }

    int m_BusPid = -1;
    int m_HostPid = -1;
    int m_HostRuns = 0;
    std::string m_HostConsole;
    std::string m_HostCommands;
    Display* m_pDisplay = nullptr;
    CXProbe m_Probe;
    HWND m_Window = nullptr;
};
} // namespace

TEST_F(TrayTest, NotifierItemRegistersItsMenuAnswersAndABalloonIsANotice)
{
    if (!InAFreshProcess())
        return;
    StartHost();
    const NOTIFYICONDATAW icon = Icon();
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &icon));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &icon));
    SetTrayMenu(Menu());
    ASSERT_TRUE(HostSaid("registered org.kde.StatusNotifierItem-"));
    ASSERT_TRUE(HostSaid("item Id=mirel-pond Category=ApplicationStatus Title=Pond Wallpaper ToolTip=Pond Wallpaper "
                         "Icons=16x16,22x22,24x24,32x32,48x48 Menu=/MenuBar"))
        << ReadText(m_HostConsole);

    // The host's own menu: the same items and states.
    TellHost("layout");
    EXPECT_TRUE(HostSaid("layout 1002:Start:grey 1003:Stop - 1009:Enable music:checked 1006:Start with my "
                         "session:unchecked - 1001:Exit"))
        << ReadText(m_HostConsole);
    MSG msg{};
    TellHost("click 1002");
    TellHost("click 1003");
    ASSERT_TRUE(WaitForWindowMessage(m_Window, WM_COMMAND, &msg, 10000));
    // The grey Start sent nothing.
    EXPECT_EQ(msg.wParam, 1003u);
    EXPECT_EQ(msg.lParam, 0);

    // A host without a menu of its own asks for ours: GTK pops it at the pointer.
    XWarpPointer(m_pDisplay, None, DefaultRootWindow(m_pDisplay), 0, 0, 0, 0, 1200, 20);
    XFlush(m_pDisplay);
    const auto clicked = std::chrono::steady_clock::now();
    TellHost("contextmenu");
    ASSERT_TRUE(WaitForWindowMessage(m_Window, kCallback, &msg, 10000));
    EXPECT_EQ(msg.wParam, 15u);
    EXPECT_EQ(msg.lParam, WM_RBUTTONUP);
    TrackTrayMenu(m_Window, Menu());
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WaitUntil([&] { return FindMenuWindow(m_Probe, &x, &y, &width, &height) != 0; }, 10000));
    const double menuMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clicked).count();
    std::printf("[ figure ] right click to menu on screen: %.0f ms\n", menuMs);
    // Its right edge at the pointer.
    EXPECT_LE(x + width, 1201);
    EXPECT_GE(x + width, 1190);
    EXPECT_TRUE(WaitUntil([&] { return IsMenuPainted(m_pDisplay, x, y, width, height); }, 30000));
    SaveShot(m_pDisplay, "NotifierItemMenu", x, y, width, height);
    // The first item that takes a choice is Stop: Start is grey.
    PressKey(m_pDisplay, XK_Down);
    PressKey(m_pDisplay, XK_Return);
    ASSERT_TRUE(WaitForWindowMessage(m_Window, WM_COMMAND, &msg, 10000));
    EXPECT_EQ(msg.wParam, 1003u);
    // Dismissed: command 0.
    TrackTrayMenu(m_Window, Menu());
    ASSERT_TRUE(WaitUntil([&] { return FindMenuWindow(m_Probe, &x, &y, &width, &height) != 0; }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return IsMenuPainted(m_pDisplay, x, y, width, height); }, 30000));
    PressKey(m_pDisplay, XK_Escape);
    ASSERT_TRUE(WaitForWindowMessage(m_Window, WM_COMMAND, &msg, 10000));
    EXPECT_EQ(msg.wParam, 0u);

    // The balloon is a desktop notice with the title, the text and the time.
    NOTIFYICONDATAW balloon = icon;
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = NIIF_INFO;
    balloon.uTimeout = 3000;
    balloon.szInfoTitle = u"Pond Wallpaper";
    balloon.szInfo = u"Wallpaper has been stopped.";
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &balloon));
    EXPECT_TRUE(HostSaid("notify Pond Wallpaper|Wallpaper has been stopped.|3000")) << ReadText(m_HostConsole);

    // The host restarts: the item registers again and the window hears of it.
    const UINT taskbarCreated = RegisterWindowMessageW(u"TaskbarCreated");
    StopHost();
    StartHost();
    EXPECT_TRUE(HostSaid("registered org.kde.StatusNotifierItem-")) << ReadText(m_HostConsole);
    EXPECT_TRUE(WaitForWindowMessage(m_Window, taskbarCreated, &msg, 10000));

    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &icon));
}

TEST_F(TrayTest, SystemTrayEmbedsTheIconAndItsRightClickAsksForTheMenu)
{
    if (!InAFreshProcess())
        return;
    // No notifier watcher on the bus: the XEmbed system tray it is.
    const auto startTray = [this](const std::string& console) {
        const int pid = StartProgramWithConsole(MIREL_TEST_SYSTEM_TRAY, {}, console);
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(WaitUntil([&] { return ReadText(console).find("ready") != std::string::npos; }, 10000));
        return pid;
    };
    const std::string console = TempPath("tray.txt");
    int trayPid = startTray(console);
    const NOTIFYICONDATAW icon = Icon();
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &icon));
    ASSERT_TRUE(WaitUntil([&] { return ReadText(console).find("docked") != std::string::npos; }, 10000))
        << ReadText(console);
    int iconX = 0;
    ASSERT_EQ(std::sscanf(ReadText(console).substr(ReadText(console).rfind("docked")).c_str(), "docked %*s at %d", &iconX), 1);
    // Drawn in its place, so it is there for the click.
    EXPECT_TRUE(WaitUntil([&] { return IsIconPainted(m_pDisplay, iconX, 0); }, 30000));
    SaveShot(m_pDisplay, "SystemTrayIcon", iconX, 0, 24, 24);

    XTestFakeMotionEvent(m_pDisplay, -1, iconX + 12, 12, CurrentTime);
    XTestFakeButtonEvent(m_pDisplay, 3, True, CurrentTime);
    XTestFakeButtonEvent(m_pDisplay, 3, False, CurrentTime);
    XFlush(m_pDisplay);
    const auto clicked = std::chrono::steady_clock::now();
    MSG msg{};
    ASSERT_TRUE(WaitForWindowMessage(m_Window, kCallback, &msg, 10000)) << ReadText(console);
    EXPECT_EQ(msg.lParam, WM_RBUTTONUP);
    TrackTrayMenu(m_Window, Menu());
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WaitUntil([&] { return FindMenuWindow(m_Probe, &x, &y, &width, &height) != 0; }, 10000));
    std::printf("[ figure ] right click on the system tray icon to menu on screen: %.0f ms\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clicked).count());
    EXPECT_TRUE(WaitUntil([&] { return IsMenuPainted(m_pDisplay, x, y, width, height); }, 30000));
    SaveShot(m_pDisplay, "SystemTrayMenu", x, y, width, height);
    // A click on Stop, the second item (Adwaita's items are about 25 pixels high),
    // once the pointer over it has lit it up.
    const unsigned long unlit = PixelAt(m_pDisplay, x + 4, y + 41);
    XTestFakeMotionEvent(m_pDisplay, -1, x + width / 3, y + 41, CurrentTime);
    XFlush(m_pDisplay);
    EXPECT_TRUE(WaitUntil([&] { return PixelAt(m_pDisplay, x + 4, y + 41) != unlit; }, 30000));
    XTestFakeButtonEvent(m_pDisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_pDisplay, 1, False, CurrentTime);
    XFlush(m_pDisplay);
    ASSERT_TRUE(WaitForWindowMessage(m_Window, WM_COMMAND, &msg, 10000));
    EXPECT_EQ(msg.wParam, 1003u);

    // The tray comes back: the icon is embedded again and the window hears of it.
    const UINT taskbarCreated = RegisterWindowMessageW(u"TaskbarCreated");
    kill(trayPid, SIGTERM);
    waitpid(trayPid, nullptr, 0);
    const std::string console2 = TempPath("tray2.txt");
    trayPid = startTray(console2);
    EXPECT_TRUE(WaitUntil([&] { return ReadText(console2).find("docked") != std::string::npos; }, 10000));
    EXPECT_TRUE(WaitForWindowMessage(m_Window, taskbarCreated, &msg, 10000));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
    kill(trayPid, SIGTERM);
    waitpid(trayPid, nullptr, 0);
}

TEST_F(TrayTest, WindowCarriesTheIconInEverySize)
{
    ASSERT_TRUE(SetWindowIcon(m_Window, 100));
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* pData = nullptr;
    ASSERT_EQ(XGetWindowProperty(m_pDisplay, GetNativeWindowId(m_Window), XInternAtom(m_pDisplay, "_NET_WM_ICON", False),
                  0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after, &pData),
        Success);
    ASSERT_NE(pData, nullptr);
    const auto* pValues = reinterpret_cast<const long*>(pData);
    std::string sizes;
    for (unsigned long i = 0; i + 1 < count; i += 2 + pValues[i] * pValues[i + 1]) {
        sizes += std::to_string(pValues[i]) + "x" + std::to_string(pValues[i + 1]) + " ";
        // The middle of the pond is opaque water, its corner transparent.
        const long size = pValues[i];
        EXPECT_EQ((static_cast<unsigned long>(pValues[i + 2 + size / 2 * size + size / 2]) >> 24) & 0xFF, 0xFFu);
        EXPECT_EQ((static_cast<unsigned long>(pValues[i + 2]) >> 24) & 0xFF, 0u);
    }
    XFree(pData);
    EXPECT_EQ(sizes, "16x16 22x22 24x24 32x32 48x48 ");
    EXPECT_FALSE(SetWindowIcon(m_Window, 4711));
}

TEST_F(TrayTest, NoTrayHostAndNoNoticesAreLoggedOnce)
{
    if (!InAFreshProcess())
        return;
    std::mutex mutex;
    std::vector<std::string> lines;
    SetPlatformLogSink([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    });
    const auto count = [&](const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    const NOTIFYICONDATAW icon = Icon();
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &icon));
    NOTIFYICONDATAW balloon = icon;
    balloon.uFlags = NIF_INFO;
    balloon.szInfo = u"Wallpaper has been stopped.";
    balloon.uTimeout = 3000;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &balloon));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &balloon));
    EXPECT_TRUE(WaitUntil([&] { return count("there is no tray host") > 0; }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return count("no desktop notifications") > 0; }, 10000));
    // The icon stays, waiting for a host; the next balloon says nothing more.
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &balloon));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
    ShutdownUi();
    EXPECT_EQ(count("there is no tray host"), 1);
    EXPECT_EQ(count("no desktop notifications"), 1);
    SetPlatformLogSink(nullptr);
}

TEST_F(TrayTest, WindowSystemErrorsAreStillOursWhileTheTrayRuns)
{
    if (!InAFreshProcess())
        return;
    // GTK puts its own error handler in place for the whole process once the icon is there.
    const NOTIFYICONDATAW icon = Icon();
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &icon));
    // Another program's window, gone by the time a message is posted to it.
    const Window other = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 1, 1, 0, 0, 0);
    XClassHint hint{const_cast<char*>("other"), const_cast<char*>("TrayTestOther")};
    XSetClassHint(m_pDisplay, other, &hint);
    XSync(m_pDisplay, False);
    const HWND found = FindWindowW(u"TrayTestOther", nullptr);
    ASSERT_NE(found, nullptr);
    XDestroyWindow(m_pDisplay, other);
    XSync(m_pDisplay, False);
    const unsigned before = GetWindowSystemErrorCount();
    PostMessageW(found, RegisterWindowMessageW(u"TrayTestMessage"), 0, 0);
    EXPECT_TRUE(WaitUntil([&] {
        PumpWindowEvents();
        return GetWindowSystemErrorCount() > before;
    }, 5000));
}
