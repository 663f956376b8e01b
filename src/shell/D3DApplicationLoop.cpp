// The framework's message loop and window procedure: render when idle, close
// on WM_CLOSE, follow the monitor power, turn input into the monitor-on state,
// and count the power plan's idle time down to a suspend in screensaver mode.
#include "D3DApplication.h"

#include "CrashReport.h"
#include "ShellLog.h"
#include "SystemProbes.h"

#include "Engine/util/StringUtils.h"
#include "platform/crash.h"
#include "platform/display.h"
#include "platform/power.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

namespace
{
// Without a vertical sync that holds (software rendering ignores it) the loop
// would render flat out; no frame starts sooner than this after the last one.
constexpr DWORD kMinFrameIntervalMs = 16;
// How often the monitor power and the "screensaver running" mark are asked:
// each question is a round trip to the display.
constexpr DWORD kPowerPollIntervalMs = 1000;
constexpr DWORD kScreensaverPollIntervalMs = 1000;
// The span in which at most kCoverLinesPerMinute cover lines are written.
constexpr DWORD kCoverLineSpanMs = 60000;

constexpr LRESULT MA_NOACTIVATE = 3;
constexpr LRESULT HTTRANSPARENT = -1;

bool IsMonitorPowerSetting(const POWERBROADCAST_SETTING* pSetting)
{
    return pSetting && std::memcmp(&pSetting->PowerSetting, &GUID_MONITOR_POWER_ON, sizeof(GUID)) == 0;
}
} // namespace

LRESULT CD3DApplication::StaticMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!g_pD3DApp)
        return DefWindowProcW(window, message, wParam, lParam);
    return g_pD3DApp->MsgProc(window, message, wParam, lParam);
}

void CD3DApplication::PreciseSleep(DWORD milliseconds)
{
    SystemProbes().m_Sleep(milliseconds);
}

void CD3DApplication::RequestClose(HWND window)
{
    m_bActive = false;
    PostMessageW(window, WM_CLOSE, 0, 0);
}

int CD3DApplication::Run()
{
    // From here on the session or a screen locker ending us closes the window
    // as a key does, instead of killing the process.
    SetCloseSignalWindow(m_hWnd);
    MSG msg{};
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
        msg.message = WM_NULL;
    while (msg.message != WM_QUIT) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            IdlePass();
        }
        if (!m_bMonitorOn)
            PreciseSleep(500);
    }
    SetCloseSignalWindow(nullptr);
    return static_cast<int>(msg.wParam);
}

void CD3DApplication::IdlePass()
{
    CheckStopEvent();
    PollMonitorPower();
    PollPowerNotification();
    // The cover as it ended up after a flicker the log had no room for.
    if (m_nUnloggedCoverChanges > 0)
        LogCoverState();

    if (m_bActive && m_bReady) {
        if (m_bRenderingAllowed) {
            const DWORD now = SystemProbes().m_GetTickCount();
            const DWORD sinceLast = now - m_dwLastRenderTick;
            if (m_bRenderedOnce && sinceLast < kMinFrameIntervalMs) {
                // Too early for the next frame: wait, but for input too.
                WaitForMessage(static_cast<int>(kMinFrameIntervalMs - sinceLast));
                return;
            }
            m_dwLastRenderTick = now;
            m_bRenderedOnce = true;
            UpdateUsageStatistics();
            // The frame boundary: an engine failure anywhere in the frame ends
            // like a crash (its record, the offer of a report); without the crash
            // handler, through the normal close with a code that says so.
            int result = -1;
            try {
                result = Render();
                if (!m_bTestCrashDone) {
                    m_bTestCrashDone = true;
                    CrashAfterFirstFrameForTest();
                }
            } catch (const std::exception& e) {
                ShellLog(std::string("Frame failed: ") + e.what());
                if (IsCrashHandlerInstalled())
                    CrashWithReport();
                m_nExitCode = kExitFrameFailed;
            }
            RefreshCrashReportToday();
            if (result < 0)
                RequestClose(m_hWnd);
        } else {
            // A paused wallpaper has nothing to draw: it waits for input or
            // the next look at the screensaver instead of spinning.
            WaitForMessage(100);
        }
        m_bRenderingAllowed = IsRenderingAllowed();
    } else {
        PreciseSleep(100);
    }

    if (m_dwIdleTimeout != 0)
        UpdateSuspendCountdown();
}

