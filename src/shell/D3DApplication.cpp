// The framework's start: construction, the monitors, the main window and the
// further windows, the system lines of the log and the suspend countdown.
#include "D3DApplication.h"

#include "ShellLog.h"
#include "SystemProbes.h"

#include "Engine/util/StringUtils.h"
#include "platform/desktop_host.h"
#include "platform/diag.h"
#include "platform/display.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "platform/ui.h"
#include "platform/wstr.h"
#include "shared/WinUtils.h"

#include <algorithm>
#include <ctime>

// The one class registered in Create; the main window and each window for another monitor use it.
const WCHAR kWindowClassName[] = u"Direct3D Window";

// Set by the constructor; the destructor clears it only while it still points at that object, so a
// newer instance keeps its place.
CD3DApplication* g_pD3DApp = nullptr;

namespace
{
// Power actions as the power plan's log lines number them.
constexpr unsigned kPowerActionNone = 0;
constexpr unsigned kPowerActionSleep = 2;
constexpr unsigned kPowerActionHibernate = 3;
constexpr unsigned kPowerActionOther = 6;

// Any action besides Ignore, Suspend and Hibernate is logged as 6.
unsigned PowerActionNumber(EIdleAction action)
{
    switch (action) {
    case EIdleAction::Ignore:
        return kPowerActionNone;
    case EIdleAction::Suspend:
        return kPowerActionSleep;
    case EIdleAction::Hibernate:
        return kPowerActionHibernate;
    default:
        return kPowerActionOther;
    }
}
} // namespace

CD3DApplication::CD3DApplication()
{
    g_pD3DApp = this;
    // The screensaver manager that creates these lives outside the program; a
    // missing one stays null.
    m_hMonitorPowerTimerStopEvent =
        OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Quillbrook screensaver manager event stop timer");
    m_hMonitorPowerTimerStartEvent =
        OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Quillbrook screensaver manager event start timer");
    m_hMonitorPowerTimerRestartEvent =
        OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Quillbrook screensaver manager event restart timer");
    // This event is opened for waiting only, the other three only for setting.
    m_hMonitorPowerOffEvent = OpenEventW(SYNCHRONIZE, FALSE, u"Quillbrook screensaver manager event monitor power off");
}

CD3DApplication::~CD3DApplication()
{
    // Each open handle is closed once and nulled.
    for (HANDLE* pEvent : {&m_hMonitorPowerTimerStopEvent, &m_hMonitorPowerTimerStartEvent,
             &m_hMonitorPowerTimerRestartEvent, &m_hMonitorPowerOffEvent}) {
        if (*pEvent) {
            CloseHandle(*pEvent);
            *pEvent = nullptr;
        }
    }
    // Power polling stops and the statistics object is released before the global is cleared.
    m_bPowerNotification = false;
    m_pAnalytics.reset();
    if (g_pD3DApp == this)
        g_pD3DApp = nullptr;
}

// The base hooks do nothing and report success as 0, so Create goes on through them.
HRESULT CD3DApplication::ConfirmDevice(void* /*pCaps*/, DWORD /*behavior*/, DWORD /*format*/)
{
    return 0;
}

int CD3DApplication::OneTimeSceneInit()
{
    return 0;
}

int CD3DApplication::InitDeviceObjects()
{
    return 0;
}

int CD3DApplication::Render()
{
    return 0;
}

int CD3DApplication::DeleteDeviceObjects()
{
    return 0;
}

int CD3DApplication::FinalCleanup()
{
    return 0;
}

bool CD3DApplication::IsMonitorOn() const
{
    return m_bMonitorOn;
}

int CD3DApplication::CheckStopEvent()
{
    return 0;
}

void CD3DApplication::SelectDisplayMode(int /*monitor*/) {}

void CD3DApplication::OnMonitorPowerChanged(bool /*on*/) {}

void CD3DApplication::OnResumeFromSuspend() {}

// Base answers: "Undefined" product, English report language, empty build hash.
std::string CD3DApplication::GetProductName()
{
    return "Undefined";
}

std::string CD3DApplication::GetReportLanguage()
{
    return "en";
}

std::string CD3DApplication::GetBuildHash()
{
    return std::string();
}

