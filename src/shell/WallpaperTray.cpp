// The wallpaper's controls: its tray icon and menu, the commands behind them
// and the start-with-the-session switch.
#include "ScreensaverApp.h"

#include "ShellLog.h"
#include "SystemProbes.h"

#include "Engine/util/StringUtils.h"
#include "platform/paths.h"
#include "shared/WinUtils.h"

namespace
{
// WallpaperMsgProc reports a settings-change broadcast as handled only when wParam is
// SPI_SETDESKWALLPAPER; it returns false for every other settings change.
constexpr UINT WM_WININICHANGE = 0x001A;
constexpr WPARAM SPI_SETDESKWALLPAPER = 20;

// The icon id and callback message tie shell notifications back to this window: the shell posts
// kTrayCallbackMessage with the mouse message in lParam, and WallpaperMsgProc reads it there.
constexpr UINT kTrayIconId = 15;
constexpr UINT kTrayCallbackMessage = WM_USER + 1000;
// Menu item ids come back in the low word of WM_COMMAND and OnTrayCommand dispatches on them; any
// other id, including 0 for a dismissed menu, does nothing there.
constexpr WORD kCommandExit = 1001;
constexpr WORD kCommandStart = 1002;
constexpr WORD kCommandStop = 1003;
constexpr WORD kCommandSettings = 1004;
constexpr WORD kCommandAutostart = 1006;
constexpr WORD kCommandRestart = 1007;
constexpr WORD kCommandSounds = 1008;
constexpr WORD kCommandMusic = 1009;
} // namespace

// Reads the autostart state before anything else, so the first menu snapshot already shows the
// stored choice. The icon data stays in m_TrayIcon because ShowTrayBalloon copies it and the
// TaskbarCreated path adds it again.
void CScreensaverApp::AddTrayIcon()
{
    ReadAutostartState();
    m_TrayIcon = NOTIFYICONDATAW();
    m_TrayIcon.hWnd = m_hWnd;
    m_TrayIcon.uID = kTrayIconId;
    m_TrayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_TrayIcon.uCallbackMessage = kTrayCallbackMessage;
    m_TrayIcon.uIconResource = kIconResource;
    m_TrayIcon.szTip = Utf8ToWide(m_strWallpaperCaption);
    Shell_NotifyIconW(NIM_ADD, &m_TrayIcon);
    // Registered so that WallpaperMsgProc can recognise a restarted tray host; the handler ignores
    // a value of 0.
    m_uTaskbarCreatedMessage = RegisterWindowMessageW(u"TaskbarCreated");
    RefreshTrayMenu();
}

// Builds a fresh list from the current flags. Start is greyed while active and Stop while not, so
// exactly one of them can be chosen; a default-constructed STrayMenuItem serves as the separator.
std::vector<STrayMenuItem> CScreensaverApp::BuildTrayMenu()
{
    const auto item = [this](WORD id, const WString& text) {
        STrayMenuItem entry;
        entry.m_Id = id;
        entry.m_Text = Translate(text);
        return entry;
    };
    const auto check = [&item](WORD id, const WString& text, bool checked) {
        STrayMenuItem entry = item(id, text);
        entry.m_bCheckBox = true;
        entry.m_bChecked = checked;
        return entry;
    };
    const STrayMenuItem separator;
    std::vector<STrayMenuItem> menu;
    menu.push_back(item(kCommandStart, u"Start"));
    menu.back().m_bGrey = m_bActive;
    menu.push_back(item(kCommandStop, u"Stop"));
    menu.back().m_bGrey = !m_bActive;
    menu.push_back(separator);
    menu.push_back(item(kCommandRestart, u"Restart"));
    menu.push_back(separator);
    menu.push_back(check(kCommandSounds, u"Enable sounds", IsSoundsInWallpaperEnabled()));
    menu.push_back(check(kCommandMusic, u"Enable music", IsMusicInWallpaperEnabled()));
    menu.push_back(separator);
    menu.push_back(item(kCommandSettings, u"Settings..."));
    menu.push_back(separator);
    menu.push_back(check(kCommandAutostart, u"Start with my session", m_bAutostartWanted));
    menu.push_back(separator);
    menu.push_back(item(kCommandExit, u"Exit"));
    return menu;
}

void CScreensaverApp::RefreshTrayMenu()
{
    // Hosts that show the menu themselves read the last snapshot: it follows
    // every change of the flags it shows.
    const int state = (m_bActive ? 1 : 0) | (IsSoundsInWallpaperEnabled() ? 2 : 0) |
                      (IsMusicInWallpaperEnabled() ? 4 : 0) | (m_bAutostartWanted ? 8 : 0);
    // Each flag has its own bit, so the state runs from 0 to 15. For example, active with music
    // and autostart but no sounds gives 1|4|8 = 13. An unchanged state skips rebuilding and
    // resending the menu.
    if (state == m_nTrayMenuState)
        return;
    m_nTrayMenuState = state;
    SetTrayMenu(BuildTrayMenu());
}

