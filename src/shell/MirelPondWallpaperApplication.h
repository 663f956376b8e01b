// The pond application: the screensaver application with the pond scene on
// its render windows.
#pragma once

#include "RectFader.h"
#include "ScreensaverApp.h"
#include "SplashScreen.h"

#include "pond/MirelPond.h"

#include <OgreCommon.h>

#include <memory>
#include <mutex>
#include <vector>

namespace Ogre
{
class Archive;
}
class TextureFont;
class TextureText;

class CMirelPondWallpaperApplication : public CScreensaverApp
{
public:
    explicit CMirelPondWallpaperApplication(const std::string& commandLine);
    ~CMirelPondWallpaperApplication() override;

    LRESULT MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void InitScene() override;
    void ReleaseScene() override;
    int UpdateFrame() override;
    // The built-in track, or with "UsePlaylist" the user's playlist.
    int InitMusic() override;
    // Pauses or resumes every pond sound, and switches each kind to match.
    void ToggleSounds() override;
    // A setting changed in the front end while we run: kind 1 music volume,
    // 2 music on/off, 3 sound volume, 4 sounds on/off, 6 antialiasing. The
    // tree in memory changes, and what plays follows at once; nothing is stored.
    void OnChangeSettingsMessage(int kind, int value);
    // Input for the tuning editor's Dear ImGui context; true when the editor
    // took the message.
    bool FeedTuningEditor(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void ShowSplashScreen();
    void FillSceneOptions(Ogre::NameValuePairList& options);
    void CreateHelpText();
    void RegisterHelpTextTuning();
    void UpdateMusicFadeIn();

    // The music's gain t seconds after the scene came up: 0 to 1 over 1.5 s.
    static float MusicFadeInGain(float t);
    // The back end a playlist entry is added with: 1 for an "ogg" ending
    // (case-sensitive), else 2.
    static int PlaylistBackend(const WString& path);

    CMirelPond& GetPond() { return m_Pond; }
    bool IsSceneReady() const { return m_bSceneReady; }
    RectFader* GetFader() const { return m_pFader.get(); }
    const std::shared_ptr<SplashScreen>& GetSplash() const { return m_pSplash; }

protected:
    TextureText* GetMessageText() override { return m_pHelpText.get(); }
    // The volumes from the settings, before the scene starts.
    void ReadVolumes();

    bool m_bSceneReady = false;
    UINT m_uSettingsChangedMessage = 0;
    int m_nMusicVolume = 0;
    // The music volume last chosen, which music switched on again returns to.
    int m_nLastMusicVolume = 0;
    int m_nSoundVolume = 0;

private:
    // Brings the scene up; throws what the archive or the engine throws.
    void StartScene();
    void SwitchPondSounds(bool bOn);

    CMirelPond m_Pond;
    // Declared after the scene: they hold engine objects and go before it.
    std::shared_ptr<Ogre::Archive> m_pSplashArchive;
    std::mutex m_ArchiveMutex;
    std::shared_ptr<SplashScreen> m_pSplash;
    std::unique_ptr<TextureFont> m_pHelpFont;
    std::unique_ptr<TextureText> m_pHelpText;
    std::vector<std::shared_ptr<TextureText>> m_WindowTexts;
    std::mutex m_TextMutex;
    std::unique_ptr<RectFader> m_pFader;
    // The fade from black has ended (logged once).
    bool m_bFadeInOver = false;
    // When the music started (the loop's clock), for its fade-in.
    DWORD m_dwMusicStartTick = 0;
    bool m_bMusicFadeOver = false;

    bool m_bSceneStarted = false;
};