std::uint32_t CD3DApplication::GetVideoMemorySize()
{
    // For example, 8,589,934,592 bytes (8 GiB) read as 4,294,967,295.
    const std::uint64_t bytes = SystemProbes().m_GetVideoMemoryBytes();
    // The count is 32-bit; larger cards read as the largest count.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
}

void CD3DApplication::EnumerateMonitors()
{
    // Counting restarts at 0; at most kMaxMonitors monitors are kept and later ones are dropped.
    m_nMonitorCount = 0;
    const std::vector<CMonitorInfo> monitors = SystemProbes().m_GetMonitors();
    for (size_t n = 0; n < monitors.size() && m_nMonitorCount < kMaxMonitors; ++n) {
        const CMonitorInfo& found = monitors[n];
        MonitorInfo& entry = m_Monitors[m_nMonitorCount];
        // Reset first, so nothing carries over from an earlier enumeration, not even a window
        // handle or scale.
        entry = MonitorInfo();
        entry.m_DeviceName = Utf8ToWide(found.m_Name);
        entry.m_Description = Utf8ToWide(found.m_Name);
        // The count rises on every pass, so the device number equals the entry's index;
        // Initialize3DEnvironment indexes m_Monitors by m_nCurrentMonitor and depends on that
        // match.
        entry.m_DeviceNumber = static_cast<DWORD>(n);
        // Every monitor keeps its real position, the primary one included.
        entry.m_Left = found.m_Left;
        entry.m_Top = found.m_Top;
        entry.m_Right = found.m_Right;
        entry.m_Bottom = found.m_Bottom;
        entry.m_rcScreen = RECT{found.m_Left, found.m_Top, found.m_Right, found.m_Bottom};
        // A monitor with no width or height gets no window in Create or in
        // Initialize3DEnvironment.
        entry.m_bHasMonitor = found.m_Right > found.m_Left && found.m_Bottom > found.m_Top;
        entry.m_RefreshRate = found.m_RefreshHz;
        ShellLog(FormatString("Monitor %u found. l: %i r: %i t: %i b: %i %u Hz", static_cast<unsigned>(m_nMonitorCount),
            entry.m_Left, entry.m_Right, entry.m_Top, entry.m_Bottom, entry.m_RefreshRate));
        ++m_nMonitorCount;
    }
}

void CD3DApplication::ChooseMonitors()
{
    // Wallpaper runs on one monitor with no black screens on the others; multi-monitor starts its
    // main window on monitor 0.
    if (m_bWallpaper) {
        m_bMultiMonitor = false;
        m_bBlackScreens = false;
    } else if (m_bMultiMonitor) {
        m_nCurrentMonitor = 0;
    }
    if (m_bWallpaper || m_bMultiMonitor)
        m_bUseDesktopResolution = true;
    // An index past the list falls back to 0: monitor 3 with two monitors found becomes 0, as does
    // any index when none was found.
    if (m_nCurrentMonitor < 0 || m_nCurrentMonitor >= m_nMonitorCount)
        m_nCurrentMonitor = 0;
}

