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

#include "platform/wintypes.h"

#include <string>

// WM_POWERBROADCAST events and the monitor power setting they carry.
constexpr WORD PBT_APMQUERYSUSPEND = 0x0000;
constexpr WORD PBT_APMRESUMESUSPEND = 0x0007;
constexpr WORD PBT_POWERSETTINGCHANGE = 0x8013;

struct GUID
{
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};

// {02731015-4510-4526-99E6-E5A17EBD1AEA}: data 0 monitor off, 1 on.
constexpr GUID GUID_MONITOR_POWER_ON = {0x02731015, 0x4510, 0x4526, {0x99, 0xE6, 0xE5, 0xA1, 0x7E, 0xBD, 0x1A, 0xEA}};

struct POWERBROADCAST_SETTING
{
    GUID PowerSetting;
    DWORD DataLength;
    BYTE Data[4];
};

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
