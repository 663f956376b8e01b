// The settings dialog's defaults at every threshold of the machine probes, and
// the two values read raw from the store.
#include "Settings/RunMode.h"
#include "Settings/SettingsDefaults.h"

#include "TestEnvironment.h"
#include "shared/WinUtils.h"
#include "platform/display.h"

#include <gtest/gtest.h>

namespace
{
// Other metric indices get -7, so defaults that read the wrong metric would show in the results
// instead of passing by chance.
CDefaultsProbes Probes(std::uint32_t bytes, int mhz, int height)
{
    CDefaultsProbes probes;
    probes.m_GetVideoMemory = [bytes] { return bytes; };
    probes.m_GetCpuClockMHz = [mhz] { return mhz; };
    probes.m_GetSystemMetrics = [height](int index) { return index == SM_CYFULLSCREEN ? height : -7; };
    return probes;
}

constexpr std::uint32_t kMB = 1u << 20;

class SettingsDefaultsTest : public CTempDirTest
{
};
} // namespace

TEST(SettingsDefaultsTableTest, EveryDefaultIsAnIntegerReplacingWhatWasThere)
{
    Node settings;
    settings.AtUtf8("FontScaling") = Node::Value(u"big");
    settings.AtUtf8("Language") = Node::Value(u"de");
    // All probes return 0, the failed-probe case, so every machine default takes its low value.
    SetDefaults(settings, Probes(0, 0, 0));
    const std::pair<const char*, int> expected[] = {{"Antialiasing", 0}, {"DisableMusic", 0},
        {"DisableOnMouseActivate", 1}, {"DisableSound", 0}, {"EnableMultiMonitorMode", 1}, {"FontScaling", 50},
        {"HighQualityGraphics", 0}, {"HighQualityTextures", 0}, {"Language", -1}, {"MonitorAspectRatio", 4},
        {"MusicVolumePercentage", 15}, {"ShowBlackScreens", 1}, {"ShowFPS", 0}, {"ShufflePlayList", 1},
        {"SoundsVolumePercentage", 100}, {"UseDesktopRes", 1}, {"UsePlaylist", 0}};
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        // A negative value marks "Language", which is skipped here and checked as a string below.
        if (value < 0)
            continue;
        ASSERT_TRUE(settings.Exists(Utf8ToWide(name), Node::TypeInt));
        EXPECT_EQ(settings.AtUtf8(name).AsInt(), value);
    }
    // The string "big" in FontScaling is replaced by the integer 50, while the string in Language
    // is left in place.
    EXPECT_TRUE(settings.Exists(u"Language", Node::TypeString)) << "only the defaults are written";
}

TEST(SettingsDefaultsTableTest, MachineDefaultsFollowTheirThresholds)
{
    struct CCase
    {
        std::uint32_t m_nBytes;
        int m_nMHz;
        int m_nHeight;
        int m_nTextures;
        int m_nGraphics;
        int m_nAntialiasing;
    };
    // Traced from the cases: textures need more than 400 MB and a height above 1000; graphics need
    // more than 400 MB and a clock above 2000; antialiasing needs at least 2500 MB and a clock
    // above 3000. For example, 401 * kMB - 1 = 420478975 bytes, and shifting right by 20 gives
    // 400, which is not above 400.
    const CCase cases[] = {
        {400 * kMB, 4000, 1200, 0, 0, 0},
        {401 * kMB, 4000, 1200, 1, 1, 0},
        // Whole megabytes count: one byte short of 401 MB is 400.
        {401 * kMB - 1, 4000, 1200, 0, 0, 0},
        {401 * kMB, 4000, 1000, 0, 1, 0},
        {401 * kMB, 4000, 1001, 1, 1, 0},
        {2499 * kMB, 3001, 1001, 1, 1, 0},
        {2500 * kMB, 3001, 1001, 1, 1, 1},
        {2500 * kMB, 3000, 1001, 1, 1, 0},
        {2500 * kMB, 2001, 1001, 1, 1, 0},
        {2500 * kMB, 2000, 1001, 1, 0, 0},
        // Every probe failed.
        {0, 0, 0, 0, 0, 0},
        {0, -1, -1, 0, 0, 0},
        // A card of 4 GB or more saturates at 4095 MB.
        {0xFFFFFFFFu, 3001, 1001, 1, 1, 1},
    };
    for (const CCase& test : cases) {
        // The label shifts by 20 to show whole megabytes, so 0xFFFFFFFF appears as 4095.
        SCOPED_TRACE(std::to_string(test.m_nBytes >> 20) + " MB, " + std::to_string(test.m_nMHz) + " MHz, height "
            + std::to_string(test.m_nHeight));
        Node settings;
        SetDefaults(settings, Probes(test.m_nBytes, test.m_nMHz, test.m_nHeight));
        EXPECT_EQ(settings.AtUtf8("HighQualityTextures").AsInt(), test.m_nTextures);
        EXPECT_EQ(settings.AtUtf8("HighQualityGraphics").AsInt(), test.m_nGraphics);
        EXPECT_EQ(settings.AtUtf8("Antialiasing").AsInt(), test.m_nAntialiasing);
    }
}

TEST_F(SettingsDefaultsTest, StoredMonitorAndLanguageAreReadRaw)
{
    EXPECT_EQ(ReadStoredMonitor(2), 0u);
    EXPECT_EQ(GetUiLanguage(), u"en");
    // Nothing stored: the desktop's language; anything stored wins over it.
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(GetUiLanguage(), u"fr");
    const std::pair<const char16_t*, unsigned> monitors[] = {
        {u"2: 1", 1}, {u"2: 9", 0}, {u"2: 0", 0}, {u"2:1", 1}, {u"21", 0}, {u"2: 99999999999", 0}, {u"x", 0}};
    for (const auto& [text, expected] : monitors) {
        SCOPED_TRACE(Utf16ToUtf8(text));
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"CurMonitor", text, true), 0);
        EXPECT_EQ(ReadStoredMonitor(2), expected);
    }
    const std::pair<const char16_t*, const char16_t*> languages[] = {
        {u"3: ru", u"ru"}, {u"3: de", u"de"}, {u"3: fr", u"fr"}, {u"3: DE", u"en"}, {u"3: ru ", u"en"}, {u"ru", u"en"}};
    for (const auto& [text, expected] : languages) {
        SCOPED_TRACE(Utf16ToUtf8(text));
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"Language", text, true), 0);
        EXPECT_EQ(GetUiLanguage(), expected);
    }
    // Puts LANG back to C.UTF-8 so later tests do not pick up French from the desktop.
    setenv("LANG", "C.UTF-8", 1);
}
