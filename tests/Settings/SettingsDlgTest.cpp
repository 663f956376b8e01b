// The settings dialog's logic against a fake view, poster and kit, with the
// store in the test's own folder: what it shows, what it posts to a running
// renderer and in which order, and what OK leaves in the store.
#include "FakeDialogView.h"

#include "Settings/PlaylistDlg.h"
#include "Settings/RunMode.h"
#include "Settings/SettingsDlg.h"

#include "TestEnvironment.h"
#include "shared/Autostart.h"
#include "shared/Translator.h"
#include "shared/WinUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

namespace
{
using CPosts = std::vector<std::pair<int, int>>;

// Records each post in call order, so a test can compare the exact sequence of codes and values a
// running renderer would receive.
class CFakePoster : public IRendererPoster
{
public:
    void Post(int code, int value) override { m_Posts.emplace_back(code, value); }
    // Cleared by SetUp and again by Open after OnInitDialog, so each check sees only the posts its
    // own actions caused.
    CPosts m_Posts;
};

// Makes the playlist dialog's views and plays its user through m_PlaylistScript.
class CFakeKit : public IDialogKit
{
public:
    // Each call builds a fresh playlist view and ignores the parent and the flags; the expectation
    // fails the test if the settings dialog asks for any other template.
    std::unique_ptr<IDialogView> CreateDialog(int templateId, IDialogView*, std::uint32_t) override
    {
        EXPECT_EQ(templateId, kPlaylistDialogTemplate);
        auto pView = std::make_unique<CFakeDialogView>(MakePlaylistView());
        // The script is copied when the view is made, so a test must set m_PlaylistScript before
        // the settings dialog opens the playlist.
        pView->m_Script = m_PlaylistScript;
        return pView;
    }
    // The same chooser is returned on every call, so whatever it holds lasts across playlist
    // openings.
    IFileChooser& GetFileChooser() override { return m_Chooser; }
    std::function<void(CFakeDialogView&)> m_PlaylistScript;
    CFakeChooser m_Chooser;
};

// No video memory, a slow processor: the lightest defaults (music at 15 %).
CDefaultsProbes LightProbes()
{
    CDefaultsProbes probes;
    // FirstStart compares what OK writes against SetDefaults fed these same probes, so the two
    // calls must see identical answers; every system metric answers 1000.
    probes.m_GetVideoMemory = [] { return 0u; };
    probes.m_GetCpuClockMHz = [] { return 1000; };
    probes.m_GetSystemMetrics = [](int) { return 1000; };
    return probes;
}

// Two monitors give the monitor list two named entries followed by "Multi-monitor", and the three
// sample counts fill the antialiasing list as 2x, 4x and 8x.
CDisplayInfo TwoMonitors()
{
    CDisplayInfo display;
    display.m_Monitors = {{u"Left", {{1920, 1080}}}, {u"Right", {{1280, 1024}}}};
    display.m_nAdaptersInGroup = 2;
    display.m_SampleCounts = {2, 4, 8};
    return display;
}

// The read's result is ignored and value starts empty, so a missing value reads as an empty
// string; the monitor test relies on that before OK.
WString Stored(const WString& name)
{
    WString value;
    ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, name, value, true);
    return value;
}

// ASSERT inside a void helper only leaves this helper, so a refused write stops the store here
// while the calling test carries on. Values are written as a type tag, a colon and the value:
// these tests use 2 for integers, as in "2: 15", and 3 for text.
void Store(const WString& name, const WString& value)
{
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, name, value, true), 0);
}

// Reads the per-user autostart value the Run box manages; the Run cases expect an empty string
// when no value was written.
WString StoredRun()
{
    WString value;
    ReadRegistryString(HKEY_CURRENT_USER, kAutostartRunKey, kAutostartValueName, value, true);
    return value;
}