void CScreensaverApp::ShowTrayBalloon(const std::string& text, float seconds)
{
    // Works on a copy so that m_TrayIcon keeps its NIF_MESSAGE, NIF_ICON and NIF_TIP flags for
    // later re-adds; with only NIF_INFO set, NIM_MODIFY changes just the balloon.
    NOTIFYICONDATAW balloon = m_TrayIcon;
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = NIIF_INFO;
    // Seconds become milliseconds: 3.0f gives 3000.
    balloon.uTimeout = static_cast<UINT>(seconds * 1000.0f);
    balloon.szInfoTitle = Utf8ToWide(m_strWallpaperCaption);
    balloon.szInfo = Translate(Utf8ToWide(text));
    Shell_NotifyIconW(NIM_MODIFY, &balloon);
}

// Returns true for the commands, settings changes and tray callbacks it claims, always with
// *pResult at 0, and false for everything else, including the compositor change it reacts to.
bool CScreensaverApp::WallpaperMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    *pResult = 0;
    // Stops the wallpaper and hides its window. StopWallpaper's guard keeps a repeated composition
    // change from toggling the sounds twice.
    if (message == WM_DWMCOMPOSITIONCHANGED) {
        ShellLog("WM_DWMCOMPOSITIONCHANGED");
        ShowTrayBalloon("Wallpaper has been stopped.", 3.0f);
        ShowWindow(m_hWnd, SW_HIDE);
        StopWallpaper();
        RefreshTrayMenu();
        return false;
    }
    if (message == WM_COMMAND) {
        // Only menu commands, whose high word is 0, are dispatched; accelerators and control
        // notifications carry a nonzero high word.
        if (HIWORD(wParam) != 0)
            return false;
        OnTrayCommand(LOWORD(wParam));
        return true;
    }
    if (message == WM_WININICHANGE)
        return wParam == SPI_SETDESKWALLPAPER;
    if (message == kTrayCallbackMessage) {
        // Only a right-button release opens the menu, built fresh from the flags rather than taken
        // from the snapshot. Every other mouse event on the icon is still reported as handled.
        if (lParam == WM_RBUTTONUP) {
            m_hTrayMenuWindow = window;
            TrackTrayMenu(m_hTrayMenuWindow, BuildTrayMenu());
        }
        return true;
    }
    // The message != 0 check keeps a registration result of 0 from matching message 0.
    if (message != 0 && message == m_uTaskbarCreatedMessage) {
        // The tray host restarted: the icon goes back in.
        if (!Shell_NotifyIconW(NIM_MODIFY, &m_TrayIcon) && Shell_NotifyIconW(NIM_ADD, &m_TrayIcon)) {
            // Modify failed and add succeeded, so the icon was created anew. Setting the state to
            // -1 means it can never equal a four-bit state, which forces RefreshTrayMenu to resend
            // the menu.
            m_nTrayMenuState = -1;
            RefreshTrayMenu();
        }
        return false;
    }
    return false;
}

// Every handled command ends in RefreshTrayMenu, so the snapshot follows whichever flag the
// command changed.
void CScreensaverApp::OnTrayCommand(WORD id)
{
    switch (id) {
    case kCommandExit:
        RequestClose(m_hWnd);
        break;
    case kCommandStart:
        StartWallpaper();
        break;
    case kCommandStop:
        StopWallpaper();
        break;
    case kCommandSettings:
        OpenSettingsWindow();
        break;
    case kCommandAutostart:
        // Records that the switch was used, apart from the value it now has.
        m_bAutostartChanged = true;
        m_bAutostartWanted = !m_bAutostartWanted;
        // At once, so that a crash or a kill does not lose the choice.
        WriteAutostartValue();
        break;
    case kCommandRestart:
        RestartWallpaper();
        break;
    case kCommandSounds:
        ToggleSoundsInWallpaper();
        break;
    case kCommandMusic:
        ToggleMusicInWallpaper();
        break;
    default:
        // 0: the menu was dismissed.
        return;
    }
    RefreshTrayMenu();
}