// Creation order is: log the system, list and choose monitors, make the window, set up the scene
// and the device, then start statistics, power polling and, for the screensaver, the suspend
// countdown. m_bStarting stays true until the end.
HRESULT CD3DApplication::Create(HINSTANCE instance)
{
    m_bStarting = true;
    CSystemProbes& probes = SystemProbes();
    double idleSeconds = 0.0;
    // A failed idle query counts as no idle time, so the countdown later starts at the full
    // time-out.
    if (!probes.m_GetIdleSeconds(&idleSeconds)) {
        ShellLog(FormatString("PM: GetLastInputInfo call failed! Error code: %u\n", 0u));
        idleSeconds = 0.0;
    }
    // The clock of the loop counts whole milliseconds.
    m_uTimerResolution = 1;
    ShellLog(FormatString("Multimedia timer resolution: %u", m_uTimerResolution));

    // Monitors are listed and chosen before the window, which is placed on the chosen monitor's
    // rectangle.
    LogSystemInfo();
    EnumerateMonitors();
    ChooseMonitors();

    // An existing window is kept; class registration and window creation happen only for the
    // first.
    if (!m_hWnd) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = StaticMsgProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kWindowClassName;
        RegisterClassExW(&windowClass);

        if (m_bWallpaper) {
            m_bCompositionHosted = probes.m_IsCompositionEnabled();
            // Registering the same names gives the same message numbers in every process, so the
            // helper and this window agree on them.
            if (m_bCompositionHosted) {
                m_uStopWallpaperMessage = RegisterWindowMessageW(u"QuillbrookStopWallpaper");
                m_uStartWallpaperMessage = RegisterWindowMessageW(u"QuillbrookStartWallpaper");
                m_uExitWallpaperMessage = RegisterWindowMessageW(u"QuillbrookExitWallpaper");
                m_uSetZOrderMessage = RegisterWindowMessageW(u"QuillbrookSetZOrder");
                m_uEndLabelEditMessage = RegisterWindowMessageW(u"QuillbrookEndLabelEdit");
                m_uBeginLabelEditMessage = RegisterWindowMessageW(u"QuillbrookBeginLabelEdit");
            } else {
                MessageBoxW(nullptr, u"A compositing window manager is required for the wallpaper!", u"Error",
                    MB_ICONERROR);
                // Without compositing the program ends with kExitNoCompositing right after the
                // box.
                Exit(kExitNoCompositing);
            }
        }

        m_dwWindowStyle = WS_POPUP | WS_VISIBLE;
        for (int i = 0; i < m_nMonitorCount; ++i) {
            MonitorInfo& entry = m_Monitors[i];
            if (!entry.m_bHasMonitor)
                continue;
            if (!m_bUseDesktopResolution) {
                // With a display mode the picture is scaled by mode height over monitor height,
                // capped at 1: 720 on a 1080-tall monitor gives 0.667, and 1440 gives 1. Right and
                // bottom shrink to the mode's size while m_rcScreen keeps the monitor's.
                entry.m_fScale = std::min(
                    static_cast<float>(m_dwModeHeight) / static_cast<float>(entry.m_Bottom - entry.m_Top), 1.0f);
                entry.m_Right = entry.m_Left + static_cast<LONG>(m_dwModeWidth);
                entry.m_Bottom = entry.m_Top + static_cast<LONG>(m_dwModeHeight);
            }
            // Only the chosen monitor gets the main window here; Initialize3DEnvironment makes the
            // others.
            if (entry.m_DeviceNumber != static_cast<DWORD>(m_nCurrentMonitor))
                continue;
            // Behind the desktop icons the window lives in the desktop's icon
            // view container. Another display mode does not switch the
            // monitor: the window covers it and the engine scales its picture
            // up to the window.
            const RECT& screen = entry.m_rcScreen;
            HWND parent = nullptr;
            if (m_bCompositionHosted) {
                m_dwWindowStyle = WS_CHILD | WS_VISIBLE;
                parent = FindWindowExW(GetDesktopHost(screen), nullptr, u"SHELLDLL_DefView", nullptr);
            }
            // The window spans m_rcScreen, the whole monitor, even when a smaller mode was set
            // above.
            entry.m_hWindow = CreateWindowExW(0, kWindowClassName, m_strWindowTitle.c_str(), m_dwWindowStyle,
                screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top, parent, nullptr,
                instance, nullptr);
            m_hWnd = entry.m_hWindow;
            // The helper starts only for a created, composition-hosted window; a failed start
            // clears m_bCompositionHosted again.
            if (m_hWnd && m_bCompositionHosted) {
                probes.m_WatchCompositionChanges(m_hWnd);
                StartWallpaperHelper();
            }
        }
    }
    if (!m_hWnd) {
        // Without a display there is no box to tell the user in: the reason
        // goes to the terminal as well.
        const std::string displayFailure = probes.m_GetDisplayOpenFailure ? probes.m_GetDisplayOpenFailure() : "";
        if (!displayFailure.empty())
            PlatformLogAndTerminal(displayFailure);
        ShellLog("Failed to create window.");
        Exit(kExitNoMainWindow);
    }
    // An ending signal from here on is a close request like any other.
    SetCloseSignalWindow(m_hWnd);

    // The style and the outer and client rectangles are read back from the window as it was
    // actually created.
    m_dwWindowStyle = static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_STYLE));
    GetWindowRect(m_hWnd, &m_rcWindowBounds);
    GetClientRect(m_hWnd, &m_rcWindowClient);

    // Scene setup runs after the window exists and before the device objects are made.
    OneTimeSceneInit();

    if (Initialize3DEnvironment() < 0) {
        CloseWindow(m_hWnd);
        Exit(kExitDeviceObjectsFailed);
    }

    // Any stored "DisableAnalytics", even an empty one, keeps the statistics off.
    WString disableAnalytics;
    const HRESULT read =
        ReadRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Quillbrook", u"DisableAnalytics", disableAnalytics, true);
    // A negative result, meaning the value is missing or unreadable, is the only case that starts
    // the statistics.
    if (read < 0)
        StartUsageStatistics();

    bool monitorOn = true;
    // Power polling starts only when the monitor's power state can be read; that first state and
    // time become its baseline.
    if (probes.m_GetMonitorPowerState(&monitorOn)) {
        m_bPowerNotification = true;
        m_bLastReportedMonitorOn = monitorOn;
        m_dwLastPowerPoll = probes.m_GetTickCount();
        ShellLog("Register power setting notifications SUCCESSFUL");
    }

    // The wallpaper neither marks the screensaver as running nor counts down to suspend.
    if (!m_bWallpaper) {
        SystemProbes().m_SetScreensaverRunning(true);
        ShellLog(FormatString("PM: current idle timeout: %f\n", idleSeconds));
        if (m_hMonitorPowerTimerStopEvent)
            ShellLog("PM: Found m_hMonitorPowerTimerStopEvent");
        if (m_hMonitorPowerTimerStartEvent)
            ShellLog("PM: Found m_hMonitorPowerTimerStartEvent");
        if (m_hMonitorPowerTimerRestartEvent)
            ShellLog("PM: Found m_hMonitorPowerTimerRestartEvent");
        if (m_hMonitorPowerOffEvent)
            ShellLog("PM: Found m_hMonitorPowerOffEvent");
        SetUpSuspendCountdown(idleSeconds);
    }

    m_bReady = true;
    m_bStarting = false;
    // A close asked for while starting is sent only now, once the window and device are ready.
    if (m_bCloseAfterStart)
        RequestClose(m_hWnd);
    return 0;
}

