// The renderer's start-up rules, window procedure and power handling on the
// in-memory window system, with a scripted clock, monitors and power plan.
#include "CrashReport.h"
#include "D3DApplication.h"
#include "GoogleAnalytics.h"
#include "MirelPondWallpaperApplication.h"
#include "OgreLogListener.h"
#include "ScreensaverApp.h"
#include "ShellLog.h"
#include "SystemProbes.h"
#include "audio/SoundObject.h"

#include "RegistryDword.h"
#include "StandInMailClient.h"
#include "TestEnvironment.h"

#include "Engine/FrameTimer.h"
#include "Engine/TextureText.h"
#include "OnScreenMessages.h"
#include "platform/WindowBackend.h"
#include "platform/crash.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "audio/MusicBackend.h"
#include "platform/tray.h"
#include "shared/Autostart.h"
#include "shared/Node.h"
#include "shared/WinUtils.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <OgreException.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Scripted millisecond clock behind the tick-count and sleep probes. Tests add to it to let time
// pass, so waits cost no real time. It is a global, not a fixture member, so SetUp sets it back to
// 1000 before every test.
DWORD g_Tick = 1000;

// Thrown by the exit handler that SetUp installs. An exit path inside Create, Run or
// TakeSingleInstance then unwinds to the test's catch with the code, instead of ending the test
// process.
struct CExited
{
    int m_Code;
};

// Keeps the statistics' hits instead of sending them.
class CRecordingSender : public HttpHitSender
{
public:
    // Shares its vector with the owning CTestApp. Hits sent while the application is torn down
    // still land where the test can read them.
    explicit CRecordingSender(std::shared_ptr<std::vector<std::string>> pHits) : m_pHits(std::move(pHits)) {}
    // Records "objectName?body" and reports success, so the statistics code goes on as if the hit
    // were delivered. Tests then search these strings for query fragments such as "&sc=start".
    bool Post(const std::string& objectName, const std::string& body) override
    {
        m_pHits->push_back(objectName + "?" + body);
        return true;
    }

private:
    std::shared_ptr<std::vector<std::string>> m_pHits;
};

// Application under test. It counts scene, frame, help and sound-toggle calls and can be told to
// fail its scene or throw from a frame. Its using-declarations expose protected state, so tests
// can set flags before a call and read them after it.
class CTestApp : public CScreensaverApp
{
public:
    using CScreensaverApp::CScreensaverApp;
    ~CTestApp() override = default;

    // The count goes up before the failure flag is copied. A scene that fails still counts as one
    // start, and m_bSceneFailed makes Create end with kExitDeviceObjectsFailed.
    void InitScene() override
    {
        ++m_nInitScene;
        m_bSceneFailed = m_bFailScene;
        if (m_OnInitScene)
            m_OnInitScene();
    }
    void ReleaseScene() override { ++m_nReleaseScene; }
    // Only counts unless m_bRealToggle is set. Most tests can then press M without muting every
    // SoundObject in the process; the mute test turns the real toggle on.
    void ToggleSounds() override
    {
        ++m_nToggleSounds;
        if (m_bRealToggle)
            CScreensaverApp::ToggleSounds();
    }
    // Counts help requests and, like the toggle, calls the base version only when asked to. The
    // help-fade test needs the real on-screen messages; the key tests need only the count.
    void ShowHelp() override
    {
        ++m_nHelp;
        if (m_bRealHelp)
            CScreensaverApp::ShowHelp();
    }
    // The frame is counted before the throw, so a failing frame shows as frame 1 in the
    // engine-failure test.
    int UpdateFrame() override
    {
        ++m_nFrames;
        if (m_bFrameThrows)
            OGRE_EXCEPT(Ogre::Exception::ERR_RENDERINGAPI_ERROR, "context lost", "CTestApp::UpdateFrame");
        return 0;
    }
    // The test process keeps its own crash handling.
    void InstallCrashReport() override {}
    // Ignores the address it is given and hands back a recorder on m_pHits. No hit leaves the
    // process.
    std::unique_ptr<HttpHitSender> MakeHitSender(const std::string&) override
    {
        return std::make_unique<CRecordingSender>(m_pHits);
    }
    // Keeps each wParam before forwarding it. The power tests assert that each notification
    // produces exactly one call, with 0 once the monitor is on and 1 once it is off.
    bool OnMonitorPowerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        m_PowerMessages.push_back(wParam);
        return CScreensaverApp::OnMonitorPowerMessage(window, message, wParam, lParam);
    }

    using CScreensaverApp::m_bActive;
    using CScreensaverApp::m_bAutostartChanged;
    using CScreensaverApp::m_uStartWallpaperMessage;
    using CScreensaverApp::m_uStopWallpaperMessage;
    using CScreensaverApp::m_uExitWallpaperMessage;
    using CScreensaverApp::m_bBlackScreens;
    using CScreensaverApp::m_bCompositionHosted;
    using CScreensaverApp::m_bDirectSoundReady;
    using CScreensaverApp::m_hHelperWindow;
    using CScreensaverApp::m_bOpenSettingsAtExit;
    using CScreensaverApp::m_nMusicTargetVolume;
    using CScreensaverApp::m_bMonitorOn;
    using CScreensaverApp::m_bMultiMonitor;
    using CScreensaverApp::m_bUseDesktopResolution;
    using CScreensaverApp::m_bWallpaper;
    using CScreensaverApp::m_bWallpaperLive;
    using CScreensaverApp::m_nCurrentMonitor;
    using CScreensaverApp::m_nTakeOverLimitMs;
    using CScreensaverApp::OnInputActivity;
    using CScreensaverApp::SetUpSuspendCountdown;
    using CScreensaverApp::TakeSingleInstance;
    using CScreensaverApp::UpdateUsageStatistics;

    // Read by InitScene: true makes the scene report failure.
    bool m_bFailScene = false;
    // Read by UpdateFrame: true makes every frame throw.
    bool m_bFrameThrows = false;
    // Runs where the real scene start pumps the queue under its splash.
    std::function<void()> m_OnInitScene;
    // Call counters. Each test reads them after a step; some reset them first, as
    // WallpaperTrayTest::Start does.
    int m_nInitScene = 0;
    int m_nReleaseScene = 0;
    int m_nToggleSounds = 0;
    int m_nHelp = 0;
    bool m_bRealHelp = false;
    bool m_bRealToggle = false;
    int m_nFrames = 0;
    // The wParam of each monitor-power message, in order. Tests clear it before the step they
    // check.
    std::vector<WPARAM> m_PowerMessages;

    // Outlives the application, whose release sends the last hit.
    std::shared_ptr<std::vector<std::string>> m_pHits = std::make_shared<std::vector<std::string>>();
};

// Fixture that scripts the machine. Every system probe reads one of the members below, so a test
// sets a member before constructing CTestApp and the application sees that machine.
class ShellAppTest : public CTempDirTest
{
protected:
    // Set once per suite. All windows, message queues and window classes then live in memory, and
    // no display is needed.
    static void SetUpTestSuite() { UseHeadlessWindowSystem(); }

    // Also rebuilds the probe table on every test, because a test may have replaced a single
    // probe, as the processor-timing and helper-wait tests do.
    void SetUp() override
    {
        CTempDirTest::SetUp();
        // Instance names of this test only.
        const size_t end = m_TempDir.find_last_not_of('/');
        const size_t start = m_TempDir.rfind('/', end);
        setenv("MIREL_SYNC_SCOPE", m_TempDir.substr(start + 1, end - start).c_str(), 1);
        // Members reset to the plan every test assumes. The plan suspends after 60 s of idleness,
        // on mains power, with one 1920x1080 monitor, unknown video memory, a 1000 MHz clock and a
        // usable height of 1080.
        g_Tick = 1000;
        m_Suspends = 0;
        m_bSuspendFails = false;
        m_bMonitorOn = true;
        m_Plan = CPowerPlan();
        m_Plan.m_IdleAction = EIdleAction::Suspend;
        m_Plan.m_IdleTimeoutSeconds = 60;
        m_AcLine = 1;
        m_Monitors = {MakeMonitor(0, 0, 1920, 1080)};
        m_VideoMemoryMB = 0;
        m_CpuMHz = 1000;
        m_UsableHeight = 1080;

        CSystemProbes& probes = SystemProbes();
        // Widened to 64 bits before the shift, so 4096 MB or more does not overflow. For example,
        // 2500 MB becomes 2500 << 20 = 2621440000 bytes.
        probes.m_GetVideoMemoryBytes = [this] { return std::uint64_t(m_VideoMemoryMB) << 20; };
        probes.m_GetCpuClockMHz = [this] { return m_CpuMHz; };
        // Answers 1920 for the screen width and m_UsableHeight for every other index. Whatever
        // height metric the application asks for follows the threshold test's m_Height.
        probes.m_GetSystemMetrics = [this](int index) { return index == SM_CXSCREEN ? 1920 : m_UsableHeight; };
        probes.m_GetMonitors = [this] { return m_Monitors; };
        // A failing plan read reports error code 5. The countdown test looks for that number in
        // the log line.
        probes.m_GetPowerPlan = [this](CPowerPlan* pPlan, int* pError) {
            if (m_bPlanFails) {
                *pError = 5;
                return false;
            }
            *pPlan = m_Plan;
            return true;
        };
        probes.m_GetAcLineStatus = [this] { return m_AcLine; };
        // Polled by the idle pass. Setting m_bMonitorOn to false lets the next pass see the
        // monitor as off without any notification.
        probes.m_GetMonitorPowerState = [this](bool* pOn) {
            *pOn = m_bMonitorOn;
            return true;
        };
        // Counts every suspend request and always reports error 1. It fails only when
        // m_bSuspendFails is set, so tests can check both the count and the logged code.
        probes.m_SuspendSystem = [this](int* pError) {
            ++m_Suspends;
            *pError = 1;
            return !m_bSuspendFails;
        };
        // Always 10 s idle. A 60 s plan therefore gives a countdown of 60 - 10 = 50 s at start.
        probes.m_GetIdleSeconds = [](double* pSeconds) {
            *pSeconds = 10.0;
            return true;
        };
        // This probe pair makes every sleep inside the application advance g_Tick at once. Loops
        // that wait for a helper or for log-on are measured in scripted milliseconds.
        probes.m_GetTickCount = [] { return g_Tick; };
        probes.m_Sleep = [](DWORD ms) { g_Tick += ms; };
        probes.m_IsCompositionEnabled = [this] { return m_bComposition; };
        // Composition watching and the screensaver-running flag always succeed, so these steps
        // never end a start-up early.
        probes.m_WatchCompositionChanges = [](HWND) { return true; };
        probes.m_SetScreensaverRunning = [](bool) { return true; };
        probes.m_IsScreensaverRunning = [this](bool* pRunning) {
            *pRunning = m_bScreensaverRunning;
            return true;
        };
        probes.m_IsStartedBySessionManager = [this] { return m_bSessionStart; };
        // The wallpaper helper starts and shows its window at once unless a test says otherwise.
        m_Helper = EHelper::ShowsWindow;
        m_Started.clear();
        // Records every program start. CannotStart reports -1; the other modes report process id
        // 4242. ShowsWindow also creates a top-level "LvCopyClass" window titled with the second
        // argument, which must therefore exist for every start.
        probes.m_SpawnProcess = [this](const std::vector<std::string>& arguments) {
            m_Started.push_back(arguments);
            if (m_Helper == EHelper::CannotStart)
                return -1;
            if (m_Helper == EHelper::ShowsWindow) {
                // The wallpaper passes its own process id as the second argument, so the window's
                // title carries that id. The id is kept in both m_HelperWindowId and
                // m_HelperWindows, so teardown can destroy it.
                m_HelperWindowId = GetHeadlessBackend()->CreateTopLevel("LvCopyClass", arguments[1], true, 0, 0, 1, 1);
                m_HelperWindows.push_back(m_HelperWindowId);
            }
            return 4242;
        };

        // The log goes to this test's temporary folder, so LogText sees only this test's lines.
        // Draining the queue afterwards drops messages left by an earlier test.
        OgreLogListener::Install(TempPath("test.log"));
        SetExitHandler([](int code) { throw CExited{code}; });
        DrainMessages();
    }

    // Undoes SetUp in reverse. Helper windows go before the queue is drained, so their destruction
    // messages are drained too.
    void TearDown() override
    {
        SetExitHandler({});
        OgreLogListener::Uninstall();
        DestroyHelperWindows();
        DrainMessages();
        unsetenv("MIREL_SYNC_SCOPE");
        CTempDirTest::TearDown();
    }

    // The stand-in helpers' windows; a later wallpaper of this process would
    // take one for its own helper's, as they carry its process id.
    void DestroyHelperWindows()
    {
        // Destroys every window the spawn probe created, then clears both the list and the last
        // id. A later wallpaper in this process then cannot find a window from an earlier case.
        for (const unsigned long window : m_HelperWindows)
            GetHeadlessBackend()->Destroy(window);
        m_HelperWindows.clear();
        m_HelperWindowId = 0;
    }

    // Right and bottom are derived from the size. MakeMonitor(1280, 0, 1920, 1080) spans 1280 to
    // 3200, as the log line in the window test expects.
    static CMonitorInfo MakeMonitor(int left, int top, int width, int height)
    {
        CMonitorInfo monitor;
        monitor.m_Name = "M";
        monitor.m_Left = left;
        monitor.m_Top = top;
        monitor.m_Right = left + width;
        monitor.m_Bottom = top + height;
        monitor.m_RefreshHz = 60;
        return monitor;
    }

    // Removes every queued message of every window (null window, no range filter) and returns them
    // in order. Tests search the result for WM_CLOSE; calling it between steps keeps one step's
    // messages out of the next.
    static std::vector<MSG> DrainMessages()
    {
        std::vector<MSG> messages;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            messages.push_back(msg);
        return messages;
    }

    // Linear search by message id only; window and parameters are ignored.
    static bool HasMessage(const std::vector<MSG>& messages, UINT message)
    {
        for (const MSG& msg : messages) {
            if (msg.message == message)
                return true;
        }
        return false;
    }

    // The whole log text since the listener was last installed.
    static std::string LogText() { return OgreLogListener::GetInstance()->GetText(); }

    // Writes under HKEY_LOCAL_MACHINE at the key the application reads its settings from.
    // ASSERT_TRUE in a void helper returns only from the helper, and the calling test goes on.
    static void StoreSettings(const Node& settings)
    {
        ASSERT_TRUE(settings.SaveToRegistry(
            HKEY_LOCAL_MACHINE, u"Software\\Quillbrook\\Simple 3D Screensaver"));
    }

    // Synchronous: the main window's procedure runs before this returns. Its return value is the
    // procedure's result.
    static LRESULT Send(CTestApp& app, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessageW(app.GetMainWindow(), message, wParam, lParam);
    }