class SettingsDlgTest : public CTempDirTest
{
protected:
    // The fixture can be reset in the middle of a test: looping tests call TearDown and SetUp per
    // case to get an empty store, a fresh view and a renderer file that exists at
    // install/mirel-pond.
    void SetUp() override
    {
        CTempDirTest::SetUp();
        m_View = MakeSettingsView();
        m_Poster.m_Posts.clear();
        m_Opened.clear();
        m_Display = TwoMonitors();
        // m_FindRenderer hands this out when the dialog opens, so cases that clear it or point it
        // through a link must do so before Open.
        m_Renderer = Utf8ToWide(TempPath("install/mirel-pond"));
        std::filesystem::create_directories(TempPath("install"));
        std::ofstream(TempPath("install/mirel-pond")) << "#!/bin/sh\n";
    }
    // Unsetting the read-only switch and dropping the translator keep a refusing store or a chosen
    // language from leaking into the next case.
    void TearDown() override
    {
        ::unsetenv("MIREL_REGISTRY_READONLY");
        CTranslator::DestroyInstance();
        CTempDirTest::TearDown();
    }

    // Opens the dialog as WM_INITDIALOG does; the test then plays the user.
    CSettingsDlg& Open(CDefaultsProbes probes = LightProbes())
    {
        // Every service points at the fixture's fakes. Opening again replaces m_pDialog,
        // destroying the previous dialog.
        CSettingsDlgServices services;
        services.m_pKit = &m_Kit;
        services.m_pPoster = &m_Poster;
        services.m_Probes = std::move(probes);
        services.m_pDisplay = &m_Display;
        services.m_FindRenderer = [this] { return m_Renderer; };
        services.m_OpenAddress = [this](const std::string& address) { m_Opened.push_back(address); };
        m_pDialog = std::make_unique<CSettingsDlg>(m_View, std::move(services));
        // The handler reads m_pDialog when each event fires, so it always reaches the dialog
        // opened last.
        m_View.SetHandler([this](int id, EViewEvent event) { m_pDialog->OnEvent(id, event); });
        m_pDialog->OnInitDialog();
        // Whatever OnInitDialog posts is dropped, so checks count only what the user's actions
        // post.
        m_Poster.m_Posts.clear();
        return *m_pDialog;
    }

    // Reassigned by SetUp; tests that open a second dialog in one run assign a fresh view first,
    // so end results and boxes start empty.
    CFakeDialogView m_View = MakeSettingsView();
    CFakePoster m_Poster;
    CFakeKit m_Kit;
    CDisplayInfo m_Display;
    WString m_Renderer;
    std::vector<std::string> m_Opened;
    std::unique_ptr<CSettingsDlg> m_pDialog;
};

TEST_F(SettingsDlgTest, FirstStartShowsTheDefaultsAndOkWritesEveryOne)
{
    Open();
    // With the light probes, music (1032) and sounds (1022) start ticked, while play my music
    // (1078) and antialiasing (1068) start unticked.
    EXPECT_FALSE(m_View.GetCheck(1023));
    EXPECT_TRUE(m_View.GetCheck(1032));
    EXPECT_TRUE(m_View.GetCheck(1022));
    EXPECT_FALSE(m_View.GetCheck(1078));
    EXPECT_FALSE(m_View.GetCheck(1068));
    EXPECT_EQ(m_View.GetPos(1044), 15);
    EXPECT_EQ(m_View.GetText(1045), u"Music volume: 15%");
    EXPECT_EQ(m_View.GetPos(1046), 100);
    EXPECT_EQ(m_View.GetText(1047), u"Sound volume: 100%");
    EXPECT_EQ(m_View.Items(1002), (std::vector<WString>{u"Left", u"Right", u"Multi-monitor"}));
    // Index 2 is the entry after the two monitors, so multi-monitor mode is chosen by default.
    EXPECT_EQ(m_View.GetCurSel(1002), 2);
    EXPECT_EQ(m_View.Items(1069), (std::vector<WString>{u"2x", u"4x", u"8x"}));
    EXPECT_EQ(m_View.m_Title, u"Mirel Pond - Vandolin 3D Screensaver 1.0 Configuration");

    // OK ends with 0 and shows no box. Then each default must be stored as "2: " plus its integer
    // value, so every default is compared as an integer; the message names the value on failure.
    m_View.Click(IDC_OK);
    EXPECT_EQ(m_View.m_EndResults, std::vector<int>{0});
    EXPECT_TRUE(m_View.m_Boxes.empty());
    Node defaults;
    SetDefaults(defaults, LightProbes());
    for (const auto& [name, value] : defaults.GetEntries())
        EXPECT_EQ(Stored(name), u"2: " + Utf8ToWide(std::to_string(value.AsInt()))) << WideToUtf8(name);
    EXPECT_TRUE(m_Poster.m_Posts.empty());
}

