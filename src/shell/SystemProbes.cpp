/*
 * Builds the real probes from the platform calls and keeps one process-wide instance of them.
 * SystemProbes hands that instance out by reference, and ResetSystemProbes overwrites it. It is a
 * function-local static, created on the first call of either function. A test can assign fakes
 * into it, and the reset puts the real calls back into the same object, so references taken
 * earlier see each change.
 */
#include "SystemProbes.h"

#include "platform/process.h"

#include "platform/sysinfo.h"
#include "shared/WinUtils.h"

#include <chrono>
#include <thread>

namespace
{
CSystemProbes MakeRealProbes()
{
    CSystemProbes probes;
    probes.m_GetVideoMemoryBytes = [] { return GetVideoMemoryBytes(); };
    probes.m_GetCpuClockMHz = [] { return GetCpuClockMHz(); };
    probes.m_GetSystemMetrics = [](int index) { return GetSystemMetrics(index); };
    probes.m_GetMonitors = [] { return GetMonitors(); };
    probes.m_GetPowerPlan = [](CPowerPlan* pPlan, int* pError) { return GetPowerPlan(pPlan, pError); };
    probes.m_GetAcLineStatus = [] { return GetAcLineStatus(); };
    probes.m_GetMonitorPowerState = [](bool* pOn) { return GetMonitorPowerState(pOn); };
    probes.m_SuspendSystem = [](int* pError) { return SuspendSystem(pError); };
    probes.m_GetIdleSeconds = [](double* pSeconds) { return GetIdleSeconds(pSeconds); };
    // The steady clock's epoch is unspecified, so only differences between two readings mean
    // anything; the milliseconds are cut down to DWORD.
    probes.m_GetTickCount = [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    };
    probes.m_Sleep = [](DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    probes.m_IsCompositionEnabled = [] { return IsCompositionEnabled(); };
    probes.m_GetDisplayOpenFailure = [] { return GetDisplayOpenFailure(); };
    probes.m_WatchCompositionChanges = [](HWND window) { return WatchCompositionChanges(window); };
    probes.m_IsStartedBySessionManager = [] { return IsStartedBySessionManager(); };
    probes.m_SetScreensaverRunning = [](bool running) { return SetScreensaverRunning(running); };
    probes.m_IsScreensaverRunning = [](bool* pRunning) { return IsScreensaverRunning(pRunning); };
    // Nothing in the shell waits for what it starts here (the settings, the helper,
    // a new wallpaper): each is reaped when it ends, never left a zombie for the
    // wallpaper's life.
    probes.m_SpawnProcess = [](const std::vector<std::string>& arguments) { return SpawnReapedProcess(arguments); };
    return probes;
}

CSystemProbes& Probes()
{
    // The language initialises this static once, even when the first calls come from several
    // threads.
    static CSystemProbes s_Probes = MakeRealProbes();
    return s_Probes;
}
} // namespace

CSystemProbes& SystemProbes()
{
    return Probes();
}

void ResetSystemProbes()
{
    // The real probes are assigned over the existing object rather than replacing it, so
    // references already handed out stay valid.
    Probes() = MakeRealProbes();
}