    // The setting structure lives on this stack frame and its address travels in lParam. It stays
    // valid only because Send is synchronous; posting it would leave the window procedure a
    // dangling pointer.
    static LRESULT SendPower(CTestApp& app, DWORD data)
    {
        POWERBROADCAST_SETTING setting{};
        setting.PowerSetting = GUID_MONITOR_POWER_ON;
        setting.DataLength = sizeof(DWORD);
        std::memcpy(setting.Data, &data, sizeof(data));
        return Send(app, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&setting));
    }

    // Monitors reported by the probe. An empty vector leads to "no main window" in the start-up
    // failure test.
    std::vector<CMonitorInfo> m_Monitors;
    CPowerPlan m_Plan;
    // When set, the plan probe fails with error 5 instead of returning m_Plan.
    bool m_bPlanFails = false;
    int m_AcLine = 1;
    int m_Suspends = 0;
    bool m_bSuspendFails = false;
    bool m_bMonitorOn = true;
    bool m_bComposition = false;
    bool m_bSessionStart = false;
    bool m_bScreensaverRunning = false;
    // How the spawn probe behaves for the wallpaper helper. It shows a window, starts but never
    // shows one, or cannot start at all.
    enum class EHelper
    {
        ShowsWindow,
        NeverShowsWindow,
        CannotStart,
    };
    EHelper m_Helper = EHelper::ShowsWindow;
    // The argument vectors of the programs started.
    std::vector<std::vector<std::string>> m_Started;
    // Windows created for started helpers. All of them are destroyed between cases and in
    // teardown.
    unsigned long m_HelperWindowId = 0;
    std::vector<unsigned long> m_HelperWindows;
    // Scripted hardware for the default-settings rules. Video memory is given in MB; 0 reads as no
    // video memory of its own.
    unsigned m_VideoMemoryMB = 0;
    int m_CpuMHz = 1000;
    int m_UsableHeight = 1080;
};
} // namespace

TEST_F(ShellAppTest, HardwareDefaultsAtTheirThresholds)
{
    // The table pins each rule at its boundary. Textures need more than 400 MB and a usable height
    // above 1000. Graphics need more than 400 MB and a clock above 2000 MHz. Antialiasing needs at
    // least 2500 MB and a clock above 3000 MHz.
    const struct
    {
        unsigned m_VideoMB;
        int m_CpuMHz;
        int m_Height;
        int m_HighQualityTextures;
        int m_HighQualityGraphics;
        int m_Antialiasing;
    } cases[] = {
        {400, 3001, 1200, 0, 0, 0},  // exactly 400 MB is not more than 400
        {401, 2001, 1001, 1, 1, 0},
        {401, 2001, 1000, 0, 1, 0},  // a usable height of exactly 1000 is not enough
        {401, 2000, 1200, 1, 0, 0},  // nor a clock of exactly 2000 MHz
        {2500, 3001, 1080, 1, 1, 1}, // at least 2500 MB and above 3000 MHz
        {2499, 3001, 1080, 1, 1, 0},
        {2500, 3000, 1080, 1, 1, 0},
        {0, 5000, 2160, 0, 0, 0},    // unknown video memory counts as none
    };
    for (const auto& c : cases) {
        // Names the case in any failure message, as the table has no names.
        SCOPED_TRACE(testing::Message() << c.m_VideoMB << " MB, " << c.m_CpuMHz << " MHz, " << c.m_Height);
        m_VideoMemoryMB = c.m_VideoMB;
        m_CpuMHz = c.m_CpuMHz;
        m_UsableHeight = c.m_Height;
        // A fresh application for each case picks up the changed probes. The next test shows that
        // the clock is measured once per application, however often the settings are read.
        CTestApp app("");
        app.ReadSettings();
        Node& settings = app.GetSettings();
        EXPECT_EQ(settings.AtUtf8("HighQualityTextures").AsInt(), c.m_HighQualityTextures);
        EXPECT_EQ(settings.AtUtf8("HighQualityGraphics").AsInt(), c.m_HighQualityGraphics);
        EXPECT_EQ(settings.AtUtf8("Antialiasing").AsInt(), c.m_Antialiasing);
    }
}

// Counts calls to the clock probe through a shared counter. The lambda is stored in the global
// probe table, so capturing a local by reference would leave it pointing at a dead stack slot.
TEST_F(ShellAppTest, ProcessorIsTimedOnceHoweverOftenTheSettingsAreRead)
{
    // Shared: the probe outlives this test body.
    const auto pTimings = std::make_shared<int>(0);
    // Replaces the clock probe that SetUp installed; every other probe stays scripted.
    SystemProbes().m_GetCpuClockMHz = [pTimings] {
        ++*pTimings;
        return 3001;
    };
    // 2500 MB with 3001 MHz meets the antialiasing rule. The setting being 1 after two reads shows
    // that the measured clock was reused, not lost.
    m_VideoMemoryMB = 2500;
    CTestApp app("");
    app.ReadSettings();
    app.ReadSettings();
    EXPECT_EQ(*pTimings, 1);
    EXPECT_EQ(app.GetSettings().AtUtf8("Antialiasing").AsInt(), 1);
}

// Nothing stored: every default comes from code, the warning about unloadable settings is logged,
// and monitor 0 falls back to the desktop resolution.
TEST_F(ShellAppTest, EmptyStoreGivesEveryDefaultAndTheDesktopMode)
{
    CTestApp app("");
    app.ReadSettings();
    Node& settings = app.GetSettings();
    const std::pair<const char*, int> expected[] = {{"EnableMultiMonitorMode", 1}, {"ShowBlackScreens", 1},
        {"ShowFPS", 0}, {"DisableOnMouseActivate", 1}, {"MusicVolumePercentage", 15}, {"DisableMusic", 0},
        {"SoundsVolumePercentage", 15}, {"DisableSound", 0}, {"MonitorAspectRatio", 4}, {"UseDesktopRes", 1},
        {"UsePlaylist", 0}, {"ShufflePlayList", 1}, {"RotationSpeed", 50}, {"CurMonitor", 0}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(settings.AtUtf8(name).AsInt(), value) << name;
    EXPECT_NE(LogText().find("Warning: Can't load m_Settings!"), std::string::npos);

    // With no stored mode, width, height and format are all 0, and UsesDesktopResolution is true.
    app.SelectDisplayMode(0);
    EXPECT_EQ(app.GetDisplayModeWidth(), 0u);
    EXPECT_EQ(app.GetDisplayModeHeight(), 0u);
    EXPECT_EQ(app.GetDisplayModeFormat(), 0u);
    EXPECT_TRUE(app.UsesDesktopResolution());
}

// The music player is made when Create opens the sound device and is gone after
// DeleteDeviceObjects, which releases the device objects before the scene goes.
TEST_F(ShellAppTest, MusicPlayerComesWithTheDeviceAndGoesBeforeTheScene)
{
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);
    EXPECT_TRUE(app.m_bDirectSoundReady);
    ASSERT_NE(app.GetMusicPlayer(), nullptr);
    EXPECT_EQ(app.GetSettings().AtUtf8("DisableMusic").AsInt(), 0);
    EXPECT_EQ(LogText().find("Warning: DirectSound init failed!"), std::string::npos);
    app.DeleteDeviceObjects();
    EXPECT_EQ(app.GetMusicPlayer(), nullptr);
    app.DestroyMainWindow();
}

// Sounds are muted by one toggle when a wallpaper's SoundsInWallpaper switch is 0, or when
// DisableSound is 1. With the switch on and sounds enabled, or in screensaver mode, no toggle
// happens.
TEST_F(ShellAppTest, WallpaperStartsWithItsSoundsMutedUnlessItsSwitchSaysOn)
{
    const struct
    {
        const char* m_Name;
        const char* m_Arguments;
        int m_SoundsInWallpaper;
        int m_DisableSound;
        int m_Toggles;
    } cases[] = {
        {"wallpaper, switch unset", "/w", 0, 0, 1},
        {"wallpaper, switch on", "/w", 1, 0, 0},
        {"wallpaper, switch on, sounds off", "/w", 1, 1, 1},
        {"screensaver", "", 0, 0, 0},
    };
    // A wallpaper needs a compositing manager; without one Create exits with kExitNoCompositing.
    m_bComposition = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        Node settings;
        settings.AtUtf8("SoundsInWallpaper") = Node::Value(c.m_SoundsInWallpaper);
        settings.AtUtf8("DisableSound") = Node::Value(c.m_DisableSound);
        StoreSettings(settings);
        CTestApp app(c.m_Arguments);
        ASSERT_EQ(app.Create(nullptr), 0);
        EXPECT_EQ(app.m_nToggleSounds, c.m_Toggles);
        app.DeleteDeviceObjects();
        app.DestroyMainWindow();
        // Drains between cases so one case's closing messages cannot reach the next application.
        DrainMessages();
    }
}

// The sound library reads its driver choice only when this process first opens a device. In a
// process that already opened one, the test has nothing to check and returns.
TEST_F(ShellAppTest, NoSoundDeviceTurnsMusicOffForThisRunOnly)
{
    // Read when the process first opens the device.
    if (!InAFreshProcess())
        return;
    // ALSOFT_DRIVERS is OpenAL Soft's list of backends. An unknown name leaves no backend, so
    // opening the device fails.
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    const WString key = u"Software\\Quillbrook\\Simple 3D Screensaver";
    // Music off first: the test log gathers both starts.
    for (const int stored : {1, 0}) {
        SCOPED_TRACE(stored);
        Node storedSettings;
        storedSettings.AtUtf8("DisableMusic") = Node::Value(stored);
        StoreSettings(storedSettings);
        CTestApp app("");
        ASSERT_EQ(app.Create(nullptr), 0);
        EXPECT_FALSE(app.m_bDirectSoundReady);
        // In memory, music is off for this run whatever was stored. The store is checked at the
        // end of the case to confirm it still holds the stored value.
        EXPECT_EQ(app.GetSettings().AtUtf8("DisableMusic").AsInt(), 1);
        // The warning only when music was meant to play.
        const std::string log = LogText();
        // True only when stored was 0, which makes the comparison a check that the warning appears
        // then and is absent otherwise.
        EXPECT_EQ(log.find("Warning: DirectSound init failed!") != std::string::npos, stored == 0);
        EXPECT_NE(log.find("Sound initialization completed"), std::string::npos);
        app.DeleteDeviceObjects();
        app.DestroyMainWindow();
        Node store;
        ASSERT_TRUE(store.LoadFromRegistry(HKEY_LOCAL_MACHINE, key));
        EXPECT_EQ(store.AtUtf8("DisableMusic").AsInt(), stored);
    }
    // Puts back the "null" driver for tests that follow in this process.
    setenv("ALSOFT_DRIVERS", "null", 1);
}

namespace
{
// The pond application without its scene: the settings as start-up leaves
// them, a player on the test device, the scene ready for messages.
class CPondTestApp : public CMirelPondWallpaperApplication
{
public:
    // Bypasses ReadSettings. The given settings are placed first because ReadVolumes derives the
    // volumes from m_Settings, then the base music player starts. Marking the scene ready lets
    // MsgProc act on messages without a scene.
    explicit CPondTestApp(const Node& settings) : CMirelPondWallpaperApplication("")
    {
        m_Settings = settings;
        ReadVolumes();
        CScreensaverApp::InitMusic();
        m_bSceneReady = true;
    }
    using CMirelPondWallpaperApplication::m_bSceneReady;
    using CScreensaverApp::m_bFirstFrame;
    using CMirelPondWallpaperApplication::m_nSoundVolume;
    using CMirelPondWallpaperApplication::m_uSettingsChangedMessage;
    using CScreensaverApp::m_nMusicTargetVolume;
};
} // namespace