TEST_F(SettingsDlgTest, ValuesOfTheWrongTypeOrRangeShowAsTheyMust)
{
    // Three bad inputs: 150 is above the slider's range, "loud" is text where a number belongs,
    // and DisableMusic has another type tag.
    Store(u"MusicVolumePercentage", u"2: 150");
    Store(u"SoundsVolumePercentage", u"3: loud");
    Store(u"DisableMusic", u"1: 1.000000");
    Open();
    // Beyond the slider's range: the label tells the stored value.
    EXPECT_EQ(m_View.GetPos(1044), 100);
    EXPECT_EQ(m_View.GetText(1045), u"Music volume: 150%");
    // The text "loud" leaves the sound slider at 0, and the wrongly typed DisableMusic still
    // leaves music ticked.
    EXPECT_EQ(m_View.GetPos(1046), 0);
    EXPECT_TRUE(m_View.GetCheck(1032));
    m_View.Click(IDC_OK);
    // OK writes back the clamped slider positions as integers, so 150 becomes 100 and "loud"
    // becomes 0.
    EXPECT_EQ(Stored(u"MusicVolumePercentage"), u"2: 100");
    EXPECT_EQ(Stored(u"SoundsVolumePercentage"), u"2: 0");
}

// A case names the values stored before opening, the controls clicked in order, and the enabled
// state expected for each control id.
struct CEnableCase
{
    const char* m_pName;
    std::map<WString, WString> m_Stored;
    std::vector<int> m_Clicks;
    std::map<int, bool> m_Enabled;
};

// By these cases, control 4 (the playlist button) is enabled only while music is on and play my
// music is ticked. Music off greys the music slider, its label and 1078 without unticking 1078,
// also when music is off in the store. Antialiasing off greys 1069 and 1070.
TEST_F(SettingsDlgTest, EachHandlerKeepsItsEnableRule)
{
    const CEnableCase cases[] = {
        {"music off greys the playlist button though play my music stays ticked",
            {{u"UsePlaylist", u"2: 1"}}, {1032}, {{4, false}, {1044, false}, {1045, false}, {1078, false}}},
        {"music on again enables it with play my music", {{u"UsePlaylist", u"2: 1"}}, {1032, 1032},
            {{4, true}, {1044, true}, {1045, true}, {1078, true}}},
        {"music on again leaves it grey without play my music", {}, {1032, 1032}, {{4, false}, {1078, true}}},
        {"play my music alone", {}, {1078}, {{4, true}}},
        {"play my music off", {{u"UsePlaylist", u"2: 1"}}, {1078}, {{4, false}}},
        {"sounds off", {}, {1022}, {{1046, false}, {1047, false}}},
        {"sounds on again", {{u"DisableSound", u"2: 1"}}, {1022}, {{1046, true}, {1047, true}}},
        {"antialiasing on", {}, {1068}, {{1069, true}, {1070, true}}},
        {"antialiasing off", {{u"Antialiasing", u"2: 4"}}, {1068}, {{1069, false}, {1070, false}}},
        {"stored music off", {{u"DisableMusic", u"2: 1"}, {u"UsePlaylist", u"2: 1"}}, {},
            {{4, false}, {1044, false}, {1078, false}}},
    };
    for (const CEnableCase& test : cases) {
        SCOPED_TRACE(test.m_pName);
        // TearDown and SetUp empty the store between cases, so stored values never carry from one
        // case to the next.
        TearDown();
        SetUp();
        for (const auto& [name, value] : test.m_Stored)
            Store(name, value);
        Open();
        for (const int id : test.m_Clicks)
            m_View.Click(id);
        for (const auto& [id, bEnabled] : test.m_Enabled)
            EXPECT_EQ(m_View.IsEnabled(id), bEnabled) << id;
    }
}

