// What the shell asks of the machine, in one replaceable place: tests swap in
// fakes (a scripted clock, monitors, power plan, video memory) and the shell's
// rules run unchanged.
#pragma once

#include "platform/display.h"
#include "platform/power.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CSystemProbes
{
    // Video memory in bytes, 0 when unknown.
    std::function<std::uint64_t()> m_GetVideoMemoryBytes;
    std::function<int()> m_GetCpuClockMHz;
    std::function<int(int)> m_GetSystemMetrics;
    std::function<std::vector<CMonitorInfo>()> m_GetMonitors;
    std::function<bool(CPowerPlan*, int*)> m_GetPowerPlan;
    std::function<int()> m_GetAcLineStatus;
    std::function<bool(bool*)> m_GetMonitorPowerState;
    std::function<bool(int*)> m_SuspendSystem;
    std::function<bool(double*)> m_GetIdleSeconds;
    // Milliseconds of a monotonic clock.
    std::function<DWORD()> m_GetTickCount;
    std::function<void(DWORD)> m_Sleep;
    std::function<bool()> m_IsCompositionEnabled;
    // Why the X display cannot be opened, naming it; empty when it can.
    std::function<std::string()> m_GetDisplayOpenFailure;
    // WM_DWMCOMPOSITIONCHANGED to the window from now on; null ends it.
    std::function<bool(HWND)> m_WatchCompositionChanges;
    std::function<bool(bool)> m_SetScreensaverRunning;
    std::function<bool(bool*)> m_IsScreensaverRunning;
    std::function<bool()> m_IsStartedBySessionManager;
    // Starts a program from an argument vector that is reaped when it ends: its
    // process id (not to be waited for), or -1.
    std::function<int(const std::vector<std::string>&)> m_SpawnProcess;
};

// The process's probes, the real ones until a test replaces them.
CSystemProbes& SystemProbes();
// Puts the real probes back.
void ResetSystemProbes();