// Kind 1 sets the music volume, clamped to 0..100, and kind 2 switches music off or on. Kind 3
// sets the sound volume, clamped the same way. Other kinds are ignored. Switching music on brings
// back the last volume chosen, e.g. 60 after {1, 60}, or the stored 40 when the run started with
// music off.
TEST_F(ShellAppTest, SettingsChangesAreClampedAndMusicReturnsToTheLastChosenVolume)
{
    const struct
    {
        const char* m_Name;
        bool m_bMusicDisabled;
        std::vector<std::pair<int, int>> m_Changes;
        int m_MusicTarget;
        int m_SoundVolume;
    } cases[] = {
        {"unknown kinds change nothing", false, {{0, 50}, {5, 50}, {7, 50}, {-1, 50}}, 40, 30},
        {"volumes are clamped", false, {{1, 200}, {3, -5}}, 100, 0},
        {"negative music volume", false, {{1, -20}}, 0, 30},
        {"music off", false, {{2, 0}}, 0, 30},
        {"music off then on", false, {{1, 60}, {2, 0}, {2, 1}}, 60, 30},
        {"music on after starting with music off", true, {{2, 1}}, 40, 30},
        {"sound volume", false, {{3, 70}}, 40, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        Node settings;
        settings.AtUtf8("MusicVolumePercentage") = Node::Value(40);
        settings.AtUtf8("SoundsVolumePercentage") = Node::Value(30);
        settings.AtUtf8("DisableMusic") = Node::Value(c.m_bMusicDisabled ? 1 : 0);
        CPondTestApp app(settings);
        // Each change goes through OnChangeSettingsMessage, which updates both the live volume and
        // the settings node. Both are compared below.
        for (const auto& [kind, value] : c.m_Changes)
            app.OnChangeSettingsMessage(kind, value);
        EXPECT_EQ(app.m_nMusicTargetVolume, c.m_MusicTarget);
        EXPECT_EQ(app.GetSettings().AtUtf8("MusicVolumePercentage").AsInt(), c.m_MusicTarget);
        EXPECT_EQ(app.m_nSoundVolume, c.m_SoundVolume);
        EXPECT_EQ(app.GetSettings().AtUtf8("SoundsVolumePercentage").AsInt(), c.m_SoundVolume);
    }
}

// Kind 4 switches sounds. Turning them on when the live volume is 0 takes the stored percentage,
// so a stored 25 comes back as 25. Turning them off writes 0 into the settings node.
TEST_F(ShellAppTest, SoundsOnAtVolumeZeroTakeTheStoredVolume)
{
    for (const int stored : {25, 0}) {
        SCOPED_TRACE(stored);
        Node settings;
        settings.AtUtf8("DisableSound") = Node::Value(1);
        settings.AtUtf8("SoundsVolumePercentage") = Node::Value(stored);
        CPondTestApp app(settings);
        ASSERT_EQ(app.m_nSoundVolume, 0);
        // DisableSound 1 left the live sound volume at 0 after ReadVolumes; value 1 switches
        // sounds on.
        app.OnChangeSettingsMessage(4, 1);
        EXPECT_EQ(app.m_nSoundVolume, stored);
        EXPECT_EQ(app.GetSettings().AtUtf8("SoundsVolumePercentage").AsInt(), stored);
        app.OnChangeSettingsMessage(4, 0);
        EXPECT_EQ(app.GetSettings().AtUtf8("SoundsVolumePercentage").AsInt(), 0);
    }
}

// The same application runs both rounds. Before the scene is ready, the settings message with kind
// 1 and value 10 leaves the target at 40; once it is ready, the target becomes 10.
TEST_F(ShellAppTest, SettingsMessageAndEscapeOnlyOnceTheSceneIsReady)
{
    Node settings;
    settings.AtUtf8("MusicVolumePercentage") = Node::Value(40);
    CPondTestApp app(settings);
    for (const bool bReady : {false, true}) {
        SCOPED_TRACE(bReady);
        app.m_bSceneReady = bReady;
        app.MsgProc(nullptr, app.m_uSettingsChangedMessage, 1, 10);
        EXPECT_EQ(app.m_nMusicTargetVolume, bReady ? 10 : 40);
    }
}

// The tuning editor's context exists with the application and takes window
// input; nothing is ever drawn with it.
TEST_F(ShellAppTest, WindowInputReachesTheTuningEditorsContextWhichDrawsNothing)
{
    Node settings;
    CPondTestApp app(settings);
    // The editor context belongs to the pond's tuning control and exists as soon as the
    // application does.
    ImGuiContext* pEditor = app.GetPond().GetTuningControl().GetEditorContext();
    ASSERT_NE(pEditor, nullptr);
    // Made current only to reach its IO block. The pointer io stays valid after the current
    // context is cleared.
    ImGui::SetCurrentContext(pEditor);
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(io.IniFilename, nullptr) << "the editor keeps nothing on disk";

    // Return let go after being down in the editor ends there, whichever
    // context was current.
    io.KeysDown[VK_RETURN] = true;
    // With no context current, MsgProc must switch to the editor's own context to clear the key.
    ImGui::SetCurrentContext(nullptr);
    // MsgProc returns 1 for this key-up, and the key is released in the editor's table.
    EXPECT_EQ(app.MsgProc(nullptr, WM_KEYUP, VK_RETURN, 0), 1);
    EXPECT_FALSE(io.KeysDown[VK_RETURN]);
    // MakeLParam packs signed coordinates, so a position left of the window reaches MousePos as
    // -3.
    app.FeedTuningEditor(nullptr, WM_MOUSEMOVE, 0, MakeLParam(-3, 7));
    EXPECT_EQ(io.MousePos.x, -3.0f);
    EXPECT_EQ(io.MousePos.y, 7.0f);
    // No item is active or hovered in a context that draws nothing: keys and
    // buttons go on to the screensaver's rules.
    EXPECT_FALSE(app.FeedTuningEditor(nullptr, WM_KEYDOWN, 'A', 0));
    EXPECT_FALSE(io.KeysDown['A']);
    EXPECT_FALSE(app.FeedTuningEditor(nullptr, WM_LBUTTONDOWN, 0, 0));
    EXPECT_FALSE(io.MouseDown[0]);

    // A key-up code past the key table would write into what follows it.
    const std::size_t tableEnd = offsetof(ImGuiIO, KeysDown) + sizeof(io.KeysDown);
    // A known value in the first navigation input. Any write that clears one of its bytes changes
    // it from 1.0.
    io.NavInputs[0] = 1.0f;
    // A key code equal to the distance from KeysDown to the fourth byte of NavInputs[0]. Indexing
    // KeysDown with it would land inside that float.
    const std::size_t into = offsetof(ImGuiIO, NavInputs) + 3 - offsetof(ImGuiIO, KeysDown);
    ASSERT_GE(offsetof(ImGuiIO, NavInputs), tableEnd);
    // The out-of-range code must be rejected before indexing, leaving NavInputs[0] at exactly 1.0.
    EXPECT_FALSE(app.FeedTuningEditor(nullptr, WM_KEYUP, into, 0));
    EXPECT_EQ(io.NavInputs[0], 1.0f);

    // Never a frame, so never anything to show.
    EXPECT_EQ(ImGui::GetFrameCount(), 0);
    EXPECT_EQ(ImGui::GetDrawData(), nullptr);
}

// m_bFirstFrame is cleared so that only the ready flag decides. Escape posts WM_CLOSE to the
// window passed in, here a plain STATIC window, only when the scene is ready.
TEST_F(ShellAppTest, EscapeClosesEitherModeOnlyOnceTheSceneIsReady)
{
    for (const bool bReady : {false, true}) {
        SCOPED_TRACE(bReady);
        Node settings;
        CPondTestApp app(settings);
        app.m_bSceneReady = bReady;
        app.m_bFirstFrame = false;
        // A throwaway window that receives the close request; it is destroyed after each round.
        HWND window = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        DrainMessages();
        app.MsgProc(window, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_EQ(HasMessage(DrainMessages(), WM_CLOSE), bReady);
        DestroyWindow(window);
        DrainMessages();
    }
}

// Backend 1 is chosen only for a path ending in lower-case "ogg". The bare "ogg" qualifies, with
// no dot needed. Upper or mixed case, other endings, "gg" (shorter than the suffix) and the empty
// path all get backend 2.
TEST(PlaylistBackendTest, OnlyALowerCaseOggEndingTakesTheOggStream)
{
    const std::pair<const char16_t*, int> cases[] = {{u"a.ogg", 1}, {u"/music/x.ogg", 1}, {u"ogg", 1},
        {u"A.OGG", 2}, {u"b.Ogg", 2}, {u"b.mp3", 2}, {u"gg", 2}, {u"", 2}};
    for (const auto& [path, backend] : cases)
        EXPECT_EQ(CMirelPondWallpaperApplication::PlaylistBackend(path), backend) << WideToUtf8(path);
}

// For monitor 1, "ModeWidth1" wins over "ModeWidth". The missing "ModeHeight1" falls back to
// "ModeHeight", and "UseDesktopRes1" = 0 turns off the desktop resolution for that monitor only.
// Monitor 0 uses the plain names, with the default desktop resolution.
TEST_F(ShellAppTest, PerMonitorModeWinsOverThePlainName)
{
    Node stored;
    stored.AtUtf8("ModeWidth") = Node::Value(800);
    stored.AtUtf8("ModeWidth1") = Node::Value(1024);
    stored.AtUtf8("ModeHeight") = Node::Value(600);
    stored.AtUtf8("UseDesktopRes1") = Node::Value(0);
    // Stored values of another type read as 0.
    stored.AtUtf8("ModeFormat") = Node::Value(2.5f);
    StoreSettings(stored);

    CTestApp app("");
    app.ReadSettings();
    app.SelectDisplayMode(1);
    EXPECT_EQ(app.GetDisplayModeWidth(), 1024u);
    EXPECT_EQ(app.GetDisplayModeHeight(), 600u);
    EXPECT_EQ(app.GetDisplayModeFormat(), 0u);
    EXPECT_FALSE(app.UsesDesktopResolution());
    app.SelectDisplayMode(0);
    EXPECT_EQ(app.GetDisplayModeWidth(), 800u);
    EXPECT_TRUE(app.UsesDesktopResolution());
}

// Two 800x600 monitors side by side. The table starts from flags set by hand and checks what
// ChooseMonitors leaves.
TEST_F(ShellAppTest, MonitorChoiceFollowsTheMode)
{
    m_Monitors = {MakeMonitor(0, 0, 800, 600), MakeMonitor(800, 0, 800, 600)};
    const struct
    {
        const char* m_Name;
        bool m_bWallpaper;
        bool m_bMulti;
        bool m_bBlack;
        int m_Current;
        bool m_bDesktopBefore;
        // After:
        bool m_bMultiAfter;
        bool m_bBlackAfter;
        int m_CurrentAfter;
        bool m_bDesktopAfter;
    } cases[] = {
        {"wallpaper uses one window", true, true, true, 1, false, false, false, 1, true},
        {"multi-monitor starts on the first", false, true, false, 1, false, true, false, 0, true},
        {"single monitor keeps its choice and mode", false, false, true, 1, false, false, true, 1, false},
        {"a monitor beyond the count becomes the first", false, false, false, 2, false, false, false, 0, false},
        {"a negative monitor becomes the first", false, false, false, -1, true, false, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        CTestApp app("");
        // Fills the monitor list from the probe. ChooseMonitors needs the count, here 2, to judge
        // whether an index is in range.
        app.EnumerateMonitors();
        ASSERT_EQ(app.GetMonitorCount(), 2);
        app.m_bWallpaper = c.m_bWallpaper;
        app.m_bMultiMonitor = c.m_bMulti;
        app.m_bBlackScreens = c.m_bBlack;
        app.m_nCurrentMonitor = c.m_Current;
        app.m_bUseDesktopResolution = c.m_bDesktopBefore;
        app.ChooseMonitors();
        EXPECT_EQ(app.IsMultiMonitor(), c.m_bMultiAfter);
        EXPECT_EQ(app.IsBlackScreens(), c.m_bBlackAfter);
        EXPECT_EQ(app.GetCurrentMonitor(), c.m_CurrentAfter);
        EXPECT_EQ(app.UsesDesktopResolution(), c.m_bDesktopAfter);
    }
}

// Monitor 0 is placed right of monitor 1, so a window wrongly moved to the origin would show up in
// the rectangles below.
TEST_F(ShellAppTest, CreateMakesAWindowPerMonitorAtItsRealPlace)
{
    // The primary monitor is not at the origin: its window must not move there.
    m_Monitors = {MakeMonitor(1280, 0, 1920, 1080), MakeMonitor(0, 100, 1280, 1024)};
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);
    // After a successful Create, the application is ready and active, and the scene was started
    // exactly once.
    EXPECT_TRUE(app.IsReady());
    EXPECT_TRUE(app.IsActive());
    EXPECT_EQ(app.m_nInitScene, 1);
    ASSERT_EQ(app.GetMonitorCount(), 2);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(app.GetMainWindow(), &rect));
    // Monitor 0 spans 1280..3200 horizontally, and its window covers exactly that span.
    EXPECT_EQ(rect.left, 1280);
    EXPECT_EQ(rect.right, 3200);
    HWND other = app.GetMonitor(1).m_hWindow;
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(GetWindowRect(other, &rect));
    // Monitor 1 starts 100 pixels down and is 1024 high, so its window spans 100..1124.
    EXPECT_EQ(rect.top, 100);
    EXPECT_EQ(rect.bottom, 1124);
    EXPECT_TRUE(IsWindowVisible(other));
    // rfind with position 0 is a starts-with check: the title must begin with the product name.
    EXPECT_EQ(app.GetWindowTitle().rfind(u"Simple 3D Screensaver", 0), 0u);

    const std::string log = LogText();
    EXPECT_NE(log.find("Simple 3D Screensaver 1.0 ("), std::string::npos);
    EXPECT_NE(log.find("Monitor 0 found. l: 1280 r: 3200 t: 0 b: 1080 60 Hz"), std::string::npos);
    EXPECT_NE(log.find("PM: IdleTimeoutAc: 60"), std::string::npos);
    // The countdown starts from the time-out less the time already idle.
    EXPECT_FLOAT_EQ(app.GetSuspendCountdown(), 50.0f);

    // Closing: release, "FinalCleanup", the quit message, exit code 0.
    PostMessageW(app.GetMainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_nReleaseScene, 1);
    EXPECT_FALSE(app.IsReady());
    EXPECT_FALSE(app.HoldsInstanceMutex());
    EXPECT_FALSE(IsWindow(app.GetMainWindow()));
    EXPECT_NE(LogText().find("Deleting resources completed"), std::string::npos);
    EXPECT_NE(LogText().find("FinalCleanup"), std::string::npos);
    app.DestroyMainWindow();
    DestroyWindow(other);
}

TEST_F(ShellAppTest, SmallerDisplayModeLeavesTheWindowsOverTheWholeMonitors)
{
    // Two 1280x720 monitors. Multi-monitor mode is off with black screens on, and a stored mode of
    // 640x360 replaces the desktop resolution.
    m_Monitors = {MakeMonitor(0, 0, 1280, 720), MakeMonitor(1280, 0, 1280, 720)};
    Node stored;
    stored.AtUtf8("EnableMultiMonitorMode") = Node::Value(0);
    stored.AtUtf8("ShowBlackScreens") = Node::Value(1);
    stored.AtUtf8("UseDesktopRes") = Node::Value(0);
    stored.AtUtf8("ModeWidth") = Node::Value(640);
    stored.AtUtf8("ModeHeight") = Node::Value(360);
    StoreSettings(stored);
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);

    // The scene is told the mode's size and scale; the windows cover the
    // monitors, the main one showing the picture stretched.
    const MonitorInfo& main = app.GetMonitor(0);
    // Monitor 0's info carries the mode's size, 640x360. Its scale is 640 / 1280 = 0.5.
    EXPECT_EQ(main.m_Right - main.m_Left, 640);
    EXPECT_EQ(main.m_Bottom - main.m_Top, 360);
    EXPECT_FLOAT_EQ(main.m_fScale, 0.5f);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(app.GetMainWindow(), &rect));
    // The window itself still covers the whole 1280x720 monitor.
    EXPECT_EQ(rect.right - rect.left, 1280);
    EXPECT_EQ(rect.bottom - rect.top, 720);
    // The black window covers the second monitor at its real place, 1280..2560.
    HWND black = app.GetMonitor(1).m_hWindow;
    ASSERT_NE(black, nullptr);
    ASSERT_TRUE(GetWindowRect(black, &rect));
    EXPECT_EQ(rect.left, 1280);
    EXPECT_EQ(rect.right, 2560);
    EXPECT_EQ(rect.bottom, 720);

    PostMessageW(app.GetMainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(app.Run(), 0);
    app.DestroyMainWindow();
    DestroyWindow(black);
}

// Each failure leaves Create through the exit handler, so every block expects a CExited with its
// own code. The partly started application is still released afterwards.
TEST_F(ShellAppTest, StartUpFailuresEndWithDistinctCodes)
{
    // A wallpaper without a compositing manager.
    {
        CTestApp app("/w");
        try {
            app.Create(nullptr);
            FAIL() << "no exit";
        } catch (const CExited& exited) {
            EXPECT_EQ(exited.m_Code, kExitNoCompositing);
        }
        app.DeleteDeviceObjects();
    }
    // A scene that cannot start.
    {
        CTestApp app("");
        app.m_bFailScene = true;
        try {
            app.Create(nullptr);
            FAIL() << "no exit";
        } catch (const CExited& exited) {
            EXPECT_EQ(exited.m_Code, kExitDeviceObjectsFailed);
        }
        EXPECT_NE(LogText().find("Error: InitDeviceObjects FAILED!"), std::string::npos);
        app.DeleteDeviceObjects();
        app.DestroyMainWindow();
    }
    // No monitor, so no main window.
    m_Monitors.clear();
    {
        CTestApp app("");
        try {
            app.Create(nullptr);
            FAIL() << "no exit";
        } catch (const CExited& exited) {
            EXPECT_EQ(exited.m_Code, kExitNoMainWindow);
        }
        EXPECT_NE(LogText().find("Failed to create window."), std::string::npos);
        app.DeleteDeviceObjects();
    }
}