TEST_F(SettingsDlgTest, EachControlPostsItsOwnCode)
{
    Store(u"Antialiasing", u"2: 4");
    Store(u"HighQualityGraphics", u"2: 1");
    Open();
    // The cases run in order on one dialog, so each click builds on the one before. The second
    // click on 1032 turns music back on and posts 2 with 1. Ticking 1068 posts 6 with the selected
    // level: first the stored 4, then 8 once list index 2 is chosen. Scrolling posts code 1 for
    // music and 3 for sound, with the slider position.
    const std::pair<std::function<void()>, CPosts> cases[] = {
        {[this] { m_View.Scroll(1044, 40); }, {{1, 40}}},
        {[this] { m_View.Scroll(1046, 70); }, {{3, 70}}},
        {[this] { m_View.Click(1032); }, {{2, 0}}},
        {[this] { m_View.Click(1032); }, {{2, 1}}},
        {[this] { m_View.Click(1022); }, {{4, 0}}},
        {[this] { m_View.Click(1068); }, {{6, 0}}},
        {[this] { m_View.Click(1068); }, {{6, 4}}},
        // The list alone posts nothing: the check box sends the level.
        {[this] { m_View.Choose(1069, 2); }, {}},
        {[this] { m_View.Click(1068); }, {{6, 0}}},
        {[this] { m_View.Click(1068); }, {{6, 8}}},
        {[this] { m_View.Click(1078); }, {}},
        {[this] { m_View.Click(1013); }, {}},
        {[this] { m_View.Click(1079); }, {}},
        {[this] { m_View.Choose(1002, 1); }, {}},
        {[this] { m_View.Click(IDC_OK); }, {}},
    };
    for (const auto& [action, posts] : cases) {
        m_Poster.m_Posts.clear();
        action();
        EXPECT_EQ(m_Poster.m_Posts, posts);
    }
    // The labels follow the last scroll of each slider.
    EXPECT_EQ(m_View.GetText(1045), u"Music volume: 40%");
    EXPECT_EQ(m_View.GetText(1047), u"Sound volume: 70%");
}