void CD3DApplication::UpdateSuspendCountdown()
{
    CSystemProbes& probes = SystemProbes();
    if (!m_bMonitorOn)
        PreciseSleep(500);
    const DWORD now = probes.m_GetTickCount();
    if (!m_bCountdownTickTaken) {
        m_dwLastCountdownTick = now;
        m_bCountdownTickTaken = true;
    }
    m_fSuspendCountdown -= static_cast<float>(now - m_dwLastCountdownTick) * 0.001f;
    m_dwLastCountdownTick = now;
    if (m_fSuspendCountdown >= 0.0f)
        return;

    RequestClose(m_hWnd);
    ShellLog("PM: executing SetSuspendState");
    int error = 0;
    if (!probes.m_SuspendSystem(&error)) {
        // There is no second way to suspend here: both failures at once.
        ShellLog(FormatString("PM: SetSuspendState call failed! Error code: %u", static_cast<unsigned>(error)));
        ShellLog(FormatString("PM: SetSystemPowerState call failed! Error code: %u", static_cast<unsigned>(error)));
    }
    // One request per run: the window closes next.
    m_dwIdleTimeout = 0;
}

bool CD3DApplication::IsRenderingAllowed()
{
    if (!m_bWallpaper)
        return true;
    if (!m_bMonitorOn || m_bAllCovered)
        return false;
    // A wallpaper pauses while a screensaver (possibly our own) runs.
    const DWORD now = SystemProbes().m_GetTickCount();
    if (!m_bScreensaverPolled || now - m_dwLastScreensaverPoll >= kScreensaverPollIntervalMs) {
        bool running = false;
        m_bScreensaverSeen = SystemProbes().m_IsScreensaverRunning(&running) && running;
        m_dwLastScreensaverPoll = now;
        m_bScreensaverPolled = true;
    }
    return !m_bScreensaverSeen;
}

void CD3DApplication::OnCoverChanged(HWND window, bool bCovered)
{
    if (!m_bWallpaper)
        return;
    // All covered: at least one window, and no window of ours seen.
    bool bAllCovered = false;
    bool bAnySeen = false;
    for (int i = 0; i < m_nMonitorCount && i < kMaxMonitors; ++i) {
        if (!m_Monitors[i].m_hWindow)
            continue;
        if (m_Monitors[i].m_hWindow == window)
            m_bWindowCovered[i] = bCovered;
        bAllCovered = true;
        bAnySeen = bAnySeen || !m_bWindowCovered[i];
    }
    bAllCovered = bAllCovered && !bAnySeen;
    if (bAllCovered == m_bAllCovered)
        return;
    m_bAllCovered = bAllCovered;
    ++m_nUnloggedCoverChanges;
    LogCoverState();
    // At once either way: the loop waits for messages while it may not draw.
    m_bRenderingAllowed = IsRenderingAllowed();
}

void CD3DApplication::LogCoverState()
{
    const DWORD now = SystemProbes().m_GetTickCount();
    DWORD& oldest = m_dwCoverLineTicks[m_nNextCoverLine];
    if (m_nCoverLines == kCoverLinesPerMinute && now - oldest < kCoverLineSpanMs)
        return;
    std::string line = m_bAllCovered ? "Wallpaper covered by other windows: drawing stops"
                                     : "Wallpaper uncovered: drawing resumes";
    if (m_nUnloggedCoverChanges > 1)
        line += " (after " + std::to_string(m_nUnloggedCoverChanges - 1) + " changes not logged)";
    ShellLog(line);
    m_nUnloggedCoverChanges = 0;
    oldest = now;
    m_nNextCoverLine = (m_nNextCoverLine + 1) % kCoverLinesPerMinute;
    m_nCoverLines = std::min(m_nCoverLines + 1, kCoverLinesPerMinute);
}

void CD3DApplication::PollMonitorPower()
{
    // Only the monitor device of a system without power notifications is
    // polled here; this one reports through the notification below.
    if (m_bPowerNotification || !m_bMonitorDevice)
        return;
    bool on = true;
    if (!SystemProbes().m_GetMonitorPowerState(&on))
        return;
    if (!on && m_bMonitorOn) {
        m_bMonitorOn = false;
        m_bActive = false;
    } else if (on && !m_bMonitorOn) {
        m_bMonitorOn = true;
        m_bActive = true;
    }
}

void CD3DApplication::PollPowerNotification()
{
    if (!m_bPowerNotification || !m_hWnd)
        return;
    CSystemProbes& probes = SystemProbes();
    const DWORD now = probes.m_GetTickCount();
    if (now - m_dwLastPowerPoll < kPowerPollIntervalMs)
        return;
    m_dwLastPowerPoll = now;
    bool on = true;
    if (!probes.m_GetMonitorPowerState(&on) || on == m_bLastReportedMonitorOn)
        return;
    m_bLastReportedMonitorOn = on;
    POWERBROADCAST_SETTING setting{};
    setting.PowerSetting = GUID_MONITOR_POWER_ON;
    setting.DataLength = sizeof(DWORD);
    const DWORD data = on ? 1 : 0;
    std::memcpy(setting.Data, &data, sizeof(data));
    SendMessageW(m_hWnd, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&setting));
}