// "/w" and "/a" count only as whole, case-sensitive arguments in any order. "/a" writes the
// session-start value only together with "/w", and longer words starting with the same letters do
// not count.
TEST_F(ShellAppTest, WallpaperAndAutostartSwitchesAreWholeArguments)
{
    const WString runKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    // The renderer beside this program (there is none here: its path as it is).
    const WString startsWallpaper = u"\"" + Utf8ToWide(GetProgramFolder() + "mirel-pond") + u"\" /w";
    const struct
    {
        const char* m_CommandLine;
        bool m_bWallpaper;
        // "/a" in wallpaper mode turns start-with-the-session on as it starts.
        bool m_bAutostartWritten;
    } cases[] = {{"/w", true, false}, {"/a /w", true, true}, {"/w /a", true, true}, {"/a", false, false},
        {"/a /wallpaper", false, false}, {"/w /autostart", true, false}, {"/W", false, false}, {"x/w", false, false},
        {"", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_CommandLine);
        // The value is deleted before each case, so bWritten reflects this case's constructor
        // alone.
        DeleteRegistryValue(HKEY_CURRENT_USER, runKey, u"QuillbrookAnimatedWallpaper", true);
        // Only the constructor runs. The switches are read, and the autostart value written,
        // before Create.
        CTestApp app(c.m_CommandLine);
        EXPECT_EQ(app.IsWallpaper(), c.m_bWallpaper);
        WString written;
        const bool bWritten =
            ReadRegistryString(HKEY_CURRENT_USER, runKey, u"QuillbrookAnimatedWallpaper", written, true) == S_OK;
        EXPECT_EQ(bWritten, c.m_bAutostartWritten);
        if (c.m_bAutostartWritten) {
            EXPECT_EQ(WideToUtf8(written), WideToUtf8(startsWallpaper));
        }
    }
}

// "/SHOWEXCEPTION" counts only as a whole argument, even after another one, and then Create
// returns E_FAIL. Here no log exists, so nothing is reported. A longer word or a different switch
// lets Create start normally and return 0.
TEST_F(ShellAppTest, ReportSwitchesAreWholeArguments)
{
    const struct
    {
        const char* m_CommandLine;
        HRESULT m_Result;
    } cases[] = {{"/SHOWEXCEPTION", E_FAIL}, {"/x /SHOWEXCEPTION", E_FAIL}, {"/SHOWEXCEPTION-1", 0},
        {"x/SHOWEXCEPTION", 0}, {"/SHOWNORESOURCES", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_CommandLine);
        CTestApp app(c.m_CommandLine);
        EXPECT_EQ(app.Create(nullptr), c.m_Result);
        app.DeleteDeviceObjects();
        app.DestroyMainWindow();
    }
}

// A second screensaver returns E_FAIL without taking the mutex or signalling the first. A second
// wallpaper, by contrast, signals the running one and takes over once it lets go.
TEST_F(ShellAppTest, SecondScreensaverEndsQuietlyAndANewWallpaperTakesOver)
{
    CTestApp first("");
    ASSERT_TRUE(first.TakeSingleInstance());
    {
        CTestApp second("");
        EXPECT_EQ(second.Create(nullptr), E_FAIL);
        EXPECT_FALSE(second.HoldsInstanceMutex());
    }
    // The running screensaver is not asked to stop.
    EXPECT_EQ(first.CheckStopEvent(), static_cast<int>(WAIT_TIMEOUT));
    first.DeleteDeviceObjects();

    CTestApp running("/w");
    ASSERT_TRUE(running.TakeSingleInstance());
    bool tookOver = false;
    // The newcomer blocks inside TakeSingleInstance until the mutex is free; its result is read
    // only after join, which orders the write before the read.
    std::thread newcomer([&tookOver] {
        CTestApp next("/w");
        tookOver = next.TakeSingleInstance() && next.HoldsInstanceMutex();
        next.DeleteDeviceObjects();
    });
    // The running one sees the stop event at its next idle pass and lets go.
    while (running.CheckStopEvent() != static_cast<int>(WAIT_OBJECT_0))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    running.DeleteDeviceObjects();
    newcomer.join();
    EXPECT_TRUE(tookOver);
}

TEST_F(ShellAppTest, ClosingWallpaperLetsGoOfItsEventBeforeItsMutex)
{
    // A new wallpaper creates its own event as soon as it owns the mutex: if the
    // old event name were still taken then, nothing could ever stop the new one.
    const CTestApp names("/w");
    // Names read from a wallpaper that never takes the instance, so every round uses the same
    // mutex and event names.
    const WString mutexName = names.GetInstanceMutexName();
    const WString eventName = names.GetInstanceEventName();
    int oldEventSeen = 0;
    // The moment between the two is short: many rounds catch it.
    for (int round = 0; round < 400; ++round) {
        CTestApp running("/w");
        ASSERT_TRUE(running.TakeSingleInstance());
        // The running wallpaper already owns the named mutex, so this handle opens it without
        // owning it. The thread below then tries to take it.
        HANDLE waiting = CreateMutexW(nullptr, TRUE, mutexName.c_str());
        std::atomic<bool> bWaiting{false};
        // Takes the mutex the moment it comes free, and looks for the old event.
        std::thread newcomer([&] {
            bWaiting = true;
            // Busy-waits without a timeout, so it takes the mutex at the first moment it is free.
            while (WaitForSingleObject(waiting, 0) != WAIT_OBJECT_0) {
            }
            // Any old event still open at that moment means the old wallpaper released its mutex
            // before its event.
            if (HANDLE oldEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str())) {
                ++oldEventSeen;
                CloseHandle(oldEvent);
            }
        });
        // Waits until the newcomer is polling; only then does the release happen, so each round
        // tests the ordering.
        while (!bWaiting) {
        }
        running.DeleteDeviceObjects();
        newcomer.join();
        // Releases and closes the newcomer's hold, so the next round's TakeSingleInstance finds
        // the mutex free.
        ReleaseMutex(waiting);
        CloseHandle(waiting);
    }
    EXPECT_EQ(oldEventSeen, 0);
}

// The hung wallpaper holds the mutex and never checks its event. The newcomer waits its limit of
// 300 ms and then exits with kExitTakeOverTimedOut, without the mutex.
TEST_F(ShellAppTest, NewWallpaperGivesUpOnAHungOne)
{
    CTestApp hung("/w");
    ASSERT_TRUE(hung.TakeSingleInstance());
    CTestApp next("/w");
    next.m_nTakeOverLimitMs = 300;
    try {
        next.TakeSingleInstance();
        FAIL() << "waited for ever";
    } catch (const CExited& exited) {
        EXPECT_EQ(exited.m_Code, kExitTakeOverTimedOut);
    }
    EXPECT_FALSE(next.HoldsInstanceMutex());
    hung.DeleteDeviceObjects();
}

// The main window has to draw one frame before input may close it. The key and the click sent
// before IdlePass post no WM_CLOSE.
TEST_F(ShellAppTest, InputClosesTheScreensaverOnlyAfterTheFirstFrame)
{
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);
    DrainMessages();

    // Before the first frame nothing closes.
    Send(app, WM_KEYDOWN, 'A');
    Send(app, WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_FALSE(HasMessage(DrainMessages(), WM_CLOSE));

    // One idle pass draws the first frame, which arms the input rules below.
    app.IdlePass();
    EXPECT_EQ(app.m_nFrames, 1);
    EXPECT_TRUE(app.IsFirstFrameDone());

    const struct
    {
        const char* m_Name;
        UINT m_Message;
        WPARAM m_wParam;
        bool m_bCloses;
    } cases[] = {
        {"Print Screen", WM_KEYDOWN, 0x2C, false},
        {"F1 shows the help", WM_KEYDOWN, VK_F1, false},
        {"any other key", WM_KEYDOWN, VK_ESCAPE, true},
        {"right button", WM_RBUTTONDOWN, MK_RBUTTON, true},
        {"mouse with the default of mouse motion not closing", WM_MOUSEMOVE, 0, false},
        {"another program takes the front", WM_ACTIVATEAPP, 0, true},
        {"the window system's close is swallowed", WM_SYSCOMMAND, SC_CLOSE, false},
    };
    // Each case is sent twice at different positions. A mouse move then differs from the reference
    // point the first message fixed, and the check covers a real motion.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        Send(app, c.m_Message, c.m_wParam, MakeLParam(5, 5));
        Send(app, c.m_Message, c.m_wParam, MakeLParam(9, 9));
        EXPECT_EQ(HasMessage(DrainMessages(), WM_CLOSE), c.m_bCloses);
    }
    EXPECT_TRUE(IsWindow(app.GetMainWindow()));
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

// A frame is drawn only when at least 16 ms of scripted time have passed since the last one. A
// second pass at the same tick, or after 10 ms, draws nothing; the pass after 16 ms in all draws
// frame 2.
TEST_F(ShellAppTest, FramesAreAtLeastASixtiethOfASecondApart)
{
    // Software rendering ignores the swap interval; the loop must not run flat out.
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);
    app.IdlePass();
    app.IdlePass();
    EXPECT_EQ(app.m_nFrames, 1);
    g_Tick += 10;
    app.IdlePass();
    EXPECT_EQ(app.m_nFrames, 1);
    g_Tick += 6;
    app.IdlePass();
    EXPECT_EQ(app.m_nFrames, 2);
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

// The real clock is measured around the waiting pass. The scripted sleep probe would return at
// once, so a wait of at least 90 ms can only come from a real blocking wait.
TEST_F(ShellAppTest, PausedWallpaperWaitsInsteadOfSpinning)
{
    m_bComposition = true;
    CTestApp app("/w");
    ASSERT_EQ(app.Create(nullptr), 0);
    DrainMessages();
    app.IdlePass();
    ASSERT_EQ(app.m_nFrames, 1);
    // A screensaver starts: the wallpaper stops drawing and waits for a
    // message or the next look, on the real clock.
    m_bScreensaverRunning = true;
    // Lets the next pass look at the screensaver flag again. Over the two passes that follow, only
    // one more frame is drawn.
    g_Tick += 1000;
    app.IdlePass();
    const auto before = std::chrono::steady_clock::now();
    app.IdlePass();
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(90));
    EXPECT_EQ(app.m_nFrames, 2);
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