TEST_F(SettingsDlgTest, RestoreDefaultsAndCancelPostTheSevenCodesInOrder)
{
    // The order 6, 1, 2, 3, 4, 0, 5 is checked value by value. Here 60 goes out on code 1,
    // DisableSound yields 4 with 0, and codes 0 and 5 carry the two stored high-quality switches.
    Store(u"MusicVolumePercentage", u"2: 60");
    Store(u"DisableSound", u"2: 1");
    Store(u"Antialiasing", u"2: 4");
    Store(u"HighQualityGraphics", u"2: 1");
    Store(u"HighQualityTextures", u"2: 1");

    // Cancel: the renderer goes back to the stored values.
    Open();
    // The scroll posts 1 with 90; clearing it leaves only Cancel's posts, which send 60 again.
    m_View.Scroll(1044, 90);
    m_Poster.m_Posts.clear();
    m_View.Click(IDC_CANCEL);
    EXPECT_EQ(m_Poster.m_Posts, (CPosts{{6, 4}, {1, 60}, {2, 1}, {3, 100}, {4, 0}, {0, 1}, {5, 1}}));
    EXPECT_EQ(m_View.m_EndResults, std::vector<int>{0});

    // The close box does the same.
    m_View = MakeSettingsView();
    Open();
    m_View.Close();
    EXPECT_EQ(m_Poster.m_Posts, (CPosts{{6, 4}, {1, 60}, {2, 1}, {3, 100}, {4, 0}, {0, 1}, {5, 1}}));

    // Restore Defaults posts the defaults, and Cancel after it posts them
    // again, while the store keeps its values.
    m_View = MakeSettingsView();
    Open();
    m_View.Click(IDC_RESTORE_DEFAULTS);
    // These are the light defaults: antialiasing 0, music 15 and on, sound 100 and on, and both
    // high-quality codes 0.
    const CPosts defaults{{6, 0}, {1, 15}, {2, 1}, {3, 100}, {4, 1}, {0, 0}, {5, 0}};
    EXPECT_EQ(m_Poster.m_Posts, defaults);
    EXPECT_EQ(m_View.GetPos(1044), 15);
    m_Poster.m_Posts.clear();
    m_View.Click(IDC_CANCEL);
    EXPECT_EQ(m_Poster.m_Posts, defaults);
    // Neither Restore Defaults nor Cancel writes to the store, so it keeps 60.
    EXPECT_EQ(Stored(u"MusicVolumePercentage"), u"2: 60");
}

// The machine may change while the dialog is open: Restore Defaults measures
// the screen height, the video memory and the processor clock again.
TEST_F(SettingsDlgTest, RestoreDefaultsProbesTheMachineAgain)
{
    struct CCase
    {
        // Video memory in MB, screen height and processor clock when the
        // dialog opens, then at Restore Defaults.
        std::uint32_t m_nOpenMegabytes;
        int m_nOpenHeight;
        int m_nOpenMHz;
        std::uint32_t m_nMegabytes;
        int m_nHeight;
        int m_nMHz;
        const char16_t* m_pTextures;
        const char16_t* m_pGraphics;
    };
    // Each result follows the values at Restore Defaults, not those at opening. In these cases
    // textures go off when the height drops to 900 or memory to 0, and graphics when memory drops
    // to 0 or the clock to 1500.
    const CCase cases[] = {
        {64, 600, 2500, 1024, 1200, 2500, u"2: 1", u"2: 1"},
        {1024, 1200, 2500, 1024, 900, 2500, u"2: 0", u"2: 1"},
        {1024, 1200, 2500, 0, 1200, 2500, u"2: 0", u"2: 0"},
        {1024, 1200, 1500, 1024, 1200, 2500, u"2: 1", u"2: 1"},
        {1024, 1200, 2500, 1024, 1200, 1500, u"2: 1", u"2: 0"},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(testing::Message() << test.m_nMegabytes << " MB, height " << test.m_nHeight << ", "
                                        << test.m_nMHz << " MHz");
        std::uint32_t megabytes = test.m_nOpenMegabytes;
        int height = test.m_nOpenHeight;
        int mhz = test.m_nOpenMHz;
        int clocks = 0;
        CDefaultsProbes probes;
        // Shifting by 20 turns megabytes into bytes. The lambdas capture the locals by reference,
        // so changing the locals after Open changes what the next probe returns.
        probes.m_GetVideoMemory = [&megabytes] { return megabytes << 20; };
        // The comma expression counts the call, then returns mhz.
        probes.m_GetCpuClockMHz = [&clocks, &mhz] { return ++clocks, mhz; };
        probes.m_GetSystemMetrics = [&height](int) { return height; };
        m_View = MakeSettingsView();
        Open(probes);

        megabytes = test.m_nMegabytes;
        height = test.m_nHeight;
        mhz = test.m_nMHz;
        m_View.Click(IDC_RESTORE_DEFAULTS);
        m_View.Click(IDC_OK);
        EXPECT_EQ(Stored(u"HighQualityTextures"), test.m_pTextures);
        EXPECT_EQ(Stored(u"HighQualityGraphics"), test.m_pGraphics);
        // The clock is read exactly twice: once when the dialog opens and once at Restore
        // Defaults.
        EXPECT_EQ(clocks, 2);
    }
}

