/*
 * Builds the dialog's default settings from fixed values and from three machine measurements,
 * taken through probe functions that RealDefaultsProbes binds to the real machine. It also reads
 * two stored values from the shared settings key: the chosen monitor and the interface language.
 */
#include "SettingsDefaults.h"

#include "RunMode.h"

#include "shared/UiLanguage.h"
#include "shared/WinUtils.h"
#include "platform/display.h"
#include "platform/sysinfo.h"

#include <algorithm>

namespace
{
// A failed probe counts as nothing, never as a huge unsigned number.
unsigned AsUnsigned(int value)
{
    return value > 0 ? static_cast<unsigned>(value) : 0u;
}

WString ReadSetting(const WString& name)
{
    WString value;
    ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, name, value, true);
    return value;
}
} // namespace

CDefaultsProbes RealDefaultsProbes()
{
    CDefaultsProbes probes;
    probes.m_GetVideoMemory = [] { return GetMonitorVideoMemory(); };
    probes.m_GetCpuClockMHz = [] { return GetCpuClockMHz(); };
    probes.m_GetSystemMetrics = [](int index) { return GetSystemMetrics(index); };
    return probes;
}

std::uint32_t GetMonitorVideoMemory()
{
    // Clamps before narrowing; a 6 GB card would otherwise wrap to 2 GB in 32 bits.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(GetVideoMemoryBytes(), 0xFFFFFFFFu));
}

void SetDefaults(Node& settings, const CDefaultsProbes& probes)
{
    // Bytes to megabytes by dropping the low 20 bits; the saturated 0xFFFFFFFF gives 4095, so the
    // 2500 MB test for Antialiasing can still pass.
    const unsigned megabytes = probes.m_GetVideoMemory() >> 20;
    const unsigned mhz = AsUnsigned(probes.m_GetCpuClockMHz());
    const unsigned height = AsUnsigned(probes.m_GetSystemMetrics(SM_CYFULLSCREEN));

    struct CDefault
    {
        const char* m_pName;
        int m_nValue;
    };
    const CDefault defaults[] = {
        {"HighQualityTextures", (megabytes > 400 && height > 1000) ? 1 : 0},
        {"EnableMultiMonitorMode", 1},
        {"ShowBlackScreens", 1},
        {"ShowFPS", 0},
        // "Exit on mouse move" off.
        {"DisableOnMouseActivate", 1},
        {"MusicVolumePercentage", 15},
        {"DisableMusic", 0},
        {"SoundsVolumePercentage", 100},
        {"DisableSound", 0},
        // Automatic; 0 to 3 stand for 5:4, 4:3, 16:9 and 16:10.
        {"MonitorAspectRatio", 4},
        {"UseDesktopRes", 1},
        {"UsePlaylist", 0},
        {"HighQualityGraphics", (mhz > 2000 && megabytes > 400) ? 1 : 0},
        {"FontScaling", 50},
        // Not a sample count: the dialog's antialiasing list picks one from it.
        {"Antialiasing", (mhz > 3000 && megabytes >= 2500) ? 1 : 0},
        {"ShufflePlayList", 1},
    };
    for (const CDefault& setting : defaults)
        settings.AtUtf8(setting.m_pName) = Node::Value(setting.m_nValue);
}

unsigned ReadStoredMonitor(unsigned monitorCount)
{
    const WString text = ReadSetting(u"CurMonitor");
    // The first two characters are skipped unread, whatever they are; shorter text holds no
    // number.
    if (text.size() < 2)
        return 0;
    size_t position = 2;
    while (position < text.size() && text[position] == u' ')
        ++position;
    std::uint64_t number = 0;
    for (; position < text.size() && text[position] >= u'0' && text[position] <= u'9'; ++position)
        number = std::min<std::uint64_t>(number * 10 + (text[position] - u'0'), 0xFFFFFFFFu);
    // The number is a zero-based index: with 2 monitors, 1 is kept and 2 falls back to 0; text
    // with no digits also gives 0.
    return number + 1 > monitorCount ? 0u : static_cast<unsigned>(number);
}

WString GetUiLanguage()
{
    WString value;
    // A negative result means nothing is stored, which ChooseUiLanguage treats apart from a stored
    // but unknown tag.
    const bool bStored = ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"Language", value, true) >= 0;
    return ChooseUiLanguage(bStored, value, GetDesktopLanguage());
}
