// The pond application: the screensaver application with the pond scene on
// its render windows.
#pragma once

#include "ScreensaverApp.h"

#include "pond/MirelPond.h"

class CMirelPondWallpaperApplication : public CScreensaverApp
{
public:
    explicit CMirelPondWallpaperApplication(const std::string& commandLine);
    ~CMirelPondWallpaperApplication() override;

    LRESULT MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void InitScene() override;
    void ReleaseScene() override;
    int UpdateFrame() override;

    CMirelPond& GetPond() { return m_Pond; }
    bool IsSceneReady() const { return m_bSceneReady; }

private:
    CMirelPond m_Pond;
    bool m_bSceneReady = false;
    bool m_bSceneStarted = false;
    UINT m_uSettingsChangedMessage = 0;
    int m_nMusicVolume = 0;
    int m_nSoundVolume = 0;
};