TEST_F(SettingsDlgTest, OkKeepsTheHighQualitySwitchesAsLoaded)
{
    // Both switches are stored on, which the light probes would not give; OK must keep them rather
    // than write freshly probed values.
    Store(u"HighQualityGraphics", u"2: 1");
    Store(u"HighQualityTextures", u"2: 1");
    Open();
    m_View.Click(IDC_OK);
    EXPECT_EQ(Stored(u"HighQualityGraphics"), u"2: 1");
    EXPECT_EQ(Stored(u"HighQualityTextures"), u"2: 1");
}

TEST_F(SettingsDlgTest, MonitorAndBlackScreenChoicesReachTheStoreOnOk)
{
    Open();
    m_View.Choose(1002, 1);
    // A single monitor enables 1013; choosing multi-monitor at index 2 greys it again.
    EXPECT_TRUE(m_View.IsEnabled(1013));
    m_View.Click(1013);
    m_View.Choose(1002, 2);
    EXPECT_FALSE(m_View.IsEnabled(1013));
    m_View.Choose(1002, 1);
    // Choosing in the list writes nothing until OK.
    EXPECT_EQ(Stored(u"CurMonitor"), u"");
    m_View.Click(IDC_OK);
    // OK stores the last selection, index 1, with multi-monitor mode off.
    EXPECT_EQ(Stored(u"CurMonitor"), u"2: 1");
    EXPECT_EQ(Stored(u"EnableMultiMonitorMode"), u"2: 0");
    EXPECT_EQ(Stored(u"ShowBlackScreens"), u"2: 0");
}

// Fails when OK saves the tree as loaded when the dialog opened.
TEST_F(SettingsDlgTest, ValuesTheTrayWritesWhileTheDialogIsOpenSurviveOk)
{
    Store(u"MusicInWallpaper", u"2: 0");
    Store(u"MusicVolumePercentage", u"2: 30");
    Open();
    // These writes land in the store after the dialog has loaded, as another writer's would, and
    // only the music volume changes in the dialog.
    Store(u"MusicInWallpaper", u"2: 1");
    Store(u"SoundsInWallpaper", u"2: 1");
    m_View.Scroll(1044, 80);
    m_View.Click(IDC_OK);
    EXPECT_EQ(Stored(u"MusicInWallpaper"), u"2: 1");
    EXPECT_EQ(Stored(u"SoundsInWallpaper"), u"2: 1");
    EXPECT_EQ(Stored(u"MusicVolumePercentage"), u"2: 80");
}

TEST_F(SettingsDlgTest, ARefusingStoreShowsTheErrorBoxAndTheDialogStillCloses)
{
    Store(u"MusicVolumePercentage", u"2: 30");
    ::setenv("MIREL_REGISTRY_READONLY", "HKLM", 1);
    Open();
    m_View.Scroll(1044, 80);
    m_View.Click(IDC_OK);
    ASSERT_EQ(m_View.m_Boxes.size(), 1u);
    EXPECT_EQ(m_View.m_Boxes[0].m_Caption, u"Error!");
    EXPECT_EQ(m_View.m_Boxes[0].m_nType, kViewMbIconError);
    // rfind at position 0 only checks that the text begins with this sentence.
    EXPECT_EQ(m_View.m_Boxes[0].m_Text.rfind(u"Error writing to the system registry.", 0), 0u);
    // Despite the failed write, the dialog ends with 0 and the store keeps 30.
    EXPECT_EQ(m_View.m_EndResults, std::vector<int>{0});
    EXPECT_EQ(Stored(u"MusicVolumePercentage"), u"2: 30");
}