void CScreensaverApp::StartWallpaper()
{
    ShellLog(FormatString(
        "Start wallpaper: composition %s", SystemProbes().m_IsCompositionEnabled() ? "Enabled" : "Disabled"));
    // The sound switches below are toggles: a second Start would undo the first.
    if (!m_bWallpaperStopped)
        return;
    // m_bActive drives the menu's greying, while m_bWallpaperStopped guards the sound toggles.
    m_bWallpaperStopped = false;
    m_bActive = true;
    // A composition-hosted wallpaper posts the start message to the helper window, if there is
    // one, and shows its own window without activating it.
    if (m_bCompositionHosted) {
        if (m_hHelperWindow)
            PostMessageW(m_hHelperWindow, m_uStartWallpaperMessage, 0, 0);
        ShowWindow(m_hWnd, SW_SHOWNA);
    }
    // Sounds silenced by Stop come back only if they are still enabled and still pending; turning
    // them off while stopped clears the pending flag, so nothing toggles here.
    if (IsSoundsInWallpaperEnabled() && m_bSoundsPending) {
        ToggleSounds();
        m_bSoundsPending = false;
    }
    if (m_pMusicPlayer && IsMusicInWallpaperEnabled() && m_bMusicPending) {
        m_pMusicPlayer->ToggleMute();
        m_bMusicPending = false;
    }
}

void CScreensaverApp::StopWallpaper()
{
    // Cleared even on a repeated Stop, so the menu's Start and Stop greying stays right.
    m_bActive = false;
    // A compositor that goes and comes back stops twice: a second Stop would
    // play the hidden wallpaper's sounds again and make the next Start mute them.
    if (m_bWallpaperStopped)
        return;
    m_bWallpaperStopped = true;
    if (m_bCompositionHosted) {
        if (m_hHelperWindow)
            PostMessageW(m_hHelperWindow, m_uStopWallpaperMessage, 0, 0);
        ShowWindow(m_hWnd, SW_HIDE);
    }
    // Each toggle that silences output sets a pending flag, and the next StartWallpaper uses it to
    // toggle that output back.
    if (IsSoundsInWallpaperEnabled()) {
        ToggleSounds();
        m_bSoundsPending = true;
    }
    if (m_pMusicPlayer && IsMusicInWallpaperEnabled()) {
        m_pMusicPlayer->ToggleMute();
        m_bMusicPending = true;
    }
}

// value is the new setting. While running, the sounds switch at once; while stopped, only the
// pending flag follows the new value. For example, when stopped with sounds on (pending true),
// disabling them gives value 0 and pending false, so Start leaves them silent.
void CScreensaverApp::ToggleSoundsInWallpaper()
{
    const int value = IsSoundsInWallpaperEnabled() ? 0 : 1;
    m_Settings.AtUtf8("SoundsInWallpaper") = Node::Value(value);
    if (!m_bWallpaperStopped)
        ToggleSounds();
    else
        m_bSoundsPending = value != 0;
    // A store without the right to write keeps the old value; this run keeps the new one.
    WriteRegistryString(HKEY_LOCAL_MACHINE, GetSettingsKey(), u"SoundsInWallpaper",
        u"2: " + Utf8ToWide(std::to_string(value)), true);
}

void CScreensaverApp::ToggleMusicInWallpaper()
{
    // Without a music player nothing changes, not even the stored setting.
    if (!m_pMusicPlayer)
        return;
    const int value = IsMusicInWallpaperEnabled() ? 0 : 1;
    m_Settings.AtUtf8("MusicInWallpaper") = Node::Value(value);
    if (!m_bWallpaperStopped)
        m_pMusicPlayer->ToggleMute();
    else
        m_bMusicPending = value != 0;
    WriteRegistryString(HKEY_LOCAL_MACHINE, GetSettingsKey(), u"MusicInWallpaper",
        u"2: " + Utf8ToWide(std::to_string(value)), true);
}

void CScreensaverApp::RestartWallpaper()
{
    // Starts the renderer again with /w. A negative spawn result counts as failure, and the last
    // error code is logged.
    const std::string renderer = GetProgramPath();
    ShellLog(FormatString("Restarting \"%s\" /w ... ", renderer.c_str()));
    if (SystemProbes().m_SpawnProcess({renderer, "/w"}) >= 0) {
        ShellLog("succeeded");
    } else {
        ShellLog(FormatString("failed (%u)", static_cast<unsigned>(GetLastError())));
        // As the shell would find it: by name.
        SystemProbes().m_SpawnProcess({"mirel-pond", "/w"});
    }
    // The new one takes over through the single instance.
    RequestClose(m_hWnd);
}

void CScreensaverApp::OpenSettingsWindow()
{
    // The settings front end is expected beside this program and is started with /c. Success and
    // failure are only logged.
    const std::string frontEnd = GetProgramFolder() + "mirel-pond-scr";
    ShellLog(FormatString("\"%s\" /c", frontEnd.c_str()));
    if (SystemProbes().m_SpawnProcess({frontEnd, "/c"}) >= 0)
        ShellLog("succeeded");
    else
        ShellLog(FormatString("failed (%u)", static_cast<unsigned>(GetLastError())));
}
