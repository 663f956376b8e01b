// Power: whether the monitor is lit, the power plan's idle action and time-out,
// mains or battery, and suspending the machine.
//
// MIREL_FAKE_POWER replaces every probe with a script of ';'-separated
// settings (tests never suspend the machine):
//   ac=1|0                       mains (default 1)
//   idle_action=suspend|hibernate|ignore|lock|...   (default ignore)
//   idle_timeout=<seconds>       (default 0)
//   plan=fail                    the power plan cannot be read
//   monitor_file=<path>          "off" in the file means the monitor is off
//   suspend=ok|fail              (default ok)
//   record=<path>                each suspend request appends "suspend" there
#pragma once

#include <string>

enum class EIdleAction
{
    Ignore,
    Suspend,
    Hibernate,
    // Anything else the plan does when idle (lock, power off...).
    Other,
};

struct CPowerPlan
{
    EIdleAction m_IdleAction = EIdleAction::Ignore;
    // The plan's own name for the action, for the log.
    std::string m_IdleActionName;
    // 0: never.
    unsigned m_IdleTimeoutSeconds = 0;
};

// False when the plan cannot be read (no logind); *pError says why.
bool GetPowerPlan(CPowerPlan* pPlan, int* pError);
// 1 on mains, 0 on battery, 255 unknown (no power supply reports).
int GetAcLineStatus();
// False when the monitor's state cannot be asked (no DPMS).
bool GetMonitorPowerState(bool* pOn);
// Asks the system to suspend; false (and *pError) when it refused.
bool SuspendSystem(int* pError);
