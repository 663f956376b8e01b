// The monitor and antialiasing lists from made-up display tables, and the
// monitor modes and names as the probe hands them over.
#include "Settings/DisplayLists.h"

#include <gtest/gtest.h>

namespace
{
// Each made-up monitor gets two modes, 640x480 and 1920x1080, so it stays in the list; the last
// test shows that a monitor without modes is left out.
CDisplayInfo::CMonitor Monitor(const char16_t* pName)
{
    return {pName, {{640, 480}, {1920, 1080}}};
}

// Only the monitors and the adapter count are set, so the display has no sample counts and every
// other field keeps its default.
CDisplayInfo Display(std::vector<CDisplayInfo::CMonitor> monitors, unsigned adaptersInGroup)
{
    CDisplayInfo display;
    display.m_Monitors = std::move(monitors);
    display.m_nAdaptersInGroup = adaptersInGroup;
    return display;
}

// Flattens the entries into text and item-data pairs, so one EXPECT_EQ compares the whole list and
// prints every entry when it fails.
std::vector<std::pair<WString, int>> Entries(const CListModel& list)
{
    std::vector<std::pair<WString, int>> entries;
    for (const CListEntry& entry : list.m_Entries)
        entries.emplace_back(entry.m_Text, entry.m_nItemData);
    return entries;
}

using CEntries = std::vector<std::pair<WString, int>>;
} // namespace

// Traces the list through four displays: one monitor, two monitors in one group of two adapters,
// the same two monitors with a group of one, and a stored monitor number that no longer exists.
TEST(DisplayListsTest, MonitorListFollowsTheMonitorsAndTheirGroup)
{
    Node settings;
    settings.AtUtf8("CurMonitor") = Node::Value(0);
    settings.AtUtf8("EnableMultiMonitorMode") = Node::Value(0);

    // With one monitor and a group of one, there is just the monitor's own entry, and CurMonitor 0
    // selects it.
    const CListModel one = FillMonitorList(Display({Monitor(u"DELL U2415")}, 1), settings);
    EXPECT_EQ(Entries(one), (CEntries{{u"DELL U2415", 0}}));
    EXPECT_EQ(one.m_nSelection, 0);
    EXPECT_FALSE(one.m_bEnabled) << "one monitor: the list and the black-screens box are disabled";

    const CDisplayInfo oneGroup = Display({Monitor(u"A"), Monitor(u"B")}, 2);
    settings.AtUtf8("CurMonitor") = Node::Value(1);
    // Two monitors in a group of two get a third "Multi-monitor" entry carrying kAllMonitors, and
    // CurMonitor 1 selects index 1.
    CListModel two = FillMonitorList(oneGroup, settings);
    EXPECT_EQ(Entries(two), (CEntries{{u"A", 0}, {u"B", 1}, {u"Multi-monitor", kAllMonitors}}));
    EXPECT_EQ(two.m_nSelection, 1);
    EXPECT_TRUE(two.m_bEnabled);
    settings.AtUtf8("EnableMultiMonitorMode") = Node::Value(1);
    // With multi-monitor mode on, the selection moves to index 2, the "Multi-monitor" entry,
    // although CurMonitor still says 1.
    EXPECT_EQ(FillMonitorList(oneGroup, settings).m_nSelection, 2);

    // The same two monitors with a group of one adapter get no "Multi-monitor" entry, even though
    // multi-monitor mode is still switched on in the settings.
    const CListModel twoGroups = FillMonitorList(Display({Monitor(u"A"), Monitor(u"B")}, 1), settings);
    EXPECT_EQ(Entries(twoGroups), (CEntries{{u"A", 0}, {u"B", 1}}));

    // A monitor removed since the setting was stored: nothing selected.
    settings.AtUtf8("EnableMultiMonitorMode") = Node::Value(0);
    settings.AtUtf8("CurMonitor") = Node::Value(5);
    // CurMonitor 5 matches no entry among 0, 1 and kAllMonitors, so the selection is -1 rather
    // than a fallback to the first monitor.
    EXPECT_EQ(FillMonitorList(oneGroup, settings).m_nSelection, -1);
    EXPECT_EQ(settings.AtUtf8("CurMonitor").AsInt(), 5) << "filling the list writes nothing";
}

// Starts from an empty settings node. Each call writes both keys, and the result says whether the
// black-screens box should be enabled: false for all monitors, true for a single one.
TEST(DisplayListsTest, ChoosingAMonitorWritesBothSettings)
{
    Node settings;
    EXPECT_FALSE(OnMonitorChanged(kAllMonitors, settings)) << "black screens make no sense on all monitors";
    EXPECT_EQ(settings.AtUtf8("EnableMultiMonitorMode").AsInt(), 1);
    EXPECT_EQ(settings.AtUtf8("CurMonitor").AsInt(), kAllMonitors);
    EXPECT_TRUE(OnMonitorChanged(1, settings));
    EXPECT_EQ(settings.AtUtf8("EnableMultiMonitorMode").AsInt(), 0);
    EXPECT_EQ(settings.AtUtf8("CurMonitor").AsInt(), 1);
}