// WM_COVERCHANGED with 1 means covered (drawing stops) and 0 means uncovered, as the first two
// lines show.
TEST_F(ShellAppTest, AWindowFlickeringOverTheWallpaperWritesAFewCoverLinesAMinute)
{
    const std::string kStops = "Wallpaper covered by other windows: drawing stops";
    const std::string kResumes = "Wallpaper uncovered: drawing resumes";
    m_bComposition = true;
    CTestApp app("/w");
    ASSERT_EQ(app.Create(nullptr), 0);
    DrainMessages();
    // Reads the log afresh on every call and keeps only the cover lines, in order.
    const auto coverLines = [] {
        std::vector<std::string> lines;
        std::istringstream log(LogText());
        for (std::string line; std::getline(log, line);)
            if (line.find("Wallpaper covered") != std::string::npos || line.find("Wallpaper uncovered") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    // Two changes of a user's pace are logged as they come.
    Send(app, WM_COVERCHANGED, 1);
    g_Tick += 5000;
    Send(app, WM_COVERCHANGED, 0);
    ASSERT_EQ(coverLines().size(), 2u);
    EXPECT_NE(coverLines()[0].find(kStops), std::string::npos);
    EXPECT_NE(coverLines()[1].find(kResumes), std::string::npos);

    // Then ten changes a second for five minutes, ending covered.
    const int kChanges = 3001;
    for (int i = 1; i <= kChanges; ++i) {
        g_Tick += 100;
        Send(app, WM_COVERCHANGED, i % 2);
        // An idle pass every 100 changes, about every 10 s, gives the log the chance to write
        // held-back summaries.
        if (i % 100 == 0)
            app.IdlePass();
    }
    // Once the log has room again it tells where the flicker ended.
    g_Tick += 60000;
    app.IdlePass();
    const std::vector<std::string> lines = coverLines();
    EXPECT_LE(lines.size(), 2u + 6u * 4u) << LogText();
    ASSERT_NE(lines.back().find(kStops), std::string::npos) << lines.back();
    // Every change is a line or counted in one.
    unsigned counted = 0;
    // From the third line on, each line counts itself plus any "(after N changes not logged)".
    // Together they must cover all 3001 changes, none lost and none counted twice.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        unsigned notLogged = 0;
        const std::size_t count = lines[i].find("(after ");
        if (count != std::string::npos)
            std::sscanf(lines[i].c_str() + count, "(after %u changes not logged)", &notLogged);
        counted += 1 + notLogged;
    }
    EXPECT_EQ(counted, static_cast<unsigned>(kChanges));
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

// Run catches the frame's engine exception. It releases the scene once, destroys the window and
// returns kExitFrameFailed after a single frame.
TEST_F(ShellAppTest, EngineFailureInAFrameClosesCleanlyWithItsCode)
{
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);
    app.m_bFrameThrows = true;
    EXPECT_EQ(app.Run(), kExitFrameFailed);
    EXPECT_EQ(app.m_nFrames, 1);
    EXPECT_EQ(app.m_nReleaseScene, 1);
    EXPECT_FALSE(IsWindow(app.GetMainWindow()));
    const std::string log = LogText();
    // Later searches start from this position, so "context lost" and "FinalCleanup" must come
    // after the failure line.
    const size_t failed = log.find("Frame failed: ");
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_NE(log.find("context lost", failed), std::string::npos);
    EXPECT_NE(log.find("FinalCleanup", failed), std::string::npos);
    app.DestroyMainWindow();
}

TEST_F(ShellAppTest, LosingTheFrontLogsTheNewForegroundWindow)
{
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);
    // A visible window of class "Editor" whose title differs from its class, so the log can show
    // which one is written.
    HWND editor = CreateWindowExW(0, u"Editor", u"Notes - Editor", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
        nullptr, nullptr, nullptr);
    DrainMessages();
    SetForegroundWindow(editor);
    // Losing activation closes the screensaver and logs the new foreground window.
    Send(app, WM_ACTIVATEAPP, 0);
    EXPECT_TRUE(HasMessage(DrainMessages(), WM_CLOSE));
    // Its class, not its title (the log goes out with crash reports).
    EXPECT_NE(LogText().find("WM_ACTIVATE received. New foreground window: Editor\n"), std::string::npos) << LogText();
    EXPECT_EQ(LogText().find("Notes"), std::string::npos);
    DestroyWindow(editor);
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

// The first run shows that statistics start when nothing is stored. The second stores an empty
// string under DisableAnalytics, and its presence alone turns them off.
TEST_F(ShellAppTest, AnyStoredDisableAnalyticsKeepsStatisticsOff)
{
    {
        CTestApp app("");
        ASSERT_EQ(app.Create(nullptr), 0);
        EXPECT_TRUE(app.HasStartedUsageStatistics());
        app.DeleteDeviceObjects();
        app.DestroyMainWindow();
    }
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Quillbrook", u"DisableAnalytics", u"", true), 0);
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);
    EXPECT_FALSE(app.HasStartedUsageStatistics());
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

// Each case gets a fresh application with its first frame drawn. The only difference is whether
// left Control is held in the window system when the key arrives.
TEST_F(ShellAppTest, KeyCommandsGiveWayWhileControlIsHeld)
{
    const struct
    {
        const char* m_Name;
        bool m_bControl;
        WPARAM m_Key;
        bool m_bCloses;
        int m_Help;
        int m_Toggles;
        bool m_bSettings;
    } cases[] = {
        {"F1", false, VK_F1, false, 1, 0, false},
        {"M mutes", false, 'M', false, 0, 1, false},
        {"S closes and asks for the settings", false, 'S', true, 0, 0, true},
        {"Control F1 still helps", true, VK_F1, false, 1, 0, false},
        {"Control M closes", true, 'M', true, 0, 0, false},
        {"Control S closes without the settings", true, 'S', true, 0, 0, false},
        {"Print Screen", false, 0x2C, false, 0, 0, false},
        {"F9", false, 0x78, true, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        CTestApp app("");
        ASSERT_EQ(app.Create(nullptr), 0);
        app.IdlePass();
        // A key event injected into the in-memory window system, so the application's own
        // key-state query sees Control down.
        CNativeWindowEvent control;
        control.m_Window = GetNativeWindowId(app.GetMainWindow());
        control.m_VirtualKey = VK_LCONTROL;
        if (c.m_bControl) {
            control.m_Kind = CNativeWindowEvent::KeyDown;
            InjectHeadlessEvent(control);
        }
        DrainMessages();
        Send(app, WM_KEYDOWN, c.m_Key);
        EXPECT_EQ(HasMessage(DrainMessages(), WM_CLOSE), c.m_bCloses);
        EXPECT_EQ(app.m_nHelp, c.m_Help);
        EXPECT_EQ(app.m_nToggleSounds, c.m_Toggles);
        EXPECT_EQ(app.m_bOpenSettingsAtExit, c.m_bSettings);
        // Releases Control again, so the next case starts with no key held.
        if (c.m_bControl) {
            control.m_Kind = CNativeWindowEvent::KeyUp;
            InjectHeadlessEvent(control);
            DrainMessages();
        }
        app.DeleteDeviceObjects();
        app.DestroyMainWindow();
        DrainMessages();
    }
}

// The SoundObjects exist before the application, so the real toggle must reach objects it did not
// create. While muted, both report -10000 whatever their own volume; unmuting restores -2500 and
// 0.
TEST_F(ShellAppTest, MTwiceSilencesTheSoundObjectsAndBringsBackTheirVolumes)
{
    SoundObject quiet;
    quiet.SetVolume(-2500);
    SoundObject full;
    CTestApp app("");
    // Uses the base ToggleSounds instead of only counting.
    app.m_bRealToggle = true;
    ASSERT_EQ(app.Create(nullptr), 0);
    app.IdlePass();
    Send(app, WM_KEYDOWN, 'M');
    EXPECT_TRUE(quiet.m_bMuted);
    EXPECT_EQ(quiet.GetBufferVolume(), -10000);
    EXPECT_EQ(full.GetBufferVolume(), -10000);
    Send(app, WM_KEYDOWN, 'M');
    EXPECT_FALSE(quiet.m_bMuted);
    EXPECT_EQ(quiet.GetBufferVolume(), -2500);
    EXPECT_EQ(full.GetBufferVolume(), 0);
    // M toggles without closing the screensaver.
    EXPECT_FALSE(HasMessage(DrainMessages(), WM_CLOSE));
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

TEST_F(ShellAppTest, HelpListsTheKeysAndASecondF1FadesItOutTogether)
{
    // A scripted millisecond clock for the frame timer. It advances only through advance, which
    // steps the timer after moving the time.
    std::uint64_t now = 1000;
    CFrameTimer clock{[&now] { return now; }};
    // Made global for the application's on-screen messages. It is cleared at the end of the test
    // because clock dies with this scope.
    g_pFrameTimer = &clock;
    const auto advance = [&](std::uint64_t ms) {
        now += ms;
        clock.Step();
    };
    // Monitor size for the layout check below.
    m_Monitors = {MakeMonitor(0, 0, 2048, 1536)};
    CTestApp app("");
    app.m_bRealHelp = true;
    ASSERT_EQ(app.Create(nullptr), 0);
    COnScreenMessages& messages = COnScreenMessages::Instance();
    const int before = messages.GetCount();

    // F1 adds six messages in three pairs. The pairs start 0, 0.05 and 0.1 s after the first, so
    // each key line starts with its description.
    Send(app, WM_KEYDOWN, VK_F1);
    ASSERT_EQ(messages.GetCount(), before + 6);
    const double start = messages.GetStartTime(before);
    const double delays[] = {0, 0, 0.05, 0.05, 0.1, 0.1};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(messages.GetStartTime(before + i) - start, delays[i], 1e-5) << i;

    std::vector<double> starts;
    for (int i = 0; i < 6; ++i)
        starts.push_back(messages.GetStartTime(before + i));
    // Still fading in: F1 changes nothing.
    advance(100);
    Send(app, WM_KEYDOWN, VK_F1);
    EXPECT_EQ(messages.GetCount(), before + 6);
    EXPECT_EQ(messages.GetStartTime(before + 5), starts[5]);

    // Drawn at the key and description columns, one line apart, twice the size on a monitor twice as big.
    advance(300);
    // Draws the messages into a recording text drawer. The entry position less its offset gives
    // where each line is anchored.
    TextureText drawer;
    messages.Update(drawer);
    std::vector<std::pair<float, float>> positions;
    for (const TextureText::CEntry& entry : drawer.GetEntries())
        positions.emplace_back(entry.m_fX - entry.m_fOffsetX, entry.m_fY - entry.m_fOffsetY);
    // Key column at x 74 and description column at x 174. The first two rows are at y 200 and 242,
    // 42 pixels apart.
    for (const auto& expected : std::vector<std::pair<float, float>>{{74, 200}, {174, 200}, {74, 242}, {174, 242}})
        EXPECT_NE(std::find(positions.begin(), positions.end(), expected), positions.end())
            << expected.first << "," << expected.second;

    // Fully shown: all start their fade-out at once, by the same shift.
    advance(600);
    Send(app, WM_KEYDOWN, VK_F1);
    const double shift = starts[0] - messages.GetStartTime(before);
    EXPECT_GT(shift, 5.0);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(starts[i] - messages.GetStartTime(before + i), shift, 1e-5) << i;
    // Fading out: F1 does nothing more.
    Send(app, WM_KEYDOWN, VK_F1);
    EXPECT_NEAR(starts[0] - messages.GetStartTime(before), shift, 1e-5);

    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
    g_pFrameTimer = nullptr;
}

// DisableOnMouseActivate 0 allows mouse motion to close. A move to the same point changes nothing;
// a single pixel of motion closes.
TEST_F(ShellAppTest, MouseMotionClosesWhenAllowed)
{
    Node stored;
    stored.AtUtf8("DisableOnMouseActivate") = Node::Value(0);
    StoreSettings(stored);
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);
    app.IdlePass();
    DrainMessages();
    // The first motion only fixes the reference point.
    Send(app, WM_MOUSEMOVE, 0, MakeLParam(100, 200));
    Send(app, WM_MOUSEMOVE, 0, MakeLParam(100, 200));
    EXPECT_FALSE(HasMessage(DrainMessages(), WM_CLOSE));
    Send(app, WM_MOUSEMOVE, 0, MakeLParam(101, 200));
    EXPECT_TRUE(HasMessage(DrainMessages(), WM_CLOSE));
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

// WM_USER with wParam 1 drops the player's volume to 0, and with wParam 0 sets it back to
// m_nMusicTargetVolume, not to the stored 40.
TEST_F(ShellAppTest, MonitorBackOnRestoresTheMusicTarget)
{
    Node settings;
    settings.AtUtf8("MusicVolumePercentage") = Node::Value(40);
    StoreSettings(settings);
    for (const int target : {0, 25}) {
        SCOPED_TRACE(target);
        CTestApp app("");
        ASSERT_EQ(app.Create(nullptr), 0);
        ASSERT_NE(app.GetMusicPlayer(), nullptr);
        // Set after Create, so the restore must read the live target and not the stored
        // percentage.
        app.m_nMusicTargetVolume = target;
        Send(app, WM_USER, 1);
        EXPECT_EQ(app.GetMusicPlayer()->GetVolume(), 0u);
        Send(app, WM_USER, 0);
        // Music turned off stays silent: no blip of the stored volume.
        EXPECT_EQ(app.GetMusicPlayer()->GetVolume(), static_cast<unsigned>(target));
        app.DeleteDeviceObjects();
        app.DestroyMainWindow();
        DrainMessages();
    }
}

// A suspend query is answered TRUE. After that, the monitor-power notifications walk the monitor
// off, repeat the off, send an unknown value (7, which leaves it off here) and turn it back on
// twice.
TEST_F(ShellAppTest, MonitorPowerNotificationsAndInput)
{
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);
    EXPECT_EQ(Send(app, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND), TRUE);

    const struct
    {
        DWORD m_Data;
        bool m_bOnAfter;
    } steps[] = {{0, false}, {0, false}, {7, false}, {1, true}, {1, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.m_Data);
        app.m_PowerMessages.clear();
        SendPower(app, step.m_Data);
        EXPECT_EQ(app.IsMonitorOn(), step.m_bOnAfter);
        EXPECT_EQ(app.IsActive(), step.m_bOnAfter);
        // Every notification, also a repeated or unknown one, tells the window.
        ASSERT_EQ(app.m_PowerMessages.size(), 1u);
        EXPECT_EQ(app.m_PowerMessages[0], step.m_bOnAfter ? 0u : 1u);
    }
    EXPECT_NE(LogText().find("PBT_POWERSETTINGCHANGE received: Monitor Off"), std::string::npos);

    // Input while the monitor is off turns it on.
    SendPower(app, 0);
    app.m_PowerMessages.clear();
    Send(app, WM_KEYDOWN, 'A');
    EXPECT_TRUE(app.IsMonitorOn());
    EXPECT_TRUE(app.IsActive());
    ASSERT_EQ(app.m_PowerMessages.size(), 1u);
    EXPECT_EQ(app.m_PowerMessages[0], 0u);
    EXPECT_NE(LogText().find("PM: monitor power on"), std::string::npos);

    // The window system's power state reaches the window as the notification.
    m_bMonitorOn = false;
    // More than a second of scripted time lets the idle pass poll the power probe, which now
    // reports off.
    g_Tick += 2000;
    app.IdlePass();
    EXPECT_FALSE(app.IsMonitorOn());
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

// The countdown starts at 50 s: a 60 s plan less the 10 s the idle probe reports.
TEST_F(ShellAppTest, SuspendCountdownOnTheScriptedClock)
{
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);
    ASSERT_EQ(app.GetSuspendIdleTimeout(), 60u);
    // The 45 s that follow stay under the 50 s countdown, so nothing is suspended yet.
    app.IdlePass(); // takes the first tick
    g_Tick += 45000;
    app.IdlePass();
    EXPECT_EQ(m_Suspends, 0);
    // Input starts the countdown again from the full time-out.
    Send(app, WM_KEYDOWN, 'A');
    EXPECT_FLOAT_EQ(app.GetSuspendCountdown(), 60.0f);
    // 59 s is still under the 60 s restarted by the key press. 2 s more make 61 s, which requests
    // the suspend once and closes the window.
    g_Tick += 59000;
    app.IdlePass();
    EXPECT_EQ(m_Suspends, 0);
    g_Tick += 2000;
    app.IdlePass();
    EXPECT_EQ(m_Suspends, 1);
    EXPECT_TRUE(HasMessage(DrainMessages(), WM_CLOSE));
    EXPECT_NE(LogText().find("PM: executing SetSuspendState"), std::string::npos);
    // One request per run.
    g_Tick += 100000;
    app.IdlePass();
    EXPECT_EQ(m_Suspends, 1);
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

TEST_F(ShellAppTest, CountdownOnlyForAPlanThatSleeps)
{
    const struct
    {
        const char* m_Name;
        EIdleAction m_Action;
        unsigned m_Timeout;
        bool m_bPlanFails;
        int m_AcLine;
        DWORD m_Expected;
    } cases[] = {
        {"suspend", EIdleAction::Suspend, 600, false, 1, 600},
        {"hibernate", EIdleAction::Hibernate, 600, false, 0, 600},
        {"lock screen only", EIdleAction::Other, 600, false, 1, 0},
        {"nothing when idle", EIdleAction::Ignore, 600, false, 1, 0},
        {"no time-out", EIdleAction::Suspend, 0, false, 1, 0},
        {"no readable plan", EIdleAction::Suspend, 600, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        m_Plan.m_IdleAction = c.m_Action;
        m_Plan.m_IdleTimeoutSeconds = c.m_Timeout;
        m_bPlanFails = c.m_bPlanFails;
        m_AcLine = c.m_AcLine;
        CTestApp app("");
        app.SetUpSuspendCountdown(0.0);
        EXPECT_EQ(app.GetSuspendIdleTimeout(), c.m_Expected);
    }
    // The failing-plan case leaves this line, with the probe's code, in the log.
    EXPECT_NE(LogText().find("PM: GetCurrentPowerPolicies call failed! Error code: 5"), std::string::npos);
}

TEST_F(ShellAppTest, FailedSuspendIsLoggedAndNotRetried)
{
    // The suspend probe fails, and the 5 s time-out is already below the probe's 10 s of idleness,
    // so the second pass requests the suspend.
    m_bSuspendFails = true;
    m_Plan.m_IdleTimeoutSeconds = 5;
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);
    app.IdlePass();
    g_Tick += 1000;
    app.IdlePass();
    EXPECT_EQ(m_Suspends, 1);
    // After the failure the time-out is 0, so later passes start no countdown and make no second
    // request.
    EXPECT_EQ(app.GetSuspendIdleTimeout(), 0u);
    EXPECT_NE(LogText().find("PM: SetSuspendState call failed! Error code: 1"), std::string::npos);
    EXPECT_NE(LogText().find("PM: SetSystemPowerState call failed! Error code: 1"), std::string::npos);
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

// A running wallpaper owns a named event. Another process opening it by name and setting it posts
// WM_CLOSE on the next idle pass.
TEST_F(ShellAppTest, NewWallpaperAsksTheRunningOneToClose)
{
    m_bComposition = true;
    CTestApp app("/w");
    ASSERT_EQ(app.Create(nullptr), 0);
    EXPECT_TRUE(app.m_bWallpaperLive);
    DrainMessages();
    app.IdlePass();
    // Before anyone signals the event, an idle pass posts no close.
    EXPECT_FALSE(HasMessage(DrainMessages(), WM_CLOSE));
    HANDLE other = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Quillbrook Animated Wallpaper event");
    ASSERT_NE(other, nullptr);
    SetEvent(other);
    CloseHandle(other);
    app.IdlePass();
    EXPECT_TRUE(HasMessage(DrainMessages(), WM_CLOSE));
    // Behind the desktop icons clicks go through to the desktop.
    EXPECT_EQ(Send(app, WM_NCHITTEST), -1);
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

TEST_F(ShellAppTest, WallpaperLivesInTheDesktopViewAndWaitsForItsHelperAtMostTenSeconds)
{
    // For each way the helper can behave, Create must finish and the wallpaper must run. Only a
    // helper that shows its window makes the wallpaper composition-hosted and live.
    m_bComposition = true;
    const struct
    {
        const char* m_pName;
        EHelper m_Helper;
        bool m_bHosted;
        const char* m_pLogged;
        DWORD m_MinWaitMs;
        DWORD m_MaxWaitMs;
    } cases[] = {
        {"helper shows its window", EHelper::ShowsWindow, true, nullptr, 0, 0},
        {"helper cannot start", EHelper::CannotStart, false, "FAILED to start layered wallpaper!", 0, 0},
        {"helper never shows its window", EHelper::NeverShowsWindow, false,
            "The wallpaper helper showed no window within 10000 ms; going on without it", 10000, 10010},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        m_Helper = c.m_Helper;
        m_Started.clear();
        // The last case's helper has gone.
        DestroyHelperWindows();
        // An unbounded wait would run on for ever; a minute of it is enough to tell.
        SystemProbes().m_Sleep = [](DWORD ms) {
            g_Tick += ms;
            if (g_Tick > 120000)
                throw CExited{-1};
        };
        // Starting each case at 1000 makes g_Tick - 1000 the scripted time spent inside Create.
        g_Tick = 1000;
        // Installed again so each case's log search looks at this case's run.
        OgreLogListener::Install(TempPath("test.log"));
        CTestApp app("/w");
        DWORD waited = 0;
        ASSERT_NO_THROW({
            ASSERT_EQ(app.Create(nullptr), 0);
            waited = g_Tick - 1000;
        });
        // A helper that never shows a window costs between 10000 and 10010 ms. The other cases
        // cost no scripted time.
        EXPECT_GE(waited, c.m_MinWaitMs);
        EXPECT_LE(waited, c.m_MaxWaitMs);
        // Exactly one start per case: the helper program beside this one, given this process's id.
        ASSERT_EQ(m_Started.size(), 1u);
        EXPECT_EQ(m_Started[0],
            (std::vector<std::string>{GetProgramFolder() + "mirel-pond-helper", std::to_string(GetCurrentProcessId())}));
        EXPECT_EQ(app.m_bCompositionHosted, c.m_bHosted);
        EXPECT_EQ(app.m_bWallpaperLive, c.m_bHosted);
        EXPECT_EQ(app.m_hHelperWindow != nullptr, c.m_bHosted);
        if (c.m_pLogged) {
            EXPECT_NE(LogText().find(c.m_pLogged), std::string::npos);
        }
        // The wallpaper runs either way, inside the desktop's view container.
        EXPECT_TRUE(app.IsActive());
        // The main window is a child of the desktop's view container, with style exactly WS_CHILD
        // | WS_VISIBLE.
        HWND view = GetParent(app.GetMainWindow());
        WCHAR className[64] = {};
        GetClassNameW(view, className, 64);
        EXPECT_EQ(WString(className), u"SHELLDLL_DefView");
        EXPECT_EQ(GetWindowLongW(app.GetMainWindow(), GWL_STYLE), static_cast<LONG>(WS_CHILD | WS_VISIBLE));
        app.DeleteDeviceObjects();
        app.DestroyMainWindow();
    }
}

// Only a wallpaper started by the session manager waits at least 5000 ms of scripted time and logs
// "Autorun". A wallpaper started otherwise, or a screensaver at log-on, starts at once.
TEST_F(ShellAppTest, OnlyAWallpaperStartedAtLogOnWaits)
{
    m_bComposition = true;
    m_bSessionStart = true;
    const struct
    {
        const char* m_CommandLine;
        bool m_bSessionStart;
        bool m_bWaits;
    } cases[] = {{"/w", true, true}, {"/w", false, false}, {"", true, false}};
    for (const auto& c : cases) {
        m_bSessionStart = c.m_bSessionStart;
        CTestApp app(c.m_CommandLine);
        const DWORD before = g_Tick;
        ASSERT_EQ(app.Create(nullptr), 0) << c.m_CommandLine;
        EXPECT_EQ(g_Tick - before >= 5000, c.m_bWaits) << c.m_CommandLine << " " << c.m_bSessionStart;
        EXPECT_EQ(LogText().find("Autorun") != std::string::npos, c.m_bWaits) << c.m_CommandLine;
        app.DeleteDeviceObjects();
        app.DestroyMainWindow();
        // A fresh log for the next case, so the "Autorun" search sees one start only.
        OgreLogListener::Install(TempPath("test.log"));
    }
}

namespace
{
bool EndsWith(const std::string& text, const std::string& end)
{
    // The size check comes first, so compare never starts before the text's beginning.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// True when the ClientGuid value can be read; a negative result means it is missing.
bool HasClientGuid()
{
    WString id;
    return ReadRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Quillbrook", u"ClientGuid", id, true) >= 0;
}

// A statistics address for the start-up; the hits go to the recorder.
class CStatisticsAddress
{
public:
    // Sets the statistics address for the object's lifetime and removes it in the destructor, so a
    // failed assertion cannot leave it set for later tests.
    explicit CStatisticsAddress(const char* pUrl) { setenv("MIREL_STATS_URL", pUrl, 1); }
    ~CStatisticsAddress() { unsetenv("MIREL_STATS_URL"); }
};
} // namespace

TEST_F(ShellAppTest, StatisticsStartWithTheMachineNumbersAndEndOnRelease)
{
    const CStatisticsAddress address("http://127.0.0.1:9");
    m_bComposition = true;
    // Two monitors, the same in both cases. The start hits of a wallpaper and a screensaver differ
    // in the screen name and in the cm3 value.
    m_Monitors = {MakeMonitor(0, 0, 1920, 1080), MakeMonitor(1920, 0, 1280, 1024)};
    const struct
    {
        const char* m_CommandLine;
        const char* m_Screen;
        const char* m_Metrics;
    } cases[] = {{"/w", "Wallpaper", "&cm1=0&cm3=1&cm4=2&sc=start"}, {"", "Screensaver", "&cm1=0&cm3=0&cm4=2&sc=start"}};
    for (const auto& c : cases) {
        // Kept outside the application's scope so the end hit, sent when the application is
        // destroyed, can still be read.
        std::shared_ptr<std::vector<std::string>> pHits;
        {
            CTestApp app(c.m_CommandLine);
            pHits = app.m_pHits;
            ASSERT_EQ(app.Create(nullptr), 0);
            ASSERT_TRUE(app.HasUsageStatisticsClient());
            // Create sends exactly one hit: the screen view with the machine numbers, ending with
            // "&sc=start".
            ASSERT_EQ(pHits->size(), 1u);
            const std::string& start = pHits->front();
            EXPECT_NE(start.find(std::string("&t=screenview&cd=Simple%2F") + c.m_Screen + "&sr="), std::string::npos)
                << start;
            EXPECT_TRUE(EndsWith(start, c.m_Metrics)) << start;
            EXPECT_NE(start.find("&ul=en&"), std::string::npos);
            app.DeleteDeviceObjects();
            app.DestroyMainWindow();
        }
        // Destroying the application adds one end event ending with "&sc=end".
        ASSERT_EQ(pHits->size(), 2u);
        EXPECT_TRUE(EndsWith(pHits->back(), "&sc=end")) << pHits->back();
        EXPECT_NE(pHits->back().find("&t=event&ec=general&ea=end&"), std::string::npos);
        OgreLogListener::Install(TempPath("test.log"));
    }
}

TEST_F(ShellAppTest, StatisticsOffWithoutAddressOrWithAStringOptOut)
{
    // Per the table: no address, or the second address shown, gives no client. An address with a
    // stored empty-string opt-out also gives none. A DWORD DisableAnalytics does not count as an
    // opt-out here.
    const struct
    {
        const char* m_Url;
        bool m_bStringOptOut;
        bool m_bDwordOptOut;
        bool m_bClient;
    } cases[] = {
        {nullptr, false, false, false},
        {"http://stats.example.org", false, false, false},
        {"http://127.0.0.1:9", true, false, false},
        {"http://127.0.0.1:9", false, true, true},
    };
    for (const auto& c : cases) {
        // Clears the whole in-memory registry, so one case's opt-out or client id cannot carry
        // into the next.
        RemoveTree(m_TempDir + "registry");
        if (c.m_Url)
            setenv("MIREL_STATS_URL", c.m_Url, 1);
        if (c.m_bStringOptOut) {
            ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Quillbrook", u"DisableAnalytics", u"", true), 0);
        }
        if (c.m_bDwordOptOut) {
            StoreDword(u"Software\\Quillbrook", u"DisableAnalytics", 1);
        }
        {
            CTestApp app("");
            ASSERT_EQ(app.Create(nullptr), 0);
            EXPECT_EQ(app.HasUsageStatisticsClient(), c.m_bClient) << (c.m_Url ? c.m_Url : "no address");
            app.DeleteDeviceObjects();
            app.DestroyMainWindow();
        }
        // A client id is stored only in the case that made a client.
        EXPECT_EQ(HasClientGuid(), c.m_bClient) << (c.m_Url ? c.m_Url : "no address");
        unsetenv("MIREL_STATS_URL");
        OgreLogListener::Install(TempPath("test.log"));
    }
}

TEST_F(ShellAppTest, ReadOnlyStoreGivesNoStatisticsClient)
{
    const CStatisticsAddress address("http://127.0.0.1:9");
    // Makes HKEY_LOCAL_MACHINE read-only during Create. Statistics still count as started, but no
    // client is made.
    setenv("MIREL_REGISTRY_READONLY", "HKLM", 1);
    CTestApp app("");
    ASSERT_EQ(app.Create(nullptr), 0);
    unsetenv("MIREL_REGISTRY_READONLY");
    EXPECT_TRUE(app.HasStartedUsageStatistics());
    EXPECT_FALSE(app.HasUsageStatisticsClient());
    app.DeleteDeviceObjects();
    app.DestroyMainWindow();
}

TEST_F(ShellAppTest, SupportSessionEveryFiveMinutesOfRendering)
{
    const CStatisticsAddress address("http://127.0.0.1:9");
    std::uint64_t clockMs = 0;
    // A scripted clock for the frame timer, advanced only by this test. It is made global below
    // and cleared again at the end.
    CFrameTimer timer([&clockMs] { return clockMs; });
    g_pFrameTimer = &timer;
    {
        CTestApp app("");
        ASSERT_EQ(app.Create(nullptr), 0);
        ASSERT_EQ(app.m_pHits->size(), 1u);
        // 299.5 s of 0.5 s frames: nothing yet; the next frame makes 300 s.
        for (int frame = 0; frame < 599; ++frame) {
            clockMs += 500;
            timer.Step();
            app.UpdateUsageStatistics();
        }
        EXPECT_EQ(app.m_pHits->size(), 1u);
        clockMs += 500;
        timer.Step();
        app.UpdateUsageStatistics();
        ASSERT_EQ(app.m_pHits->size(), 2u);
        EXPECT_NE(app.m_pHits->back().find("&t=event&ec=general&ea=supportSession&"), std::string::npos)
            << app.m_pHits->back();
        // The support-session hit carries no custom metrics.
        EXPECT_EQ(app.m_pHits->back().find("&cm"), std::string::npos);
        app.DeleteDeviceObjects();
        app.DestroyMainWindow();
    }
    g_pFrameTimer = nullptr;
}

namespace
{
// Returns the whole file, or an empty string when it cannot be opened.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty when the value is missing, so callers can compare against "" for no date.
std::string StoredReportDate()
{
    WString date;
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Quillbrook\\Simple 3D Screensaver", u"LastErrorReportTime",
            date, true) < 0)
        return std::string();
    return WideToUtf8(date);
}
} // namespace

TEST_F(ShellAppTest, ReportStartWithoutALogEndsWithoutABox)
{
    // The recording UI backend writes every dialog request to ui.txt instead of showing it. The
    // file not existing afterwards proves no box was shown.
    setenv("MIREL_UI_BACKEND", "record", 1);
    setenv("MIREL_UI_RECORD", TempPath("ui.txt").c_str(), 1);
    {
        CTestApp app("/SHOWEXCEPTION");
        EXPECT_EQ(app.Create(nullptr), E_FAIL);
    }
    // A folder where the log should be cannot be read either.
    ASSERT_TRUE(MakeFolders(GetLogFolder() + "Mirel Pond - Vandolin.log/"));
    CTestApp app("/SHOWEXCEPTION");
    EXPECT_EQ(app.Create(nullptr), E_FAIL);
    EXPECT_FALSE(FileExists(TempPath("ui.txt")));
    unsetenv("MIREL_UI_BACKEND");
    unsetenv("MIREL_UI_RECORD");
}

TEST_F(ShellAppTest, AScreensaverBesideARunningWallpaperWritesASecondLogAndLeavesTheFirst)
{
    const std::string first = GetLogFolder() + "Mirel Pond - Vandolin.log";
    const std::string second = GetLogFolder() + "Mirel Pond - Vandolin (2).log";
    m_bComposition = true;
    // A running wallpaper holds the first log file. A screensaver started beside it writes to the
    // " (2)" file and leaves the first one alone.
    CTestApp wallpaper("/w");
    ASSERT_EQ(wallpaper.Create(nullptr), 0);
    ShellLog("the wallpaper's line");
    CTestApp screensaver("");
    ASSERT_EQ(screensaver.Create(nullptr), 0);
    ShellLog("the screensaver's line");
    // The wallpaper's lines are still in its own file; the screensaver's are in the other.
    EXPECT_NE(ReadFile(first).find("the wallpaper's line"), std::string::npos) << ReadFile(first);
    EXPECT_EQ(ReadFile(first).find("the screensaver's line"), std::string::npos);
    EXPECT_NE(ReadFile(second).find("the screensaver's line"), std::string::npos) << ReadFile(second);
    for (CTestApp* pApp : {&screensaver, &wallpaper}) {
        pApp->DeleteDeviceObjects();
        pApp->DestroyMainWindow();
    }
}

TEST_F(ShellAppTest, ReportHoldsTheLogOfTheRunThatCrashed)
{
    // Installs a mail client on PATH that records its arguments and the attachment into the
    // temporary folder. Its result comes from the mail-status file.
    const std::string bin = InstallStandInMailClient(m_TempDir);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);
    setenv("MIREL_UI_BACKEND", "record", 1);
    setenv("MIREL_UI_RECORD", TempPath("ui.txt").c_str(), 1);
    setenv("MIREL_UI_CONTROL", TempPath("ui-control.txt").c_str(), 1);
    ASSERT_TRUE(MakeFolders(GetLogFolder()));
    const std::string firstLog = "10:00:00: the screensaver's session\n";
    const std::string secondLog = "10:00:00: frame 1\nException Address: <0x4011>\n";
    // Two logs with different contents, so the attachment shows which one was chosen.
    std::ofstream(GetLogFolder() + "Mirel Pond - Vandolin.log") << firstLog;
    std::ofstream(GetLogFolder() + "Mirel Pond - Vandolin (2).log") << secondLog;
    const struct
    {
        const char* m_CommandLine;
        const std::string& m_Attached;
    } cases[] = {{"/SHOWEXCEPTION /LOGFILE:2", secondLog}, {"/SHOWEXCEPTION", firstLog},
        {"/SHOWEXCEPTION /LOGFILE:9", firstLog}, {"/SHOWEXCEPTION /LOGFILE:", firstLog}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_CommandLine);
        RemoveTree(m_TempDir + "registry");
        std::remove(TempPath("mail-attachment").c_str());
        // The dialog answer and the mail result are rewritten for every case, because the previous
        // case may have used them up.
        std::ofstream(TempPath("ui-control.txt")) << "ErrorReport\t202\n";
        std::ofstream(TempPath("mail-status")) << "1";
        try {
            CTestApp app(c.m_CommandLine);
            app.Create(nullptr);
        } catch (const CExited&) {
        }
        // Whatever the case's exit path, the attachment must be the chosen log.
        EXPECT_EQ(ReadFile(TempPath("mail-attachment")), c.m_Attached);
    }
    setenv("PATH", path.c_str(), 1);
    unsetenv("MIREL_UI_BACKEND");
    unsetenv("MIREL_UI_RECORD");
    unsetenv("MIREL_UI_CONTROL");
}

TEST_F(ShellAppTest, ReportIsMailedOnlyOnSendAndTheDateKeptOnlyWhenTheMailClientTookIt)
{
    // A stand-in mail client that keeps what it was given; the real one is out of reach.
    const std::string bin = InstallStandInMailClient(m_TempDir);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("MIREL_UI_BACKEND", "record", 1);
    setenv("MIREL_UI_RECORD", TempPath("ui.txt").c_str(), 1);
    setenv("MIREL_UI_CONTROL", TempPath("ui-control.txt").c_str(), 1);
    const std::string log = GetLogFolder() + "Mirel Pond - Vandolin.log";
    const std::string crashedLog = "10:00:00: frame 1\nException Address: <0x4011>\nRegisters: \nRAX: 0x1\n";

    // Per the table: no answer, the 200 answer or the close answer mails nothing. The 202 answer
    // mails only when a mail client is on PATH. The date is kept only in the last case, where the
    // mail client reported 0.
    const struct
    {
        const char* m_Answer;
        const char* m_MailStatus;
        bool m_bMailClient;
        bool m_bMailed;
        bool m_bDateKept;
    } cases[] = {
        {"ErrorReport\t200\n", "0", true, false, false},
        {"ErrorReport\tclose\n", "0", true, false, false},
        {"", "0", true, false, false},
        {"ErrorReport\t202\n", "1", true, true, false},
        {"ErrorReport\t202\n", "0", false, false, false},
        {"ErrorReport\t200\nErrorReport\t202\n", "0", true, true, true},
    };
    for (const auto& c : cases) {
        // Builds a readable case name for the failure messages.
        const std::string name = std::string(c.m_Answer) + " mail " + c.m_MailStatus + (c.m_bMailClient ? "" : " none");
        RemoveTree(m_TempDir + "registry");
        for (const char* pFile : {"ui.txt", "mail-arguments", "mail-attachment"})
            std::remove(TempPath(pFile).c_str());
        std::ofstream(TempPath("ui-control.txt")) << c.m_Answer;
        std::ofstream(TempPath("mail-status")) << c.m_MailStatus;
        ASSERT_TRUE(MakeFolders(GetLogFolder()));
        std::ofstream(log) << crashedLog;
        // Points PATH at an empty folder in the case without a mail client. It is restored right
        // after Create, before any assertion can end the test.
        setenv("PATH", c.m_bMailClient ? bin.c_str() : TempPath("nowhere").c_str(), 1);
        int code = -1;
        try {
            CTestApp app("/SHOWEXCEPTION");
            app.Create(nullptr);
        } catch (const CExited& exited) {
            code = exited.m_Code;
        }
        setenv("PATH", path.c_str(), 1);
        // Every case ends through the exit handler with code 1.
        EXPECT_EQ(code, 1) << name;
        EXPECT_EQ(ReadFile(TempPath("ui.txt")),
            "ErrorReport\tError\tThis 3D screensaver has encountered a problem and needs to close. We are sorry for "
            "the inconvenience.\tWe have created an error report that you can send to us. We will treat this report "
            "as confidential and anonymous. Please tell Quillbrook about this problem.\tDon't send\tSend Error Report\n")
            << name;
        EXPECT_EQ(FileExists(TempPath("mail-arguments")), c.m_bMailed) << name;
        if (c.m_bMailed) {
            const std::string report = GetLogFolder() + "Simple error report.txt";
            // The mail client gets a subject, the report file as attachment, and the recipient.
            // The attachment's content is the crashed log itself.
            EXPECT_EQ(ReadFile(TempPath("mail-arguments")),
                "--subject\nError report\n--attach\n" + report + "\nsupport@quillbrook.example\n");
            EXPECT_EQ(ReadFile(TempPath("mail-attachment")), crashedLog);
        }
        EXPECT_EQ(StoredReportDate(), c.m_bDateKept ? FormatReportDate(std::time(nullptr)) : "") << name;
        // The crashed run's log is left as it was.
        EXPECT_EQ(ReadFile(log), crashedLog);
    }
    unsetenv("MIREL_UI_BACKEND");
    unsetenv("MIREL_UI_RECORD");
    unsetenv("MIREL_UI_CONTROL");
}

TEST_F(ShellAppTest, StoredReportDateCountsOnlyInItsForm)
{
    // Only a six-digit string counts as a date. Five or seven digits, a non-digit, an empty string
    // and a DWORD of the same digits all read as "".
    const WString key = u"Software\\Quillbrook\\Simple 3D Screensaver";
    const struct
    {
        const char16_t* m_Stored;
        const char* m_Read;
    } cases[] = {{u"141226", "141226"}, {u"14122", ""}, {u"1412266", ""}, {u"14-226", ""}, {u"", ""}};
    for (const auto& c : cases) {
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, key, u"LastErrorReportTime", c.m_Stored, true), 0);
        EXPECT_EQ(ReadLastErrorReportDate(key), c.m_Read);
    }
    StoreDword(key, u"LastErrorReportTime", 141226);
    EXPECT_EQ(ReadLastErrorReportDate(key), "");
}