void CD3DApplication::StartWallpaperHelper()
{
    CSystemProbes& probes = SystemProbes();
    // It learns whom to serve (and to end with) from its argument, and names
    // its window after it.
    const std::string processId = std::to_string(GetCurrentProcessId());
    const int process = probes.m_SpawnProcess({GetProgramFolder() + "mirel-pond-helper", processId});
    // A failed spawn, shown by a negative result, turns composition hosting off before any message
    // filter is changed.
    if (process < 0) {
        ShellLog("FAILED to start layered wallpaper!");
        m_bCompositionHosted = false;
        return;
    }
    // The helper sends us these from its own process.
    for (const UINT message : {m_uSetZOrderMessage, m_uEndLabelEditMessage, m_uBeginLabelEditMessage})
        ChangeWindowMessageFilter(message, MSGFLT_ADD);
    // A renderer that just handed over to us may still have its helper: only
    // ours will do.
    const WString title = Utf8ToUtf16(processId);
    const DWORD started = probes.m_GetTickCount();
    // Polls every millisecond for a window of class LvCopyClass titled with this process id, for
    // up to kHelperWindowLimitMs.
    while (!(m_hHelperWindow = FindWindowW(u"LvCopyClass", title.c_str()))) {
        // A helper that crashed or never shows its window must not hold the
        // wallpaper up for ever.
        if (probes.m_GetTickCount() - started >= kHelperWindowLimitMs) {
            ShellLog(FormatString("The wallpaper helper showed no window within %u ms; going on without it",
                static_cast<unsigned>(kHelperWindowLimitMs)));
            m_bCompositionHosted = false;
            return;
        }
        PreciseSleep(1);
    }
}

