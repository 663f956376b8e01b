// The display as the shell needs it: the monitors and their rectangles, the
// screen size, the user's idle time and whether a screensaver runs.
#pragma once

#include "platform/winmsg.h"

#include <string>
#include <vector>

struct CMonitorSize
{
    int m_Width = 0;
    int m_Height = 0;
    bool operator==(const CMonitorSize&) const = default;
};

struct CMonitorInfo
{
    std::string m_Name;
    // The output it is plugged into ("HDMI-1"), and the name the monitor gives
    // itself in its EDID; "" when it gives none.
    std::string m_Connector;
    std::string m_FriendlyName;
    // The output's modes of at least 640 x 480, each size once, by width then height.
    std::vector<CMonitorSize> m_Modes;
    // Virtual-screen pixels; right and bottom are exclusive.
    int m_Left = 0;
    int m_Top = 0;
    int m_Right = 0;
    int m_Bottom = 0;
    bool m_bPrimary = false;
    // 0 when unknown.
    unsigned m_RefreshHz = 0;
};

// The monitors, the primary one first: RandR monitors, else the whole screen.
// MIREL_FAKE_MONITORS="1920x1080+0+0,1280x1024+1920+0" replaces the probe (the
// first is the primary). Empty without a display.
std::vector<CMonitorInfo> GetMonitors();
// Parses the MIREL_FAKE_MONITORS form; entries that do not parse are left out.
std::vector<CMonitorInfo> ParseMonitorList(const std::string& text);
// Sizes of at least 640 x 480, each once, sorted by width then height.
std::vector<CMonitorSize> MergeModes(std::vector<CMonitorSize> modes);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYFULLSCREEN = 17;
// Size of the primary monitor; the usable height leaves out the panels of the
// window manager (_NET_WORKAREA) where one sets them. 0 without a display.
int GetSystemMetrics(int index);

// A compositing manager runs on the display (it owns _NET_WM_CM_S<screen>).
bool IsCompositionEnabled();
// Empty when the X display can be opened; otherwise why not, naming it:
// "Cannot open X display \":5\"", or that DISPLAY is not set.
std::string GetDisplayOpenFailure();
// From now on WM_DWMCOMPOSITIONCHANGED is posted to the window each time the
// compositing manager's selection changes hands (taken, given up, its owner
// gone); a later call names another window, a null window ends the watch (and
// its display connection). False without a display or its XFIXES extension.
bool WatchCompositionChanges(HWND window);

// Seconds since the last user input on the display; false when unknown.
bool GetIdleSeconds(double* pSeconds);

// Whether a screensaver of ours runs: an X selection is owned while it does.
// SetScreensaverRunning(true) takes it, false gives it up.
bool SetScreensaverRunning(bool running);
// False when the display cannot be asked.
bool IsScreensaverRunning(bool* pRunning);