struct CRunCase
{
    const char* m_pName;
    // The stored Run value, from the command the renderer gives.
    std::function<WString(const WString& command)> m_Stored;
    bool m_bNoRenderer;
    bool m_bThroughSymlink;
    bool m_bClick;
    // As the dialog opens.
    bool m_bChecked;
    bool m_bEnabled;
    // The Run value after OK, from the command.
    std::function<WString(const WString& command, const WString& stored)> m_After;
    // The user's hive refuses writes: a box shows exactly when OK writes.
    bool m_bBox;
};

// Only ASCII a to z are raised, by subtracting 32; every other character stays as it is.
WString Upper(WString text)
{
    for (char16_t& c : text)
        c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    return text;
}

// Fails when the box compares with a text other than the shared command,
// when OK writes a box the user never touched, and when a failed write is
// not reported.
TEST_F(SettingsDlgTest, TheRunBoxShowsAndWritesOnlyWhatItKnows)
{
    // In the cases, the Run box is ticked only when the stored value equals the command exactly,
    // so the upper-cased value shows it unticked. It is disabled, and never written, when no
    // renderer is found.
    const auto same = [](const WString& command) { return command; };
    const auto none = [](const WString&) { return WString(); };
    const auto unchanged = [](const WString&, const WString& stored) { return stored; };
    const CRunCase cases[] = {
        {"matching value", same, false, false, false, true, true, unchanged, false},
        {"matching value unticked", same, false, false, true, true, true,
            [](const WString&, const WString&) { return WString(); }, false},
        {"value differing in case", [](const WString& c) { return Upper(c); }, false, false, false, false, true,
            unchanged, false},
        {"renderer reached through a symbolic link", same, false, true, false, true, true, unchanged, false},
        {"no value, ticked", none, false, false, true, false, true,
            [](const WString& command, const WString&) { return command; }, false},
        {"no renderer found", [](const WString&) { return WString(u"\"/elsewhere/mirel-pond\" /w"); }, true, false,
            false, false, false, unchanged, false},
        {"ticked into a refusing hive", none, false, false, true, false, true, unchanged, true},
    };
    for (const CRunCase& test : cases) {
        SCOPED_TRACE(test.m_pName);
        TearDown();
        SetUp();
        const WString command = AutostartCommand(m_Renderer);
        // The command is the renderer path in quotes followed by " /w".
        ASSERT_EQ(command, u"\"" + m_Renderer + u"\" /w");
        const WString stored = test.m_Stored(command);
        // An empty result means no Run value is written at all.
        if (!stored.empty()) {
            ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, kAutostartRunKey, kAutostartValueName, stored, true), 0);
        }
        if (test.m_bThroughSymlink) {
            // The stored command still names the real path while the renderer is now found through
            // the link, yet the box opens ticked.
            std::filesystem::create_directory_symlink(TempPath("install"), TempPath("link"));
            m_Renderer = Utf8ToWide(TempPath("link/mirel-pond"));
        }
        if (test.m_bNoRenderer)
            m_Renderer.clear();
        // Every case but the refusing one shows that an untouched box is
        // never written: the user's hive refuses writes unless the user clicks.
        if (!test.m_bClick || test.m_bBox)
            ::setenv("MIREL_REGISTRY_READONLY", "HKCU", 1);
        Open();
        EXPECT_EQ(m_View.GetCheck(1079), test.m_bChecked);
        EXPECT_EQ(m_View.IsEnabled(1079), test.m_bEnabled);
        if (test.m_bClick)
            m_View.Click(1079);
        m_View.Click(IDC_OK);
        EXPECT_EQ(m_View.m_Boxes.size(), test.m_bBox ? 1u : 0u);
        // The expected value is computed from the same command and stored text the case began
        // with.
        EXPECT_EQ(StoredRun(), test.m_After(command, stored));
        EXPECT_EQ(m_View.m_EndResults, std::vector<int>{0});
    }
}

struct CLanguageCase
{
    const char16_t* m_pTag;
    const char16_t* m_pMusicLabel;
    const char16_t* m_pSoundLabel;
    const char16_t* m_pTitle;
};