void CD3DApplication::SetUpSuspendCountdown(double idleSeconds)
{
    CSystemProbes& probes = SystemProbes();
    CPowerPlan plan;
    int error = 0;
    // Without a readable plan the countdown keeps whatever value it had.
    if (!probes.m_GetPowerPlan(&plan, &error)) {
        ShellLog(FormatString("PM: GetCurrentPowerPolicies call failed! Error code: %u", static_cast<unsigned>(error)));
        return;
    }
    // The system keeps one idle action and time-out for mains and battery.
    const unsigned action = PowerActionNumber(plan.m_IdleAction);
    // The Ac and Dc lines repeat the same values, and fields the plan does not carry are logged as
    // 0.
    ShellLog(FormatString("PM: IdleAc.Action: %u", action));
    ShellLog(FormatString("PM: IdleDc.Action: %u", action));
    ShellLog(FormatString("PM: IdleAc.Flags: %u", 0u));
    ShellLog(FormatString("PM: IdleDc.Flags: %u", 0u));
    ShellLog(FormatString("PM: IdleAc.EventCode: %u", 0u));
    ShellLog(FormatString("PM: IdleDc.EventCode: %u", 0u));
    ShellLog(FormatString("PM: IdleTimeoutAc: %u", plan.m_IdleTimeoutSeconds));
    ShellLog(FormatString("PM: IdleTimeoutDc: %u", plan.m_IdleTimeoutSeconds));
    ShellLog(FormatString("PM: VideoTimeoutAc: %u", 0u));
    ShellLog(FormatString("PM: VideoTimeoutDc: %u", 0u));
    m_dwIdleTimeout = plan.m_IdleTimeoutSeconds;

    const int acLine = probes.m_GetAcLineStatus();
    // 255 means the line status is unknown; 0 means battery.
    if (acLine != 255) {
        ShellLog(FormatString("PM: ACLineStatus: %u\n", static_cast<unsigned>(acLine)));
        // On battery the battery's time-out counts; here it is the same one.
        if (acLine == 0)
            m_dwIdleTimeout = plan.m_IdleTimeoutSeconds;
    } else {
        ShellLog(FormatString("PM: GetSystemPowerStatus call failed! Error code: %u\n", 0u));
    }

    // Only a plan that puts the machine to sleep when idle is counted down:
    // suspending under a plan that says otherwise would overrule the user.
    if (plan.m_IdleAction != EIdleAction::Suspend && plan.m_IdleAction != EIdleAction::Hibernate)
        m_dwIdleTimeout = 0;

    // The countdown is the time-out minus the idle time so far: 900 s with 120 s idle gives 780,
    // and 100 s past the time-out gives -100; a zero time-out stays 0.
    m_fSuspendCountdown = static_cast<float>(m_dwIdleTimeout);
    if (m_dwIdleTimeout != 0)
        m_fSuspendCountdown -= static_cast<float>(idleSeconds);
}