void CD3DApplication::OnInputActivity(HWND window)
{
    m_fSuspendCountdown = static_cast<float>(m_dwIdleTimeout);
    if (!m_bMonitorOn) {
        m_bMonitorOn = true;
        ShellLog("PM: monitor power on");
        m_bActive = true;
        SendMessageW(window, WM_USER, 0, 0);
        if (m_hMonitorPowerTimerStartEvent)
            SetEvent(m_hMonitorPowerTimerStartEvent);
    } else if (m_hMonitorPowerTimerRestartEvent) {
        SetEvent(m_hMonitorPowerTimerRestartEvent);
    }
}

LRESULT CD3DApplication::OnPowerBroadcast(HWND window, WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case PBT_APMQUERYSUSPEND:
        return TRUE;
    case PBT_APMRESUMESUSPEND:
        OnResumeFromSuspend();
        return TRUE;
    case PBT_POWERSETTINGCHANGE: {
        const auto* pSetting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
        if (!IsMonitorPowerSetting(pSetting))
            break;
        DWORD data = 0;
        std::memcpy(&data, pSetting->Data, sizeof(data));
        if (data == 0 && m_bMonitorOn) {
            ShellLog("PBT_POWERSETTINGCHANGE received: Monitor Off");
            m_bMonitorOn = false;
            m_bActive = false;
            OnMonitorPowerChanged(false);
        } else if (data == 1 && !m_bMonitorOn) {
            ShellLog("PBT_POWERSETTINGCHANGE received: Monitor On");
            m_bMonitorOn = true;
            m_bActive = true;
            OnMonitorPowerChanged(true);
        }
        SendMessageW(window, WM_USER, m_bMonitorOn ? 0 : 1, 0);
        break;
    }
    default:
        break;
    }
    return DefWindowProcW(window, WM_POWERBROADCAST, wParam, lParam);
}

LRESULT CD3DApplication::OnClose(HWND window)
{
    // Tearing down in the middle of the start would leave it working on
    // destroyed windows: the close comes once the start is done.
    if (m_bStarting) {
        if (!m_bCloseAfterStart)
            ShellLog("Close requested while starting: closing once started");
        m_bCloseAfterStart = true;
        m_bActive = false;
        return 0;
    }
    m_bActive = false;
    m_bReady = false;
    DeleteDeviceObjects();
    ShowWindow(m_hWnd, SW_HIDE);
    UpdateWindow(m_hWnd);
    ShellLog("FinalCleanup");
    FinalCleanup();
    SystemProbes().m_SetScreensaverRunning(false);
    DestroyWindow(window);
    PostQuitMessage(m_nExitCode);
    return 0;
}

LRESULT CD3DApplication::MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COVERCHANGED) {
        OnCoverChanged(window, wParam != 0);
        return 0;
    }
    if (m_bCompositionHosted) {
        // Behind the desktop icons the window stays passive: the desktop keeps
        // the focus, the clicks and the stacking order.
        if (message != 0 && (message == m_uBeginLabelEditMessage || message == m_uEndLabelEditMessage))
            return 0;
        switch (message) {
        case WM_ACTIVATE:
        case WM_SETFOCUS:
        case WM_NCPAINT:
            return 0;
        case WM_PAINT:
            ValidateRect(window, nullptr);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_WINDOWPOSCHANGING:
            return 0;
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_POWERBROADCAST:
            return OnPowerBroadcast(window, wParam, lParam);
        case WM_CLOSE:
            return OnClose(window);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    switch (message) {
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        OnInputActivity(window);
        break;
    case WM_MOUSEMOVE: {
        const auto x = static_cast<std::int16_t>(GET_X_LPARAM(lParam));
        const auto y = static_cast<std::int16_t>(GET_Y_LPARAM(lParam));
        if (!m_bMousePositionKnown) {
            m_bMousePositionKnown = true;
        } else if (x != m_LastMouseX || y != m_LastMouseY) {
            OnInputActivity(window);
        }
        m_LastMouseX = x;
        m_LastMouseY = y;
        break;
    }
    case WM_POWERBROADCAST:
        return OnPowerBroadcast(window, wParam, lParam);
    case WM_CLOSE:
        return OnClose(window);
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
