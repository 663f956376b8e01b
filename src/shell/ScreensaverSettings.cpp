// The renderer's settings: defaults chosen from the hardware, then what the
// front end stored, and the display mode of a monitor.
#include "ScreensaverApp.h"

#include "ShellLog.h"
#include "SystemProbes.h"

#include "Engine/util/StringUtils.h"
#include "shared/WinUtils.h"

// Defaults are written first and the registry is read over them. SetDefaultSettings does not write
// GraphicsQuality, so the quality line is logged only when m_Settings already held that value. A
// failed load is only logged, and the method returns 0 either way.
int CScreensaverApp::ReadSettings()
{
    ShellLog("Reading m_Settings");
    SetDefaultSettings();
    if (m_Settings.Exists(u"GraphicsQuality", Node::TypeInt))
        ShellLog(FormatString("Autodetected graphics quality: %i", m_Settings.AtUtf8("GraphicsQuality").AsInt()));
    const WString key = GetSettingsKey();
    if (!m_Settings.LoadFromRegistry(HKEY_LOCAL_MACHINE, key))
        ShellLog("Warning: Can't load m_Settings!");
    return 0;
}

void CScreensaverApp::SetDefaultSettings()
{
    const CSystemProbes& probes = SystemProbes();
    // Shifting by 20 turns bytes into MiB; for example, 536870912 bytes gives 512.
    const std::uint32_t videoMemoryMB = GetVideoMemorySize() >> 20;
    // The clock is measured at the first call only and kept in m_nCpuClockMHz, so the second
    // settings read at start-up reuses it.
    if (m_nCpuClockMHz < 0)
        m_nCpuClockMHz = probes.m_GetCpuClockMHz();
    const int cpuMHz = m_nCpuClockMHz;
    const int usableHeight = probes.m_GetSystemMetrics(SM_CYFULLSCREEN);

    struct CDefault
    {
        const char* m_pName;
        int m_nValue;
    };
    // Worked example: 512 MiB of video memory, 1050 usable rows and 2500 MHz give
    // HighQualityTextures 1 and HighQualityGraphics 1. Antialiasing stays 0, because it needs more
    // than 3000 MHz and at least 2500 MiB.
    const CDefault defaults[] = {
        {"HighQualityTextures", (videoMemoryMB > 400 && usableHeight > 1000) ? 1 : 0},
        {"EnableMultiMonitorMode", 1},
        {"ShowBlackScreens", 1},
        {"ShowFPS", 0},
        {"DisableOnMouseActivate", 1},
        {"MusicVolumePercentage", 15},
        {"DisableMusic", 0},
        {"SoundsVolumePercentage", 15},
        {"DisableSound", 0},
        {"MonitorAspectRatio", 4},
        {"UseDesktopRes", 1},
        {"UsePlaylist", 0},
        {"HighQualityGraphics", (cpuMHz > 2000 && videoMemoryMB > 400) ? 1 : 0},
        {"Antialiasing", (cpuMHz > 3000 && videoMemoryMB >= 2500) ? 1 : 0},
        {"ShufflePlayList", 1},
        {"RotationSpeed", 50},
    };
    // Every listed name is overwritten unconditionally, so each read starts again from these
    // defaults.
    for (const CDefault& setting : defaults)
        m_Settings.AtUtf8(setting.m_pName) = Node::Value(setting.m_nValue);
}

void CScreensaverApp::SelectDisplayMode(int monitor)
{
    const WString number = Utf8ToWide(std::to_string(monitor));
    // The monitor's numbered entry is looked up first, such as ModeWidth2 for monitor 2, with the
    // plain name as the fallback.
    auto read = [&](const WString& name) { return m_Settings.AtWithFallback(name + number, name).AsInt(); };
    m_dwModeWidth = static_cast<DWORD>(read(u"ModeWidth"));
    m_dwModeHeight = static_cast<DWORD>(read(u"ModeHeight"));
    m_dwModeFormat = static_cast<DWORD>(read(u"ModeFormat"));
    m_bUseDesktopResolution = read(u"UseDesktopRes") != 0;
}
