// The settings dialog's monitor and antialiasing lists as plain models (texts,
// item data, selection) that the dialog binds to its widgets. The monitor list
// numbers monitors as the renderer does: list data i is the renderer's monitor i.
#pragma once

#include "shared/Node.h"
#include "platform/display.h"

#include <vector>

// What the display offers, probed once per process.
struct CDisplayInfo
{
    struct CMonitor
    {
        // As the list shows it: the monitor's own name, else its connector;
        // the connector is added when names repeat.
        WString m_Name;
        std::vector<CMonitorSize> m_Modes;
    };
    std::vector<CMonitor> m_Monitors;
    // Monitors driven together as one card: every monitor of the X screen.
    unsigned m_nAdaptersInGroup = 0;
    // Multisample counts, ascending.
    std::vector<int> m_SampleCounts;
};

// Item data of the entry that stands for all monitors.
constexpr int kAllMonitors = 1000;

struct CListEntry
{
    WString m_Text;
    int m_nItemData = 0;
};

struct CListModel
{
    std::vector<CListEntry> m_Entries;
    // -1: nothing selected.
    int m_nSelection = -1;
    // For the monitor list: the list and the black-screens box are usable.
    bool m_bEnabled = true;
};

CDisplayInfo MakeDisplayInfo(const std::vector<CMonitorInfo>& monitors, std::vector<int> sampleCounts);
// The machine's display, probed on first use.
const CDisplayInfo& GetDisplayInfo();

// One entry per monitor with modes; "Multi-monitor" (kAllMonitors) after them
// when two or more monitors form one group. Selection from CurMonitor and
// EnableMultiMonitorMode.
CListModel FillMonitorList(const CDisplayInfo& display, Node& settings);
// A new choice in the monitor list: writes EnableMultiMonitorMode and
// CurMonitor; true when the black-screens box is usable.
bool OnMonitorChanged(int itemData, Node& settings);
// "2x", "4x", ... in numeric order; selects the stored count, else the
// largest below it, else the smallest.
CListModel FillAntialiasingList(const CDisplayInfo& display, Node& settings);
