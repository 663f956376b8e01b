#include "MirelPondWallpaperApplication.h"

#include "ShellLog.h"

#include "Engine/util/StringUtils.h"
#include "shared/WinUtils.h"

#include <OgreException.h>
#include <OgreRenderWindow.h>

CMirelPondWallpaperApplication::CMirelPondWallpaperApplication(const std::string& commandLine)
    : CScreensaverApp(commandLine)
{
    m_strProductName = "Mirel Pond - Vandolin";
    m_strScreensaverCaption = m_strProductName + " 3D Screensaver";
    m_strWallpaperCaption = m_strProductName + " 3D Animated Wallpaper";
    m_strProductKey = "mirelpondvandolin";
    m_strVersion = "1.0";
}

CMirelPondWallpaperApplication::~CMirelPondWallpaperApplication() = default;

LRESULT CMirelPondWallpaperApplication::MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The settings-change message and the Escape key of a ready scene are
    // answered here once live settings changes exist.
    return CScreensaverApp::MsgProc(window, message, wParam, lParam);
}

void CMirelPondWallpaperApplication::InitScene()
{
    m_uSettingsChangedMessage = RegisterWindowMessageW(u"ChangeWallpaperSettingsMirel Pond - Vandolin");
    m_nMusicVolume =
        m_Settings.AtUtf8("DisableMusic").AsInt() != 0 ? 0 : m_Settings.AtUtf8("MusicVolumePercentage").AsInt();
    m_nSoundVolume =
        m_Settings.AtUtf8("DisableSound").AsInt() != 0 ? 0 : m_Settings.AtUtf8("SoundsVolumePercentage").AsInt();
    // Loads the translation table on first use.
    Translate(u"");

    const std::string folder = FindResourcesPath();
    ShellLog(FormatString("Resources path: %s", folder.c_str()));
    // The splash archive and the splash screen come here once they exist.

    m_Pond.SetResourcePath(folder);
    for (int i = 0; i < m_nMonitorCount; ++i) {
        const MonitorInfo& entry = m_Monitors[i];
        if ((m_bMultiMonitor || i == m_nCurrentMonitor) && entry.m_bHasMonitor && entry.m_hWindow) {
            m_Pond.AddWindow(entry.m_hWindow, static_cast<std::uint32_t>(entry.m_Right - entry.m_Left),
                static_cast<std::uint32_t>(entry.m_Bottom - entry.m_Top), false);
        }
    }
    m_Pond.SetAntialiasing(m_Settings.AtUtf8("Antialiasing").AsInt());

    Ogre::NameValuePairList options;
    options["values.txt"] = "values.txt";
    options["EnableSounds"] = (m_Settings.AtUtf8("DisableSound").AsInt() != 0 && !m_bWallpaper) ? "False" : "True";
    options["SoundsVolume"] = FormatString("%i", m_Settings.AtUtf8("SoundsVolumePercentage").AsInt());
    m_Pond.SetLanguage(WideToUtf8(GetLanguage()));

    // A scene that cannot start must not leave a black screen up: the start-up
    // fails instead, with the engine's reason in the log.
    try {
        m_bSceneStarted = m_Pond.Start(&options);
    } catch (const Ogre::Exception& e) {
        ShellLog(FormatString("Scene start failed: %s", e.getFullDescription().c_str()));
        m_bSceneStarted = false;
    } catch (const std::exception& e) {
        ShellLog(FormatString("Scene start failed: %s", e.what()));
        m_bSceneStarted = false;
    }
    if (!m_bSceneStarted) {
        m_bSceneFailed = true;
        return;
    }
    // The help text, the hidden cursor, the fish skins, the help text's tuning
    // values and the fader come here once they exist.
    if (Ogre::RenderWindow* pWindow = m_Pond.GetMainRenderWindow())
        pWindow->setVSyncInterval(2);
    m_bSceneReady = true;
}

void CMirelPondWallpaperApplication::ReleaseScene()
{
    // The help text and the fader go here once they exist.
    if (m_bSceneStarted)
        m_Pond.Shutdown();
    m_bSceneStarted = false;
}

int CMirelPondWallpaperApplication::UpdateFrame()
{
    // The fades and the music fade-in come here once they exist.
    if (m_bSceneStarted)
        m_Pond.RenderFrame(true);
    return 0;
}
