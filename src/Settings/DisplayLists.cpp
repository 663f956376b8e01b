/*
 * Turns the probed monitors and multisample counts into a CDisplayInfo that is cached for the
 * process. List models are then built from it and from the settings tree, and a monitor choice is
 * written back to that tree.
 */
#include "DisplayLists.h"

#include "shared/Translator.h"
#include "shared/WinUtils.h"
#include "platform/sysinfo.h"

#include <map>

namespace
{
int ReadInt(Node& settings, const char* name)
{
    return settings.AtUtf8(name).AsInt();
}

} // namespace

CDisplayInfo MakeDisplayInfo(const std::vector<CMonitorInfo>& monitors, std::vector<int> sampleCounts)
{
    CDisplayInfo display;
    // First pass counts each shown name, so the second pass knows which names repeat. For example,
    // two monitors named "Panel" on "DP-1" and "DP-2" become "Panel (DP-1)" and "Panel (DP-2)",
    // while a third monitor with a unique name keeps it.
    std::map<std::string, int> uses;
    auto nameOf = [](const CMonitorInfo& monitor) {
        return monitor.m_FriendlyName.empty() ? monitor.m_Connector : monitor.m_FriendlyName;
    };
    for (const CMonitorInfo& monitor : monitors)
        ++uses[nameOf(monitor)];
    for (const CMonitorInfo& monitor : monitors) {
        std::string name = nameOf(monitor);
        // Two monitors of one model are told apart by where they are plugged in.
        if (uses[name] > 1)
            name += " (" + monitor.m_Connector + ")";
        display.m_Monitors.push_back({Utf8ToWide(name), monitor.m_Modes});
    }
    display.m_nAdaptersInGroup = static_cast<unsigned>(monitors.size());
    display.m_SampleCounts = std::move(sampleCounts);
    return display;
}

const CDisplayInfo& GetDisplayInfo()
{
    // Probed on the first call only; later calls return the same result even if monitors change.
    static const CDisplayInfo s_Display = MakeDisplayInfo(GetMonitors(), GetMultisampleCounts());
    return s_Display;
}

CListModel FillMonitorList(const CDisplayInfo& display, Node& settings)
{
    CListModel list;
    // Counts every monitor, including those skipped below for having no modes.
    list.m_bEnabled = display.m_Monitors.size() > 1;
    const int current = ReadInt(settings, "CurMonitor");
    // Item data stays the monitor's index i even when monitors are skipped. With monitor 0 having
    // no modes, the entries carry data 1 and 2 at positions 0 and 1, and CurMonitor 2 selects
    // position 1.
    for (size_t i = 0; i < display.m_Monitors.size(); ++i) {
        if (display.m_Monitors[i].m_Modes.empty())
            continue;
        if (current == static_cast<int>(i))
            list.m_nSelection = static_cast<int>(list.m_Entries.size());
        list.m_Entries.push_back({display.m_Monitors[i].m_Name, static_cast<int>(i)});
    }
    if (display.m_Monitors.size() >= 2 && display.m_nAdaptersInGroup >= 2) {
        // The "Multi-monitor" entry is appended last and, when multi-monitor mode is on, takes the
        // selection over any single monitor.
        if (ReadInt(settings, "EnableMultiMonitorMode") != 0)
            list.m_nSelection = static_cast<int>(list.m_Entries.size());
        list.m_Entries.push_back({TranslateText(u"Multi-monitor"), kAllMonitors});
    }
    return list;
}

bool OnMonitorChanged(int itemData, Node& settings)
{
    // CurMonitor also receives 1000 in multi-monitor mode.
    const int multi = itemData >= kAllMonitors ? 1 : 0;
    settings.AtUtf8("EnableMultiMonitorMode") = Node::Value(multi);
    settings.AtUtf8("CurMonitor") = Node::Value(itemData);
    return multi == 0;
}

CListModel FillAntialiasingList(const CDisplayInfo& display, Node& settings)
{
    CListModel list;
    const int setting = ReadInt(settings, "Antialiasing");
    for (const int count : display.m_SampleCounts) {
        // Counts ascend: the last one not above the setting wins.
        if (count <= setting || list.m_Entries.empty())
            list.m_nSelection = static_cast<int>(list.m_Entries.size());
        list.m_Entries.push_back({Utf8ToWide(std::to_string(count) + "x"), count});
    }
    return list;
}
