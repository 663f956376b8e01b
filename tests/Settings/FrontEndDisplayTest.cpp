// The front end's probes on the test display: the same numbers the renderer
// gets, the real RandR and GLX answers, and one numbering of the monitors.
#include "Settings/DisplayLists.h"
#include "Settings/SettingsDefaults.h"

#include "D3DApplication.h"
#include "ScreensaverApp.h"
#include "SystemProbes.h"
#include "TestEnvironment.h"
#include "shared/WinUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace
{
// The scene hooks do nothing, so the application can be built and its settings and monitor code
// run without drawing anything.
class CRendererApp : public CScreensaverApp
{
public:
    using CScreensaverApp::CScreensaverApp;
    void InitScene() override {}
    void ReleaseScene() override {}
    int UpdateFrame() override { return 0; }
};

class FrontEndDisplayTest : public CTempDirTest
{
protected:
    // Clears the fake monitors and any replaced probes before the base class clean-up, so later
    // tests see the real display again.
    void TearDown() override
    {
        unsetenv("MIREL_FAKE_MONITORS");
        ResetSystemProbes();
        CTempDirTest::TearDown();
    }
};

// Wall time on the steady clock, in seconds.
double SecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST_F(FrontEndDisplayTest, DefaultsSeeTheRenderersNumbers)
{
    // Both sides must read the real probes, or the renderer's numbers and the defaults could come
    // from different sources.
    ResetSystemProbes();
    CRendererApp app("");
    app.ReadSettings();
    EXPECT_EQ(GetMonitorVideoMemory(), app.GetVideoMemorySize());
    const CDefaultsProbes probes = RealDefaultsProbes();
    EXPECT_EQ(probes.m_GetSystemMetrics(SM_CYFULLSCREEN), SystemProbes().m_GetSystemMetrics(SM_CYFULLSCREEN));
    Node settings;
    SetDefaults(settings, probes);
    // The three defaults the front end derives have to equal what the renderer itself reads from
    // the same store.
    for (const char* pName : {"HighQualityTextures", "HighQualityGraphics", "Antialiasing"})
        EXPECT_EQ(settings.AtUtf8(pName).AsInt(), app.GetSettings().AtUtf8(pName).AsInt()) << pName;
}

TEST_F(FrontEndDisplayTest, RealDisplayGivesOneMonitorWithModesAndTheSoftwareSampleCount)
{
    CDisplayInfo display;
    // The first probe is timed, and the time is kept as a test property.
    const double seconds = SecondsOf([&] { display = GetDisplayInfo(); });
    RecordProperty("FirstProbeSeconds", std::to_string(seconds));
    ASSERT_EQ(display.m_Monitors.size(), 1u);
    EXPECT_FALSE(display.m_Monitors[0].m_Name.empty());
    const std::vector<CMonitorSize>& modes = display.m_Monitors[0].m_Modes;
    EXPECT_NE(std::find(modes.begin(), modes.end(), CMonitorSize{1280, 720}), modes.end());
    // The key sorts by width, then height, as long as heights stay below 100000. For example,
    // 1280x720 gives 128000720 and 1280x1024 gives 128001024.
    EXPECT_TRUE(std::is_sorted(modes.begin(), modes.end(),
        [](const CMonitorSize& a, const CMonitorSize& b) { return a.m_Width * 100000 + a.m_Height < b.m_Width * 100000 + b.m_Height; }));
    // Mesa's software renderer offers only four samples.
    EXPECT_EQ(display.m_SampleCounts, std::vector<int>{4});
}

TEST_F(FrontEndDisplayTest, ListPositionsAndTheRenderersMonitorTableAgree)
{
    setenv("MIREL_FAKE_MONITORS", "1280x720+0+0,800x600+1280+0,1024x768+2080+0", 1);
    CRendererApp app("");
    app.EnumerateMonitors();
    Node settings;
    const CListModel list = FillMonitorList(MakeDisplayInfo(GetMonitors(), {}), settings);
    ASSERT_EQ(app.GetMonitorCount(), 3);
    ASSERT_EQ(list.m_Entries.size(), 4u);
    // Only the first three entries are checked. Each one's item data must index the app's monitor
    // table at a monitor with that device number and the same name.
    for (int i = 0; i < 3; ++i) {
        const CListEntry& entry = list.m_Entries[static_cast<size_t>(i)];
        const MonitorInfo& monitor = app.GetMonitor(entry.m_nItemData);
        EXPECT_EQ(static_cast<int>(monitor.m_DeviceNumber), entry.m_nItemData);
        EXPECT_EQ(monitor.m_DeviceName, entry.m_Text);
    }
    EXPECT_EQ(app.GetMonitor(1).m_Right - app.GetMonitor(1).m_Left, 800);
}