namespace
{
// Counts the music player's mute toggles.
class CMuteCounter : public IMusicBackend
{
public:
    // The counter is shared, so the test can still read it after the player that owns this backend
    // is gone.
    explicit CMuteCounter(std::shared_ptr<int> pCount) : m_pCount(std::move(pCount)) {}
    void Play(bool) override {}
    void Stop() override {}
    HRESULT SetVolume(int) override { return S_OK; }
    void ToggleMute() override { ++*m_pCount; }
    bool IsPlaying() override { return false; }
    float GetPosition() override { return 0.0f; }
    float GetDuration() override { return 0.0f; }

private:
    std::shared_ptr<int> m_pCount;
};

// The menu in short: ids, "g" for grey, "x"/"o" for a checked/unchecked switch, "|" for a separator.
std::string MenuSummary(const std::vector<STrayMenuItem>& menu)
{
    std::string summary;
    for (const STrayMenuItem& item : menu) {
        if (!summary.empty())
            summary += ' ';
        // Id 0 is a separator and gets "|" with no flags.
        if (item.m_Id == 0) {
            summary += '|';
            continue;
        }
        summary += std::to_string(item.m_Id) + (item.m_bGrey ? "g" : "");
        if (item.m_bCheckBox)
            summary += item.m_bChecked ? "x" : "o";
    }
    return summary;
}

// Every line of the file without its line ending; an empty list when it cannot be opened.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The tray callback message that the tray tests send, with wParam 15 and the mouse event in
// lParam.
constexpr UINT kTrayCallback = WM_USER + 1000;

// A live wallpaper (in-memory windows) with the recording tray, the stand-in
// helper and a music player whose mutes are counted.
class WallpaperTrayTest : public ShellAppTest
{
protected:
    // Switches the dialog and tray backend to recording, and gives every test here a compositing
    // manager so the wallpaper can start.
    void SetUp() override
    {
        ShellAppTest::SetUp();
        m_Record = TempPath("ui-record.txt");
        m_Control = TempPath("ui-control.txt");
        setenv("MIREL_UI_BACKEND", "record", 1);
        setenv("MIREL_UI_RECORD", m_Record.c_str(), 1);
        setenv("MIREL_UI_CONTROL", m_Control.c_str(), 1);
        m_bComposition = true;
    }
    void TearDown() override
    {
        Finish();
        unsetenv("MIREL_UI_BACKEND");
        unsetenv("MIREL_UI_RECORD");
        unsetenv("MIREL_UI_CONTROL");
        ShellAppTest::TearDown();
    }