TEST_F(SettingsDlgTest, LabelsAndTitleFollowTheLanguage)
{
    const CLanguageCase cases[] = {
        {u"en", u"Music volume: 15%", u"Sound volume: 100%", u"Mirel Pond - Vandolin 3D Screensaver 1.0 Configuration"},
        {u"de", u"Musiklautstärke: 15%", u"Lautstärke der Geräusche: 100%",
            u"Mirel Pond - Vandolin 3D Screensaver 1.0: Konfiguration"},
        {u"fr", u"Volume de la musique : 15%", u"Volume des sons : 100%",
            u"Configuration de Mirel Pond - Vandolin 3D Screensaver 1.0"},
        {u"ru", u"Громкость музыки: 15%", u"Громкость звуков: 100%",
            u"Mirel Pond - Vandolin 3D Screensaver 1.0: настройка"},
    };
    for (const CLanguageCase& test : cases) {
        SCOPED_TRACE(WideToUtf8(test.m_pTag));
        TearDown();
        SetUp();
        // The language is stored as text, so it takes the tag 3.
        Store(u"Language", u"3: " + WString(test.m_pTag));
        Open();
        EXPECT_EQ(m_View.GetText(1045), test.m_pMusicLabel);
        EXPECT_EQ(m_View.GetText(1047), test.m_pSoundLabel);
        EXPECT_EQ(m_View.m_Title, test.m_pTitle);
        m_View.Scroll(1044, 7);
        WString moved = test.m_pMusicLabel;
        // Scrolling to 7 must change only the number, wherever the translation puts it, so the
        // expected label is the opening one with "15" replaced.
        moved.replace(moved.find(u"15"), 2, u"7");
        EXPECT_EQ(m_View.GetText(1045), moved);
    }
}

TEST_F(SettingsDlgTest, VisitOpensTheHelpPageUntilThereIsASite)
{
    Open();
    m_View.Click(IDC_VISIT);
    ASSERT_EQ(m_Opened.size(), 1u);
    // The address is a file URL, and the spaces in the page's name are escaped as %20.
    EXPECT_EQ(m_Opened[0].rfind("file:///", 0), 0u);
    EXPECT_NE(m_Opened[0].find("/Mirel%20Pond%20-%20Vandolin%203D%20Screensaver.html"), std::string::npos);
}

TEST(FormatPercentTest, OnlyTheNumberAndThePercentSignAreReplaced)
{
    EXPECT_EQ(FormatPercent(u"Music volume: %.01i%%", 15), u"Music volume: 15%");
    // Only the number and the %% right after it are replaced: with 0, "%s %n %.01i%%%%" becomes
    // "%s %n 0%%", so the other percent sequences stay as they are.
    EXPECT_EQ(FormatPercent(u"%s %n %.01i%%%%", 0), u"%s %n 0%%");
}

TEST_F(SettingsDlgTest, PlaylistShuffleReachesTheStoreWithOk)
{
    Store(u"ShufflePlayList", u"2: 1");
    // The playlist view opens with shuffle ticked, then its script unticks it and leaves through
    // Cancel.
    m_Kit.m_PlaylistScript = [](CFakeDialogView& view) {
        EXPECT_TRUE(view.GetCheck(1074));
        view.Click(1074);
        view.Click(IDC_CANCEL);
    };
    Open();
    // Ticking play my music comes first, since the enable cases show that the playlist button
    // needs it.
    m_View.Click(1078);
    m_View.Click(IDC_EDIT_PLAYLIST);
    // The tray may have switched it meanwhile; the user's choice wins.
    Store(u"ShufflePlayList", u"2: 1");
    m_View.Click(IDC_OK);
    // Although the playlist dialog was cancelled, its unticked shuffle is kept and OK writes it
    // over the 1 stored meanwhile.
    EXPECT_EQ(Stored(u"ShufflePlayList"), u"2: 0");
}
} // namespace
