// The window framework of the renderer: finds the monitors, makes the render
// windows, runs the message loop that renders whenever it is idle, follows the
// monitor power and the power plan, and closes everything in order on WM_CLOSE.
// The screensaver application derives from it and fills in the operations the
// loop calls (Render, CheckStopEvent, DeleteDeviceObjects...).
#pragma once

#include "Engine/ElapsedTimer.h"

#include "platform/named_sync.h"
#include "platform/winmsg.h"
#include "platform/wstr.h"

#include <cstdint>
#include <memory>
#include <string>

class GoogleAnalytics;
class HttpHitSender;

// One monitor the renderer may use.
struct MonitorInfo
{
    WString m_DeviceName;
    WString m_Description;
    // The rectangle lies on a monitor; an entry without one gets no window.
    bool m_bHasMonitor = false;
    LONG m_Left = 0;
    LONG m_Top = 0;
    LONG m_Right = 0;
    LONG m_Bottom = 0;
    DWORD m_DeviceNumber = 0;
    HWND m_hWindow = nullptr;
    DWORD m_RefreshRate = 0;
    // 1.0, or the display mode's height over the monitor's when a mode other than
    // the desktop's is used (at most 1.0).
    float m_fScale = 1.0f;
    // The monitor itself: its window covers it whatever the display mode, while
    // left..bottom shrink to the mode's size, which the engine renders at.
    RECT m_rcScreen{};
};

constexpr int kMaxMonitors = 9;

// Exit codes of start-up failures: a failed start must not look like success.
constexpr int kExitNoCompositing = 3;
constexpr int kExitNoMainWindow = 4;
constexpr int kExitDeviceObjectsFailed = 5;
constexpr int kExitTakeOverTimedOut = 6;
// 7 is the window system's: the display was lost (platform/winmsg.h).
// An engine failure during a frame.
constexpr int kExitFrameFailed = 8;
// The longest wait for the wallpaper helper's window.
constexpr DWORD kHelperWindowLimitMs = 10000;

// The window class of every render and black window; the front end finds the
// renderer by it.
extern const WCHAR kWindowClassName[];

class CD3DApplication
{
public:
    CD3DApplication();
    virtual ~CD3DApplication();
    CD3DApplication(const CD3DApplication&) = delete;
    CD3DApplication& operator=(const CD3DApplication&) = delete;

    virtual HRESULT ConfirmDevice(void* pCaps, DWORD behavior, DWORD format);
    virtual int OneTimeSceneInit();
    virtual int InitDeviceObjects();
    virtual int Render();
    virtual int DeleteDeviceObjects();
    virtual int FinalCleanup();
    virtual bool IsMonitorOn() const;
    virtual bool IsRenderingAllowed();
    virtual void PollMonitorPower();
    virtual int CheckStopEvent();
    virtual void SelectDisplayMode(int monitor);
    virtual HRESULT Create(HINSTANCE instance);
    virtual int Run();
    virtual LRESULT MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnMonitorPowerChanged(bool on);
    virtual void OnResumeFromSuspend();
    virtual std::string GetProductName();
    virtual std::string GetReportLanguage();
    virtual std::string GetBuildHash();

    HRESULT Initialize3DEnvironment();
    void EnumerateMonitors();
    void LogSystemInfo();
    void PreciseSleep(DWORD milliseconds);
    void DestroyMainWindow();
    // Clears the active flag and posts WM_CLOSE to the window.
    void RequestClose(HWND window);
    // Bytes, 0 when unknown.
    std::uint32_t GetVideoMemorySize();
    static LRESULT StaticMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // One pass of the loop without a message: stop event, monitor power,
    // rendering, the suspend countdown. Run calls it; tests drive it directly.
    void IdlePass();
    // Step 4 of Create: which monitors and display mode the mode allows.
    void ChooseMonitors();
    // The wallpaper's helper program beside the renderer, and its window.
    void StartWallpaperHelper();