    // Stores the wallpaper switches before the application is constructed, since Create reads
    // them. It returns a reference into m_pApp, which stays valid until Finish.
    CTestApp& Start(int sounds, int music)
    {
        Node settings;
        settings.AtUtf8("SoundsInWallpaper") = Node::Value(sounds);
        settings.AtUtf8("MusicInWallpaper") = Node::Value(music);
        StoreSettings(settings);
        m_pApp = std::make_unique<CTestApp>("/w");
        CTestApp& app = *m_pApp;
        EXPECT_EQ(app.Create(nullptr), 0);
        EXPECT_TRUE(app.m_bWallpaperLive);
        EXPECT_NE(app.m_hHelperWindow, nullptr);
        // The stand-in helper is another program's window, whose messages leave
        // this process: one of ours stands in for it, so they can be read here.
        m_hHelper = CreateWindowExW(0, u"LvCopyClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        app.m_hHelperWindow = m_hHelper;
        // Clears the start-up launches, so tests see only the programs their commands start.
        m_Started.clear();
        // A track with the counting backend, so music mutes can be counted.
        if (app.GetMusicPlayer())
            app.GetMusicPlayer()->AddTrack(std::make_unique<CMuteCounter>(m_pMutes), 0, 100);
        // Counters are reset after Create, so mutes and toggles made during start-up do not count.
        app.m_nToggleSounds = 0;
        *m_pMutes = 0;
        DrainMessages();
        return app;
    }

    // The wallpaper goes, with its icon (when its run did not take it away).
    void Finish()
    {
        // Destroys the application first, so its exit messages go out before the helper window is
        // destroyed.
        if (m_pApp) {
            m_pApp->DeleteDeviceObjects();
            m_pApp->DestroyMainWindow();
            m_pApp.reset();
        }
        // Deletes the tray icon in case the run left it.
        const NOTIFYICONDATAW icon;
        Shell_NotifyIconW(NIM_DELETE, &icon);
        DestroyHelperWindows();
        if (m_hHelper)
            DestroyWindow(m_hHelper);
        m_hHelper = nullptr;
        m_Helper = EHelper::ShowsWindow;
        DrainMessages();
    }

    // What the helper window received, in order: "start", "stop", "exit".
    std::string HelperMessages(const std::vector<MSG>& messages) const
    {
        // Ignores messages to other windows. Registered message ids are compared with the
        // application's own, so unknown ones show as "other".
        std::string received;
        for (const MSG& msg : messages) {
            if (msg.hwnd != m_hHelper)
                continue;
            received += received.empty() ? "" : " ";
            received += msg.message == m_pApp->m_uStartWallpaperMessage  ? "start"
                        : msg.message == m_pApp->m_uStopWallpaperMessage ? "stop"
                        : msg.message == m_pApp->m_uExitWallpaperMessage ? "exit"
                                                                         : "other";
        }
        return received;
    }

    static WString StoredSetting(const WString& name)
    {
        // Empty when the value is missing or unreadable.
        WString value;
        ReadRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Quillbrook\\Simple 3D Screensaver", name, value, true);
        return value;
    }

    std::vector<std::string> RecordLines(const std::string& kind) const
    {
        std::vector<std::string> lines;
        // Keeps the recorded lines whose first field starts with kind, such as "TrayAdd" or
        // "TrayMenu".
        for (const std::string& line : ReadLines(m_Record)) {
            if (line.compare(0, kind.size(), kind) == 0)
                lines.push_back(line);
        }
        return lines;
    }

    // The WM_COMMAND messages waiting, the rest drained.
    static std::vector<MSG> Commands()
    {
        // Drains the whole queue and keeps only the commands, so other messages cannot pile up for
        // the next step.
        std::vector<MSG> commands;
        for (const MSG& msg : DrainMessages()) {
            if (msg.message == WM_COMMAND)
                commands.push_back(msg);
        }
        return commands;
    }

    void Control(const std::string& lines)
    {
        // Appends answers for the recording backend to use, one per dialog or menu.
        std::ofstream(m_Control, std::ios::app) << lines;
    }

    std::string m_Record;
    std::string m_Control;
    std::unique_ptr<CTestApp> m_pApp;
    HWND m_hHelper = nullptr;
    std::shared_ptr<int> m_pMutes = std::make_shared<int>(0);
};
} // namespace

TEST_F(ShellAppTest, TrayMenuFollowsTheFlags)
{
    // Start is grey while active and Stop while inactive. 1008 and 1009 are checked when the
    // sounds or music switch is non-zero (2 counts too), and 1006 follows the stored session-start
    // value.
    const struct
    {
        bool m_bActive;
        int m_Sounds;
        int m_Music;
        bool m_bAutostart;
        const char* m_Menu;
    } cases[] = {
        {true, 0, 0, false, "1002g 1003 | 1007 | 1008o 1009o | 1004 | 1006o | 1001"},
        {false, 1, 0, true, "1002 1003g | 1007 | 1008x 1009o | 1004 | 1006x | 1001"},
        {false, 0, 2, false, "1002 1003g | 1007 | 1008o 1009x | 1004 | 1006o | 1001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Menu);
        // Writes the session-start command or an empty string before the application reads it.
        WriteRegistryString(
            HKEY_CURRENT_USER, kAutostartRunKey, kAutostartValueName, c.m_bAutostart ? AutostartCommand() : u"", true);
        CTestApp app("/w");
        // Flags are set by hand, and the menu is built without Create.
        app.m_bActive = c.m_bActive;
        app.GetSettings().AtUtf8("SoundsInWallpaper") = Node::Value(c.m_Sounds);
        app.GetSettings().AtUtf8("MusicInWallpaper") = Node::Value(c.m_Music);
        app.ReadAutostartState();
        const std::vector<STrayMenuItem> menu = app.BuildTrayMenu();
        EXPECT_EQ(MenuSummary(menu), c.m_Menu);
        std::string texts;
        for (const STrayMenuItem& item : menu)
            texts += item.m_Id ? WideToUtf8(item.m_Text) + ";" : "";
        EXPECT_EQ(texts, "Start;Stop;Restart;Enable sounds;Enable music;Settings...;Start with my session;Exit;");
    }
}

TEST_F(ShellAppTest, AutostartValueCountsWhateverItsLetterCase)
{
    // Ends in the "/w" argument, after a quoted path.
    const WString command = AutostartCommand();
    WString upper = command;
    // ASCII upper-casing. The assert below checks that the command has lower-case letters, so the
    // case really differs.
    for (char16_t& c : upper)
        c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
    ASSERT_NE(upper, command);
    const struct
    {
        const char* m_Name;
        WString m_Value;
        bool m_bOn;
    } cases[] = {
        {"the command", command, true},
        {"upper case", upper, true},
        {"empty", u"", false},
        {"a blank more", command + u" ", false},
        {"without quotes", command.substr(1, command.size() - 5) + u" /w", false},
        {"screensaver", command.substr(0, command.size() - 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        // Only the command itself, in any letter case, counts. The same result must come through
        // ReadAutostartState from the stored value.
        EXPECT_EQ(IsAutostartCommand(c.m_Value), c.m_bOn);
        WriteRegistryString(HKEY_CURRENT_USER, kAutostartRunKey, kAutostartValueName, c.m_Value, true);
        CTestApp app("/w");
        app.ReadAutostartState();
        EXPECT_EQ(app.IsAutostartWanted(), c.m_bOn);
    }
}

TEST_F(WallpaperTrayTest, MenuCommandsOnTheMainThread)
{
    const struct
    {
        const char* m_Name;
        int m_Sounds;
        int m_Music;
        std::vector<WORD> m_Commands;
        int m_SoundToggles;
        int m_MusicMutes;
        bool m_bActive;
        const char* m_Helper;
        const char16_t* m_StoredSounds;
        const char16_t* m_StoredMusic;
    } cases[] = {
        {"dismissed menu", 1, 1, {0}, 0, 0, true, "", u"2: 1", u"2: 1"},
        {"stop, start", 1, 1, {1003, 1002}, 2, 2, true, "stop start", u"2: 1", u"2: 1"},
        {"stop, start with both off", 0, 0, {1003, 1002}, 0, 0, true, "stop start", u"2: 0", u"2: 0"},
        {"music off and on while stopped", 1, 1, {1003, 1009, 1009, 1002}, 2, 2, true, "stop start", u"2: 1", u"2: 1"},
        {"music on while stopped", 1, 0, {1003, 1009, 1002}, 2, 1, true, "stop start", u"2: 1", u"2: 1"},
        {"sounds off", 1, 1, {1008}, 1, 0, true, "", u"2: 0", u"2: 1"},
        {"sounds on", 0, 1, {1008}, 1, 0, true, "", u"2: 1", u"2: 1"},
        {"music off", 1, 1, {1009}, 0, 1, true, "", u"2: 1", u"2: 0"},
        {"music on", 1, 0, {1009}, 0, 1, true, "", u"2: 1", u"2: 1"},
        {"stopped", 1, 1, {1003}, 1, 1, false, "stop", u"2: 1", u"2: 1"},
        // The switches are toggles: a second Stop or Start would undo the first.
        {"stop twice, start twice", 1, 1, {1003, 1003, 1002, 1002}, 2, 2, true, "stop start", u"2: 1", u"2: 1"},
        {"start while running", 1, 1, {1002}, 0, 0, true, "", u"2: 1", u"2: 1"},
        {"unknown id", 1, 1, {1005, 4711}, 0, 0, true, "", u"2: 1", u"2: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        CTestApp& app = Start(c.m_Sounds, c.m_Music);
        ASSERT_NE(app.GetMusicPlayer(), nullptr);
        // Each command returns 0 from the window procedure. Id 0 is a dismissed menu, and 1005 and
        // 4711 are not in the menu.
        for (const WORD id : c.m_Commands)
            EXPECT_EQ(Send(app, WM_COMMAND, MAKEWPARAM(id, 0)), 0);
        const std::vector<MSG> messages = DrainMessages();
        EXPECT_EQ(app.m_nToggleSounds, c.m_SoundToggles);
        EXPECT_EQ(*m_pMutes, c.m_MusicMutes);
        EXPECT_EQ(app.IsActive(), c.m_bActive);
        EXPECT_EQ(IsWindowVisible(app.GetMainWindow()) != 0, c.m_bActive);
        EXPECT_EQ(HelperMessages(messages), c.m_Helper);
        // No command here closes the wallpaper.
        EXPECT_FALSE(HasMessage(messages, WM_CLOSE));
        EXPECT_EQ(WideToUtf8(StoredSetting(u"SoundsInWallpaper")), WideToUtf8(c.m_StoredSounds));
        EXPECT_EQ(WideToUtf8(StoredSetting(u"MusicInWallpaper")), WideToUtf8(c.m_StoredMusic));
        Finish();
    }
}

TEST_F(WallpaperTrayTest, ExitRestartAndSettingsStartTheirPrograms)
{
    // Exit closes without starting anything. Restart starts this program with "/w" and closes, and
    // if that start fails it tries once more with the bare program name. Settings starts the
    // settings program with "/c" and does not close, even when that start fails.
    const struct
    {
        const char* m_Name;
        WORD m_Command;
        bool m_bStartFails;
        std::vector<std::vector<std::string>> m_Launches;
        bool m_bCloses;
    } cases[] = {
        {"exit", 1001, false, {}, true},
        {"restart", 1007, false, {{GetProgramPath(), "/w"}}, true},
        {"restart by name", 1007, true, {{GetProgramPath(), "/w"}, {"mirel-pond", "/w"}}, true},
        {"settings", 1004, false, {{GetProgramFolder() + "mirel-pond-scr", "/c"}}, false},
        {"settings that cannot start", 1004, true, {{GetProgramFolder() + "mirel-pond-scr", "/c"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        Start(1, 1);
        CTestApp& app = *m_pApp;
        // Set after Start, so only the command's launch fails and not the helper at start-up.
        if (c.m_bStartFails)
            m_Helper = EHelper::CannotStart;
        EXPECT_EQ(Send(app, WM_COMMAND, MAKEWPARAM(c.m_Command, 0)), 0);
        EXPECT_EQ(m_Started, c.m_Launches);
        EXPECT_EQ(HasMessage(DrainMessages(), WM_CLOSE), c.m_bCloses);
        if (c.m_bStartFails) {
            EXPECT_NE(LogText().find("failed ("), std::string::npos);
        }
        Finish();
    }
}

// 1006 writes the session-start value at once. A second 1006 turns the wish off and writes an
// empty string. Exit writes the current wish again even after the value was deleted, removes the
// tray icon once and sends "exit" to the helper.
TEST_F(WallpaperTrayTest, StartWithMySessionIsWrittenAtOnceAndAgainAtExit)
{
    CTestApp& app = Start(1, 1);
    const auto runValue = [] {
        WString value;
        return ReadRegistryString(HKEY_CURRENT_USER, kAutostartRunKey, kAutostartValueName, value, true) == S_OK
                   ? WideToUtf8(value)
                   : std::string("(none)");
    };
    EXPECT_EQ(runValue(), "(none)");
    Send(app, WM_COMMAND, MAKEWPARAM(1006, 0));
    EXPECT_EQ(runValue(), WideToUtf8(AutostartCommand()));
    EXPECT_EQ(MenuSummary(app.BuildTrayMenu()).find("1006x") != std::string::npos, true);
    // Twice: the flag as it was, the value still written.
    Send(app, WM_COMMAND, MAKEWPARAM(1006, 0));
    EXPECT_FALSE(app.IsAutostartWanted());
    EXPECT_EQ(runValue(), "");
    // Exit writes it again, takes the icon away and lets the helper go.
    DeleteRegistryValue(HKEY_CURRENT_USER, kAutostartRunKey, kAutostartValueName, true);
    Send(app, WM_COMMAND, MAKEWPARAM(1001, 0));
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(runValue(), "");
    EXPECT_EQ(HelperMessages(DrainMessages()), "exit");
    EXPECT_EQ(RecordLines("TrayDelete").size(), 1u);
}

// Start records the tray icon once. Only a right-button release shows the menu; a left-button
// release records none.
TEST_F(WallpaperTrayTest, RightClickShowsTheMenuAndItsChoiceComesBackAsACommand)
{
    CTestApp& app = Start(1, 0);
    ASSERT_EQ(RecordLines("TrayAdd").size(), 1u);
    EXPECT_EQ(RecordLines("TrayAdd")[0], "TrayAdd\t\t100");
    // Other clicks and a WM_COMMAND with a high word are left alone.
    EXPECT_EQ(Send(app, kTrayCallback, 15, WM_LBUTTONUP), 0);
    EXPECT_TRUE(RecordLines("TrayMenu").empty());

    Control("TrayMenu\t1003\n");
    // The recording backend answers 1003 from the control file. The choice comes back as a
    // WM_COMMAND posted to the main window, and dispatching it stops the wallpaper.
    EXPECT_EQ(Send(app, kTrayCallback, 15, WM_RBUTTONUP), 0);
    ASSERT_EQ(RecordLines("TrayMenu").size(), 1u);
    EXPECT_EQ(RecordLines("TrayMenu")[0],
        "TrayMenu\t1002 Start [grey]\t1003 Stop\t-\t1007 Restart\t-\t1008 Enable sounds [checked]\t1009 Enable "
        "music\t-\t1004 Settings...\t-\t1006 Start with my session\t-\t1001 Exit");
    std::vector<MSG> messages = Commands();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].hwnd, app.GetMainWindow());
    EXPECT_EQ(messages[0].wParam, 1003u);
    DispatchMessageW(&messages[0]);
    EXPECT_FALSE(app.IsActive());

    // Stop is grey now and cannot be chosen; with no choice waiting either,
    // the menu is dismissed, which changes nothing.
    Control("TrayMenu\t1003\n");
    for (int menu = 2; menu <= 3; ++menu) {
        Send(app, kTrayCallback, 15, WM_RBUTTONUP);
        messages = Commands();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].wParam, 0u);
        DispatchMessageW(&messages[0]);
        ASSERT_EQ(RecordLines("TrayMenu").size(), static_cast<size_t>(menu));
        EXPECT_NE(RecordLines("TrayMenu").back().find("1002 Start\t1003 Stop [grey]"), std::string::npos);
    }
    EXPECT_FALSE(app.IsActive());
}

TEST_F(WallpaperTrayTest, CompositionLostStopsWithABalloonAndTheIconStays)
{
    CTestApp& app = Start(1, 1);
    // The composition-change message, named in the log check below. It stops the wallpaper, hides
    // it, tells the helper "stop", mutes sounds and music, and shows one balloon, while the tray
    // icon stays.
    Send(app, 0x031E);
    EXPECT_FALSE(app.IsActive());
    EXPECT_FALSE(IsWindowVisible(app.GetMainWindow()));
    EXPECT_EQ(HelperMessages(DrainMessages()), "stop");
    EXPECT_EQ(app.m_nToggleSounds, 1);
    EXPECT_EQ(*m_pMutes, 1);
    const std::vector<std::string> balloons = RecordLines("TrayBalloon");
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0], "TrayBalloon\t\tWallpaper has been stopped.\t3000");
    EXPECT_TRUE(RecordLines("TrayDelete").empty());
    EXPECT_NE(LogText().find("WM_DWMCOMPOSITIONCHANGED"), std::string::npos);
    // The compositor comes back, which is another change: the wallpaper stays
    // stopped and muted, and Start brings sound and music back.
    Send(app, 0x031E);
    EXPECT_EQ(HelperMessages(DrainMessages()), "");
    EXPECT_EQ(app.m_nToggleSounds, 1);
    EXPECT_EQ(*m_pMutes, 1);
    Send(app, WM_COMMAND, MAKEWPARAM(1002, 0));
    EXPECT_TRUE(app.IsActive());
    EXPECT_EQ(app.m_nToggleSounds, 2);
    EXPECT_EQ(*m_pMutes, 2);

    // The tray host restarted: the icon goes back in.
    Send(app, RegisterWindowMessageW(u"TaskbarCreated"));
    EXPECT_EQ(RecordLines("TrayModify").size(), 1u);
    // Settings changes of the desktop's wallpaper are swallowed.
    EXPECT_EQ(Send(app, 0x001A, 20), 0);
}

// A close request handled while the scene starts must not tear down inside Create. The start
// finishes, and then Run closes with 0 after releasing the scene once, without a message box.
TEST_F(ShellAppTest, ACloseRequestWhileStartingClosesOnceStartedWithCodeZero)
{
    setenv("MIREL_UI_BACKEND", "record", 1);
    setenv("MIREL_UI_RECORD", TempPath("ui.txt").c_str(), 1);
    const struct
    {
        const char* m_Name;
        const char* m_Switch;
        UINT m_Message;
        WPARAM m_wParam;
    } cases[] = {
        {"the window is closed", "", WM_CLOSE, 0},
        {"another program takes the front", "", WM_ACTIVATEAPP, 0},
        {"the wallpaper's window is closed", "/w", WM_CLOSE, 0},
        {"the tray's Exit", "/w", WM_COMMAND, 1001},
        {"the tray's Restart", "/w", WM_COMMAND, 1007},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        std::filesystem::remove(TempPath("ui.txt"));
        m_bComposition = true;
        CTestApp app(c.m_Switch);
        int releasedWhileStarting = -1;
        // Runs inside InitScene. It posts the case's message and dispatches the whole queue, as
        // the real start's splash would, then records how often the scene had been released at
        // that point.
        app.m_OnInitScene = [&] {
            PostMessageW(app.GetMainWindow(), c.m_Message, c.m_wParam, 0);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            releasedWhileStarting = app.m_nReleaseScene;
        };
        ASSERT_EQ(app.Create(nullptr), 0);
        // Torn down inside the start, the loop would never see its end.
        ASSERT_EQ(releasedWhileStarting, 0);
        EXPECT_TRUE(IsWindow(app.GetMainWindow()));

        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(app.m_nReleaseScene, 1);
        EXPECT_FALSE(IsWindow(app.GetMainWindow()));
        const std::string record = ReadFile(TempPath("ui.txt"));
        EXPECT_EQ(record.find("MessageBox"), std::string::npos) << record;
        // A wallpaper also removes its tray icon on this path.
        if (std::string(c.m_Switch) == "/w") {
            EXPECT_NE(record.find("TrayDelete"), std::string::npos) << record;
        }
        EXPECT_NE(LogText().find("Close requested while starting: closing once started"), std::string::npos);
        app.DestroyMainWindow();
    }
    unsetenv("MIREL_UI_BACKEND");
    unsetenv("MIREL_UI_RECORD");
}

// What the shell starts and never waits for (the tray's "Settings...", the
// wallpaper's helper) must not stay a zombie for the wallpaper's life.
TEST(SystemProbesTest, ProgramsStartedAreReapedWhenTheyEnd)
{
    // Real probes, not the fixture's scripted ones. The spawn starts a program that ends at once.
    ResetSystemProbes();
    const int processId = SystemProbes().m_SpawnProcess({"true"});
    ASSERT_GT(processId, 0);
    // A zombie keeps its /proc entry (state Z) until its parent reaps it.
    const std::string stat = "/proc/" + std::to_string(processId) + "/stat";
    // Polls for up to 20 s. The /proc entry goes away only after the parent reaps the ended child.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::filesystem::exists(stat) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::filesystem::exists(stat)) << ReadFile(stat);
}