// Three kinds of mode drop out: duplicates, 640x400 and 320x240, and 800x479, which is wider than
// 640 but too short, so both sides must reach 640x480. The rest are sorted by width, then height,
// which puts 1280x720 before 1280x1024.
TEST(DisplayListsTest, ModesOfAtLeast640x480AreMergedAndSorted)
{
    const std::vector<CMonitorSize> modes =
        MergeModes({{1920, 1080}, {640, 400}, {640, 480}, {1280, 1024}, {1920, 1080}, {1280, 720}, {320, 240},
            {800, 479}, {1280, 1024}});
    EXPECT_EQ(modes, (std::vector<CMonitorSize>{{640, 480}, {1280, 720}, {1280, 1024}, {1920, 1080}}));
}

// Four probed monitors: two with the same friendly name, one with no friendly name and one whose
// modes are cleared below. Each is given one 800x600 mode so that it can appear in the list.
TEST(DisplayListsTest, MonitorsAreNamedByThemselvesAndToldApartByTheirConnector)
{
    std::vector<CMonitorInfo> monitors(4);
    const char* const names[][2] = {{"DP-1", "DELL U2415"}, {"DP-2", "DELL U2415"}, {"HDMI-1", ""}, {"VGA-1", "LG"}};
    for (size_t i = 0; i < monitors.size(); ++i) {
        monitors[i].m_Connector = names[i][0];
        monitors[i].m_FriendlyName = names[i][1];
        monitors[i].m_Modes = {{800, 600}};
    }
    // VGA-1 loses its modes, so it stays in the display table but not in the list filled below.
    monitors[3].m_Modes.clear();
    const CDisplayInfo display = MakeDisplayInfo(monitors, {4});
    ASSERT_EQ(display.m_Monitors.size(), 4u);
    EXPECT_EQ(display.m_Monitors[0].m_Name, u"DELL U2415 (DP-1)");
    EXPECT_EQ(display.m_Monitors[1].m_Name, u"DELL U2415 (DP-2)");
    // An empty friendly name falls back to the connector alone, with no brackets.
    EXPECT_EQ(display.m_Monitors[2].m_Name, u"HDMI-1");
    EXPECT_EQ(display.m_nAdaptersInGroup, 4u);
    Node settings;
    // A monitor without modes is left out, and the others keep their numbers.
    EXPECT_EQ(Entries(FillMonitorList(display, settings)),
        (CEntries{{u"DELL U2415 (DP-1)", 0}, {u"DELL U2415 (DP-2)", 1}, {u"HDMI-1", 2}, {u"Multi-monitor", 1000}}));
}

// Entries come from m_SampleCounts in order, with the text "Nx" and N as item data. Worked cases:
// a stored 6 has no equal, so the largest count below it, 4, at index 1, is chosen. Stored values
// of 1 and 0 have nothing below them, so the smallest count, 2, at index 0, is chosen. A stored 31
// gives 16, at index 3.
TEST(DisplayListsTest, AntialiasingListIsNumericAndKeepsTheStoredLevel)
{
    CDisplayInfo display;
    display.m_SampleCounts = {2, 4, 8, 16};
    struct CCase
    {
        int m_nSetting;
        int m_nSelection;
    };
    // Equal, else the largest below, else the smallest: OK never raises the level.
    const CCase cases[] = {{4, 1}, {6, 1}, {1, 0}, {0, 0}, {16, 3}, {31, 3}, {2, 0}};
    for (const CCase& test : cases) {
        // A fresh node for each case, so a level stored by one case cannot leak into the next.
        Node settings;
        settings.AtUtf8("Antialiasing") = Node::Value(test.m_nSetting);
        const CListModel list = FillAntialiasingList(display, settings);
        EXPECT_EQ(Entries(list), (CEntries{{u"2x", 2}, {u"4x", 4}, {u"8x", 8}, {u"16x", 16}}));
        EXPECT_EQ(list.m_nSelection, test.m_nSelection) << "setting " << test.m_nSetting;
    }
    Node settings;
    // With no sample counts and no stored level, the list is empty and nothing is selected.
    EXPECT_TRUE(FillAntialiasingList(CDisplayInfo(), settings).m_Entries.empty());
    EXPECT_EQ(FillAntialiasingList(CDisplayInfo(), settings).m_nSelection, -1);
}
