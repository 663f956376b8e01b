// The screensaver application between the window framework and the pond: the
// command line, the single instance, the log, the settings and their defaults,
// the input rules that close a screensaver, the render step and the release.
#pragma once

#include "D3DApplication.h"
#include "ProductInfo.h"

#include "audio/MusicPlayer.h"
#include "platform/tray.h"
#include "shared/Node.h"

#include <functional>
#include <memory>
#include <vector>
#include <string>

class TextureText;

// One key the screensaver answers itself, shown in the help.
struct KeyCommand
{
    int m_Key = 0;
    int m_Message = 0;
    std::function<bool(int)> m_Handler;
    WString m_KeyText;
    WString m_Description;
    int m_Parameter = 0;
};

class CScreensaverApp : public CD3DApplication
{
public:
    // The program's icon: the windows', the tray's.
    static constexpr unsigned int kIconResource = 100;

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
    virtual void AddKeyCommand(int key, int message, const WString& keyText, const WString& description,
        std::function<bool(int)> handler, int parameter);
    // F1 help, M mute, S settings after the close; false lets the key close.
    virtual bool OnKeyCommand(int key);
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
    bool IsSoundsInWallpaperEnabled() { return m_Settings.AtUtf8("SoundsInWallpaper").AsInt() > 0; }
    bool IsMusicInWallpaperEnabled() { return m_Settings.AtUtf8("MusicInWallpaper").AsInt() > 0; }
    // Writes the start-with-the-session value (the wallpaper with "/w", or
    // nothing) when the autostart choice changed.
    void WriteAutostartValue();
    // Sets the wanted flag when the stored value starts this wallpaper; never clears it.
    void ReadAutostartState();
    bool IsAutostartWanted() const { return m_bAutostartWanted; }
    bool IsWallpaperStopped() const { return m_bWallpaperStopped; }

    // The wallpaper's tray menu as the flags say now, translated; taken on the
    // main thread, so the menu never reads flags that change under it.
    std::vector<STrayMenuItem> BuildTrayMenu();
    void ShowTrayBalloon(const std::string& text, float seconds);
    void StartWallpaper();
    void StopWallpaper();
    void RestartWallpaper();
    void ToggleSoundsInWallpaper();
    void ToggleMusicInWallpaper();
    void OpenSettingsWindow();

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
    // After an S key: the front end, waited for up to a minute; the help page
    // when it cannot start.
    void OpenSettingsAtExit();
    // The wallpaper's icon, with the state of the menu that hosts show on their own.
    void AddTrayIcon();
    // Hands the menu to the tray when the flags it shows changed.
    void RefreshTrayMenu();
    // The wallpaper's own messages (tray, menu commands, composition); true
    // when answered, with the answer.
    bool WallpaperMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    void OnTrayCommand(WORD id);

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
    std::vector<KeyCommand> m_KeyCommands;
    bool m_bSoundSystemPending = true;
    // How long a new wallpaper waits for the running one to close.
    int m_nTakeOverLimitMs = 10000;
    // The scene could not start: device objects fail.
    bool m_bSceneFailed = false;

    bool m_bAutostartWanted = false;
    bool m_bAutostartChanged = false;
    // The tray icon of a live wallpaper, filled once.
    NOTIFYICONDATAW m_TrayIcon;
    UINT m_uTaskbarCreatedMessage = 0;
    // The flags the tray menu showed last (bits), -1 before the first.
    int m_nTrayMenuState = -1;
    // The window of the last right click on the icon; the menu's command goes there.
    HWND m_hTrayMenuWindow = nullptr;
    // Between the wallpaper's Stop and its Start: it stays silent whatever
    // arrives, and only the first Stop and the first Start switch its sound.
    bool m_bWallpaperStopped = false;
    // Set when Stop muted them, so that Start unmutes just those.
    bool m_bSoundsPending = false;
    bool m_bMusicPending = false;
    // Measured at the first settings read, -1 before: timing the processor
    // busy-waits, and the settings are read twice at start-up.
    int m_nCpuClockMHz = -1;
    float m_HelpTextColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_fHelpTextScale = 1.0f;

    std::unique_ptr<CMusicPlayer> m_pMusicPlayer;
    bool m_bDirectSoundReady = false;
    // Percent; the fade-in rises to it.
    int m_nMusicTargetVolume = 0;

    CProductInfo m_ProductInfo;
    // This run's log file (see CProductInfo::ClaimLogFile): its number, 0 for
    // none, and its path.
    int m_nLogFile = 1;
    std::string m_strLogFilePath;
    // Set when this wallpaper replaced a running one, which may still be ending.
    bool m_bTookOver = false;
};
