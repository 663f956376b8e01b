// The screensaver application between the window framework and the pond: the
// command line, the single instance, the log, the settings and their defaults,
// the input rules that close a screensaver, the render step and the release.
#pragma once

#include "D3DApplication.h"
#include "ProductInfo.h"

#include "Engine/ElapsedTimer.h"
#include "audio/MusicPlayer.h"
#include "shared/Node.h"

#include <memory>
#include <string>

class TextureText;

class CScreensaverApp : public CD3DApplication
{
public:
    // The arguments as one narrow text, without the program's path.
    explicit CScreensaverApp(const std::string& commandLine);
    ~CScreensaverApp() override;

    int OneTimeSceneInit() override;
    int InitDeviceObjects() override;
    int Render() override;
    int DeleteDeviceObjects() override;
    int CheckStopEvent() override;
    void SelectDisplayMode(int monitor) override;
    HRESULT Create(HINSTANCE instance) override;
    int Run() override;
    LRESULT MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    std::string GetProductName() override;
    std::string GetBuildHash() override;

    virtual void ToggleSounds();
    virtual void ShowHelp();
    virtual std::string FindResourcesPath();
    virtual bool OnKeyDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnMouseMove(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnMonitorPowerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void InitScene() = 0;
    virtual int ReadSettings();
    virtual void SetDefaultSettings();
    virtual void ReleaseScene() = 0;
    virtual int UpdateFrame() = 0;
    virtual WString GetLanguage();
    virtual int InitMusic();
    // Writes the start-with-the-session value (the wallpaper with "/w", or
    // nothing) when the autostart choice changed.
    void WriteAutostartValue();

    // Through the translation table, in the user's language.
    WString Translate(const WString& text);
    void SetHelpTextColour(float red, float green, float blue, float alpha);
    void SetHelpTextScale(float scale);

    Node& GetSettings() { return m_Settings; }
    const std::string& GetScreensaverCaption() const { return m_strScreensaverCaption; }
    const WString& GetWindowTitle() const { return m_strWindowTitle; }
    bool IsFirstFrameDone() const { return m_bFirstFrame; }
    bool HoldsInstanceMutex() const { return m_hInstanceMutex != nullptr; }

    CMusicPlayer* GetMusicPlayer() const { return m_pMusicPlayer.get(); }

    // The name of the single-instance mutex and event of the mode.
    WString GetInstanceMutexName() const;
    WString GetInstanceEventName() const;
    // The settings key below HKEY_LOCAL_MACHINE, named after the screensaver caption.
    WString GetSettingsKey() const;

protected:
    // The text drawer that the on-screen messages go to; none before the scene.
    virtual TextureText* GetMessageText() { return nullptr; }

    // Step 4 of Create: one screensaver at a time; a new wallpaper replaces the
    // running one. False (with E_FAIL to return) for a second screensaver.
    bool TakeSingleInstance();
    // Step 10 of Create: the crash handler, with the date gate and the restart
    // prepared. Tests that run in-process leave it out.
    virtual void InstallCrashReport();
    // The "/SHOWEXCEPTION" start: the report of the crashed run's log file; E_FAIL
    // when that cannot be read, otherwise the process ends with code 1.
    HRESULT ShowCrashReport();

    // The arguments, without the program's path: a folder name is no switch.
    std::string m_strCommandLine;
    std::string m_strProductName = "Simple";
    std::string m_strScreensaverCaption;
    std::string m_strWallpaperCaption;
    std::string m_strProductKey;
    std::string m_strVersion = "1.0";
    std::string m_strBuildHash;
    WString m_strLanguage;
    bool m_bAutostartArgument = false;
    int m_nScreenWidth = 0;
    int m_nScreenHeight = 0;

    HANDLE m_hInstanceMutex = nullptr;
    HANDLE m_hInstanceEvent = nullptr;
    Node m_Settings;

    // Input is ignored until the first frame is drawn.
    bool m_bFirstFrame = false;
    int m_nFirstMouseX = -1;
    int m_nFirstMouseY = -1;
    bool m_bOpenSettingsAtExit = false;
    bool m_bSoundSystemPending = true;
    // How long a new wallpaper waits for the running one to close.
    int m_nTakeOverLimitMs = 10000;
    // The scene could not start: device objects fail.
    bool m_bSceneFailed = false;

    bool m_bAutostartWanted = false;
    bool m_bAutostartChanged = false;
    // Measured at the first settings read, -1 before: timing the processor
    // busy-waits, and the settings are read twice at start-up.
    int m_nCpuClockMHz = -1;
    float m_HelpTextColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_fHelpTextScale = 1.0f;

    // Time since the scene came up, for the music's fade-in.
    CElapsedTimer m_SceneTimer;
    std::unique_ptr<CMusicPlayer> m_pMusicPlayer;
    bool m_bDirectSoundReady = false;
    // Percent; the fade-in rises to it.
    int m_nMusicTargetVolume = 0;

    CProductInfo m_ProductInfo;
};