HRESULT CD3DApplication::Initialize3DEnvironment()
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // The back buffer matches the main window's client area, not the display mode.
    m_dwBackBufferWidth = static_cast<DWORD>(client.right - client.left);
    m_dwBackBufferHeight = static_cast<DWORD>(client.bottom - client.top);

    int mainEntry = -1;
    // With black screens or multi-monitor, every other monitor with an area gets its own topmost
    // window of the same style; if no entry matches the current monitor, every monitor gets one.
    if (m_bBlackScreens || m_bMultiMonitor) {
        for (int i = 0; i < m_nMonitorCount; ++i) {
            if (m_Monitors[i].m_DeviceNumber == static_cast<DWORD>(m_nCurrentMonitor)) {
                mainEntry = i;
                break;
            }
        }
        for (int i = 0; i < m_nMonitorCount; ++i) {
            MonitorInfo& entry = m_Monitors[i];
            if (i == mainEntry || !entry.m_bHasMonitor)
                continue;
            const RECT& screen = entry.m_rcScreen;
            entry.m_hWindow = CreateWindowExW(WS_EX_TOPMOST, kWindowClassName, m_strWindowTitle.c_str(),
                m_dwWindowStyle, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                nullptr, nullptr, nullptr, nullptr);
        }
    }
    for (int i = 0; i < m_nMonitorCount; ++i) {
        // The extra windows are shown maximized; the main window is left as it is.
        if (m_Monitors[i].m_hWindow && m_Monitors[i].m_hWindow != m_hWnd)
            ShowWindow(m_Monitors[i].m_hWindow, SW_SHOWMAXIMIZED);
    }
    // The keyboard belongs to the main window, whatever was mapped last.
    SetForegroundWindow(m_hWnd);

    // With no monitors the scales keep their earlier values.
    if (m_nCurrentMonitor < m_nMonitorCount) {
        const MonitorInfo& current = m_Monitors[m_nCurrentMonitor];
        // Scales are taken against a 1024 by 768 reference (0.0009765625 is 1/1024): 1920 by 1080
        // gives 1.875 and 1.40625. When a mode was set, the shrunk right and bottom make this the
        // mode's size, so 1280 by 720 gives 1.25 and 0.9375.
        m_fReferenceScaleX = static_cast<float>(current.m_Right - current.m_Left) * 0.0009765625f;
        m_fReferenceScaleY = static_cast<float>(current.m_Bottom - current.m_Top) / 768.0f;
    }

    // Live wallpaper needs composition hosting still on, so a helper that failed leaves it off.
    if (m_bWallpaper && m_bCompositionHosted)
        m_bWallpaperLive = true;

    const int result = InitDeviceObjects();
    // Only success marks the application active; a failure code goes back to Create unchanged.
    if (result >= 0) {
        m_bActive = true;
        return 0;
    }
    ShellLog("Error: InitDeviceObjects FAILED!");
    return result;
}

void CD3DApplication::LogSystemInfo()
{
    // Without a log nothing is gathered, so the processor timing is skipped as well.
    if (!HasShellLog())
        return;
    const std::time_t now = std::time(nullptr);
    // Main thread only, so the shared result of localtime is safe here.
    const std::tm local = *std::localtime(&now);
    // Printed as day, month, four-digit year, weekday number from 0 for Sunday, then the time.
    ShellLog(FormatString("Local date/time: %02u.%02u.%02u %02u %02u:%02u:%02u", static_cast<unsigned>(local.tm_mday),
        static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_year + 1900),
        static_cast<unsigned>(local.tm_wday), static_cast<unsigned>(local.tm_hour),
        static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec)));

    const CCpuInfo cpu = GetCpuInfo();
    if (!cpu.m_Brand.empty())
        ShellLog(FormatString("CPU: %s (%s)", cpu.m_Brand.c_str(), cpu.m_Vendor.c_str()));
    else
        ShellLog(FormatString("CPU: %s", cpu.m_Vendor.c_str()));
    if (!cpu.m_Features.empty())
        ShellLog(FormatString(" features: %s", cpu.m_Features.c_str()));

    std::vector<CCoreClock> clocks;
    // Per-core clocks from the system are preferred; the clock is timed only when they are
    // unavailable.
    if (GetCoreClocks(&clocks)) {
        for (size_t i = 0; i < clocks.size(); ++i) {
            ShellLog(FormatString(" core %i frequency: current %u Mhz, maximum %u Mhz", static_cast<int>(i),
                clocks[i].m_CurrentMHz, clocks[i].m_MaximumMHz));
        }
    } else {
        ShellLog(FormatString("CallNtPowerInformation call failed (error: %x).", 0u));
        // Timing the processor busy-waits 100 ms: only when the system cannot say.
        const CCpuSpeed cpuSpeed;
        ShellLog(FormatString("CPU ~ %i Mhz.", cpuSpeed.m_nMHz));
    }

    // The version text is data, not a format.
    ShellLog(GetOsVersionText());
    ShellLog(FormatString("User has administrative rights: %s", IsUserAdmin() ? "yes" : "no"));
}

void CD3DApplication::DestroyMainWindow()
{
    // For the wallpaper the composition watch is stopped even when there is no window.
    if (m_bWallpaper)
        SystemProbes().m_WatchCompositionChanges(nullptr);
    if (!m_hWnd)
        return;
    ShowWindow(m_hWnd, SW_HIDE);
    UpdateWindow(m_hWnd);
    DestroyWindow(m_hWnd);
}