    bool IsWallpaper() const { return m_bWallpaper; }
    bool IsActive() const { return m_bActive; }
    bool IsReady() const { return m_bReady; }
    HWND GetMainWindow() const { return m_hWnd; }
    int GetMonitorCount() const { return m_nMonitorCount; }
    const MonitorInfo& GetMonitor(int index) const { return m_Monitors[index]; }
    int GetCurrentMonitor() const { return m_nCurrentMonitor; }
    bool IsMultiMonitor() const { return m_bMultiMonitor; }
    bool IsBlackScreens() const { return m_bBlackScreens; }
    bool UsesDesktopResolution() const { return m_bUseDesktopResolution; }
    DWORD GetDisplayModeWidth() const { return m_dwModeWidth; }
    DWORD GetDisplayModeHeight() const { return m_dwModeHeight; }
    DWORD GetDisplayModeFormat() const { return m_dwModeFormat; }
    DWORD GetSuspendIdleTimeout() const { return m_dwIdleTimeout; }
    float GetSuspendCountdown() const { return m_fSuspendCountdown; }
    bool HasStartedUsageStatistics() const { return m_bUsageStatisticsStarted; }
    bool HasUsageStatisticsClient() const { return m_pAnalytics != nullptr; }

protected:
    void StartUsageStatistics();
    // The sender of the statistics' hits; tests record the hits instead.
    virtual std::unique_ptr<HttpHitSender> MakeHitSender(const std::string& baseUrl);
    // "supportSession" each time 300 s of rendering have added up.
    void UpdateUsageStatistics();
    // The power plan and the suspend countdown of Create.
    void SetUpSuspendCountdown(double idleSeconds);
    void OnInputActivity(HWND window);
    // A window of the wallpaper wholly covered by others, or no longer.
    void OnCoverChanged(HWND window, bool bCovered);
    // Logs the cover as it is now, unless the last minute had its share of
    // cover lines; the changes not logged are counted in the next line.
    void LogCoverState();
    LRESULT OnPowerBroadcast(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnClose(HWND window);
    void UpdateSuspendCountdown();
    // The monitor power as the window system reports it, sent to the main window
    // as the power-setting notification when it changes.
    void PollPowerNotification();

    // Mode flags.
    bool m_bWallpaper = false;
    bool m_bCompositionHosted = false;
    bool m_bWallpaperLive = false;

    // Registered messages of the wallpaper helper.
    UINT m_uStartWallpaperMessage = 0;
    UINT m_uStopWallpaperMessage = 0;
    UINT m_uExitWallpaperMessage = 0;
    UINT m_uSetZOrderMessage = 0;
    UINT m_uEndLabelEditMessage = 0;
    UINT m_uBeginLabelEditMessage = 0;
    HWND m_hHelperWindow = nullptr;

    // Monitors and the display mode.
    MonitorInfo m_Monitors[kMaxMonitors];
    int m_nMonitorCount = 0;
    int m_nCurrentMonitor = 0;
    bool m_bMultiMonitor = false;
    bool m_bBlackScreens = false;
    bool m_bUseDesktopResolution = true;
    DWORD m_dwModeWidth = 0;
    DWORD m_dwModeHeight = 0;
    DWORD m_dwModeFormat = 0;

    // Windows.
    HWND m_hWnd = nullptr;
    WString m_strWindowTitle = u"D3D9 Application";
    DWORD m_dwWindowStyle = 0;
    RECT m_rcWindowBounds{};
    RECT m_rcWindowClient{};
    DWORD m_dwBackBufferWidth = 0;
    DWORD m_dwBackBufferHeight = 0;
    float m_fReferenceScaleX = 1.0f;
    float m_fReferenceScaleY = 1.0f;

    // State.
    bool m_bActive = false;
    bool m_bReady = false;
    // Set while Create runs: the splash pumps the queue, and a close that comes
    // then waits for the start to finish (m_bCloseAfterStart).
    bool m_bStarting = false;
    bool m_bCloseAfterStart = false;
    bool m_bMonitorOn = true;
    bool m_bWindowed = true;

    // Power.
    HANDLE m_hMonitorPowerTimerStopEvent = nullptr;
    HANDLE m_hMonitorPowerTimerStartEvent = nullptr;
    HANDLE m_hMonitorPowerTimerRestartEvent = nullptr;
    HANDLE m_hMonitorPowerOffEvent = nullptr;
    // The monitor power is followed through the window system (notification).
    bool m_bPowerNotification = false;
    bool m_bLastReportedMonitorOn = true;
    DWORD m_dwLastPowerPoll = 0;
    // No monitor device to poll on this platform: the notification covers it.
    bool m_bMonitorDevice = false;
    UINT m_uTimerResolution = 0;
    DWORD m_dwIdleTimeout = 0;
    float m_fSuspendCountdown = 0.0f;
    bool m_bCountdownTickTaken = false;
    DWORD m_dwLastCountdownTick = 0;

    // Usage statistics (its client comes with the statistics).
    std::shared_ptr<GoogleAnalytics> m_pAnalytics;
    CElapsedTimer m_AnalyticsTimer;
    bool m_bUsageStatisticsStarted = false;

    std::int64_t m_nPresetVideoMemory = -1;
    bool m_bMonitorSleepDisabled = false;

    // What Run returns once the window has closed: 0, or why the run failed.
    int m_nExitCode = 0;
    // The loop's render permission, computed after each rendered pass.
    bool m_bRenderingAllowed = true;
    // The first WM_MOUSEMOVE only records its position.
    bool m_bMousePositionKnown = false;
    std::int16_t m_LastMouseX = 0;
    std::int16_t m_LastMouseY = 0;
    // Start of the last rendered frame, for the minimum frame interval.
    DWORD m_dwLastRenderTick = 0;
    bool m_bRenderedOnce = false;
    // The test crash (MIREL_TEST_CRASH) comes after the first frame.
    bool m_bTestCrashDone = false;
    // Whether another screensaver runs, asked at most once a second.
    bool m_bScreensaverSeen = false;
    bool m_bScreensaverPolled = false;
    DWORD m_dwLastScreensaverPoll = 0;
    // Which monitors' windows other windows cover wholly; a wallpaper whose
    // windows are all covered draws nothing.
    bool m_bWindowCovered[kMaxMonitors] = {};
    bool m_bAllCovered = false;
    // A window flickering over the wallpaper changes its cover many times a
    // second: the ticks of the last cover lines, oldest at the next index.
    static constexpr int kCoverLinesPerMinute = 4;
    DWORD m_dwCoverLineTicks[kCoverLinesPerMinute] = {};
    int m_nNextCoverLine = 0;
    int m_nCoverLines = 0;
    // Changes since the last cover line, the one to log among them.
    unsigned m_nUnloggedCoverChanges = 0;
};

// The application instance that StaticMsgProc passes messages to.
extern CD3DApplication* g_pD3DApp;
