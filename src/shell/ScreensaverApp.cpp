// The screensaver application: command line, single instance, log, the input
// rules that close a screensaver, the render step and the release.
#include "ScreensaverApp.h"

#include "CrashReport.h"
#include "OgreLogListener.h"
#include "OnScreenMessages.h"
#include "ShellLog.h"
#include "SystemProbes.h"

#include "audio/DirectSoundSetup.h"
#include "audio/SoundObject.h"

#include "Engine/ElapsedTimer.h"
#include "Engine/FrameTimer.h"
#include "Engine/util/StringUtils.h"
#include "platform/crand.h"
#include "platform/crash.h"
#include "platform/diag.h"
#include "platform/icon.h"
#include "platform/named_sync.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "shared/Autostart.h"
#include "shared/WinUtils.h"

#include <algorithm>
#include <ctime>
#include <sstream>

namespace
{
constexpr DWORD kTakeOverStepMs = 100;

constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM VK_SNAPSHOT = 0x2C;

const WCHAR kWallpaperMutexName[] = u"Quillbrook Animated Wallpaper mutex";
const WCHAR kWallpaperEventName[] = u"Quillbrook Animated Wallpaper event";
// Follows the caption in every window title.
const WCHAR kTitleNotice[] = u" \u00A9 Quillbrook";
// Tells the report start which log file the crashed run wrote: "/LOGFILE:2".
const char kLogFileSwitch[] = "/LOGFILE:";
// How long a wallpaper that took over waits for the ending one's log file.
constexpr int kLogTakeOverWaitMs = 10000;

// Whole arguments, split at blanks: "/w" must not match "/wallpaper" or a path.
bool HasArgument(const std::string& commandLine, const std::string& argument)
{
    std::istringstream words(commandLine);
    std::string word;
    while (words >> word) {
        if (word == argument)
            return true;
    }
    return false;
}

// The number after "/LOGFILE:", 1 without it or for anything out of range.
int LogFileArgument(const std::string& commandLine)
{
    std::istringstream words(commandLine);
    std::string word;
    while (words >> word) {
        if (word.rfind(kLogFileSwitch, 0) != 0)
            continue;
        const std::string digits = word.substr(sizeof kLogFileSwitch - 1);
        if (digits.size() == 1 && digits[0] >= '1' && digits[0] - '0' <= CProductInfo::kLogFileCount)
            return digits[0] - '0';
    }
    return 1;
}
} // namespace

CScreensaverApp::CScreensaverApp(const std::string& commandLine) : m_strCommandLine(commandLine)
{
    m_bWallpaper = HasArgument(commandLine, "/w");
    m_bAutostartArgument = HasArgument(commandLine, "/a");
    m_strScreensaverCaption = m_strProductName + " 3D Screensaver";
    m_nScreenWidth = SystemProbes().m_GetSystemMetrics(SM_CXSCREEN);
    m_nScreenHeight = SystemProbes().m_GetSystemMetrics(SM_CYSCREEN);
    // There is no version resource here: the version stays "1.0".
    // "/a" turns start-with-the-session on at once, without waiting for exit.
    if (m_bWallpaper && m_bAutostartArgument) {
        m_bAutostartWanted = true;
        m_bAutostartChanged = true;
        WriteAutostartValue();
        m_bAutostartWanted = false;
        m_bAutostartChanged = false;
    }
}

void CScreensaverApp::WriteAutostartValue()
{
    if (!m_bAutostartChanged)
        return;
    const WString command = m_bAutostartWanted ? AutostartCommand() : WString();
    WriteRegistryString(HKEY_CURRENT_USER, kAutostartRunKey, kAutostartValueName, command, true);
}

void CScreensaverApp::ReadAutostartState()
{
    WString value;
    if (ReadRegistryString(HKEY_CURRENT_USER, kAutostartRunKey, kAutostartValueName, value, true) == S_OK &&
        IsAutostartCommand(value))
        m_bAutostartWanted = true;
}

CScreensaverApp::~CScreensaverApp()
{
    // A start that ended before the release still lets go of the instance,
    // the event first as in DeleteDeviceObjects.
    if (m_hInstanceEvent)
        CloseHandle(m_hInstanceEvent);
    if (m_hInstanceMutex) {
        ReleaseMutex(m_hInstanceMutex);
        CloseHandle(m_hInstanceMutex);
    }
}

WString CScreensaverApp::GetInstanceMutexName() const
{
    return m_bWallpaper ? WString(kWallpaperMutexName) : Utf8ToWide(m_strScreensaverCaption + " mutex");
}

WString CScreensaverApp::GetInstanceEventName() const
{
    return m_bWallpaper ? WString(kWallpaperEventName) : Utf8ToWide(m_strScreensaverCaption + " event");
}

WString CScreensaverApp::GetSettingsKey() const
{
    return u"Software\\Quillbrook\\" + Utf8ToWide(m_strScreensaverCaption);
}

bool CScreensaverApp::TakeSingleInstance()
{
    m_hInstanceMutex = CreateMutexW(nullptr, TRUE, GetInstanceMutexName().c_str());
    if (m_hInstanceMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        if (!m_bWallpaper) {
            // The running screensaver stays; this one ends quietly.
            CloseHandle(m_hInstanceMutex);
            m_hInstanceMutex = nullptr;
            return false;
        }
        // Ask the running wallpaper to close and take over once it has let go.
        HANDLE otherEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, kWallpaperEventName);
        DWORD result = WAIT_TIMEOUT;
        for (int waited = 0; waited < m_nTakeOverLimitMs && result == WAIT_TIMEOUT;
             waited += static_cast<int>(kTakeOverStepMs)) {
            SetEvent(otherEvent);
            result = WaitForSingleObject(m_hInstanceMutex, kTakeOverStepMs);
        }
        if (otherEvent)
            CloseHandle(otherEvent);
        m_bTookOver = result == WAIT_OBJECT_0;
        if (result != WAIT_OBJECT_0) {
            // A hung wallpaper must not keep this one waiting for ever.
            PlatformLog("The running wallpaper did not close within 10 s; giving up");
            CloseHandle(m_hInstanceMutex);
            m_hInstanceMutex = nullptr;
            Exit(kExitTakeOverTimedOut);
        }
    }
    m_hInstanceEvent = CreateEventW(nullptr, FALSE, FALSE, GetInstanceEventName().c_str());
    return true;
}

HRESULT CScreensaverApp::Create(HINSTANCE instance)
{
    // These show a box and no window: an ending signal ends them as by default.
    if (HasArgument(m_strCommandLine, "/SHOWNORES") || HasArgument(m_strCommandLine, "/SHOWEXCEPTION"))
        SetCloseSignalWindow(nullptr);
    if (HasArgument(m_strCommandLine, "/SHOWNORES")) {
        MessageBoxW(nullptr, Translate(u"Can't find the resource file! Please reinstall screensaver.").c_str(),
            Translate(u"Error!").c_str(), MB_ICONERROR);
        Exit(0);
    }
    // Before anything below makes a new log in place of the crashed run's.
    if (HasArgument(m_strCommandLine, "/SHOWEXCEPTION"))
        return ShowCrashReport();

    if (!TakeSingleInstance())
        return E_FAIL;

    CSRand(static_cast<unsigned>(std::time(nullptr)));

    m_strWindowTitle = Utf8ToWide(m_bWallpaper ? m_strWallpaperCaption : m_strScreensaverCaption) + kTitleNotice;

    // Another run's log is never started over: a wallpaper and a screensaver
    // at once write two files.
    m_nLogFile = m_ProductInfo.ClaimLogFile(m_bTookOver ? kLogTakeOverWaitMs : 0);
    m_strLogFilePath = m_nLogFile > 0 ? m_ProductInfo.GetLogFilePath(m_nLogFile) : std::string();
    OgreLogListener::Install(m_strLogFilePath);
    ShellLog(FormatString("%s %s (%s %s)", (m_bWallpaper ? m_strWallpaperCaption : m_strScreensaverCaption).c_str(),
        m_strVersion.c_str(), __DATE__, __TIME__));
    const std::string buildHash = GetBuildHash();
    if (!buildHash.empty())
        ShellLog(FormatString("Build Hash: %s", buildHash.c_str()));

    InstallCrashReport();

    ReadSettings();
    m_nCurrentMonitor = m_Settings.AtUtf8("CurMonitor").AsInt();
    m_bMultiMonitor = m_Settings.AtUtf8("EnableMultiMonitorMode").AsInt() != 0;
    m_bBlackScreens = m_Settings.AtUtf8("ShowBlackScreens").AsInt() != 0;
    SelectDisplayMode(m_nCurrentMonitor);
    if (m_Settings.AtUtf8("DisableMonitorSleep").AsInt() != 0)
        m_bMonitorSleepDisabled = true;

    // A wallpaper that the desktop session starts at log-on gives the desktop
    // time to come up before it opens its windows.
    if (m_bWallpaper && SystemProbes().m_IsStartedBySessionManager()) {
        ShellLog("Autorun");
        PreciseSleep(5000);
    }

    const HRESULT result = CD3DApplication::Create(instance);
    // The windows carry the program's icon, as their class would.
    for (int i = 0; i < m_nMonitorCount; ++i) {
        if (m_Monitors[i].m_hWindow)
            SetWindowIcon(m_Monitors[i].m_hWindow, kIconResource);
    }
    return result < 0 ? result : 0;
}

void CScreensaverApp::InstallCrashReport()
{
    SetLastErrorReportDate(ReadLastErrorReportDate(GetSettingsKey()));
    // The report start reads the log that this run wrote.
    const std::string logArgument = m_nLogFile > 1 ? kLogFileSwitch + std::to_string(m_nLogFile) : std::string();
    if (!InstallCrashHandler(m_strLogFilePath, GetProgramPath(), logArgument))
        ShellLog("The crash handler cannot write to the log file");
}

HRESULT CScreensaverApp::ShowCrashReport()
{
    CErrorReport report;
    if (!ReadLogFile(m_ProductInfo.GetLogFilePath(LogFileArgument(m_strCommandLine)), report.m_LogText))
        return E_FAIL;
    report.m_SettingsKey = GetSettingsKey();
    report.m_ReportPath = GetLogFolder() + m_strProductName + " error report.txt";
    report.m_Address = MIREL_SUPPORT_ADDRESS;
    report.m_Translate = [this](const WString& text) { return Translate(text); };
    Exit(ShowErrorReportDialog(report));
}

int CScreensaverApp::OneTimeSceneInit()
{
    ReadSettings();
    if (m_Settings.Exists(u"GraphicsQuality", Node::TypeInt))
        ShellLog(FormatString("Setting graphics quality: %i", m_Settings.AtUtf8("GraphicsQuality").AsInt()));
    m_bWindowed = true;
    return 0;
}

int CScreensaverApp::InitDeviceObjects()
{
    const auto handler = [this](int key) { return OnKeyCommand(key); };
    AddKeyCommand(VK_F1, WM_KEYDOWN, u"F1", Translate(u"- Help"), handler, VK_F1);
    AddKeyCommand('M', WM_KEYDOWN, u"M", Translate(u"- Mute"), handler, 'M');
    if (!m_bWallpaper)
        AddKeyCommand('S', WM_KEYDOWN, u"S", Translate(u"- Open settings"), handler, 'S');
    if (m_bWallpaper && m_bWallpaperLive)
        AddTrayIcon();
    InitScene();
    if (m_bSoundSystemPending) {
        ShellLog("Sound initialization...");
        InitMusic();
        ShellLog("Sound initialization completed");
    }
    // A wallpaper starts with what its tray switches say muted.
    if (m_bWallpaper) {
        if (!IsSoundsInWallpaperEnabled() || m_Settings.AtUtf8("DisableSound").AsInt() != 0)
            ToggleSounds();
        if (m_bDirectSoundReady && !IsMusicInWallpaperEnabled())
            m_pMusicPlayer->ToggleMute();
    }
    return m_bSceneFailed ? E_FAIL : 0;
}

int CScreensaverApp::InitMusic()
{
    if (!m_bSoundSystemPending)
        return 0;
    m_bSoundSystemPending = false;
    // Fades run on the frame clock, which may be gone at shutdown.
    m_pMusicPlayer = std::make_unique<CMusicPlayer>([]() -> std::optional<float> {
        if (!g_pFrameTimer)
            return std::nullopt;
        return g_pFrameTimer->GetTime();
    });
    const HRESULT result = InitDirectSound(m_hWnd, 1);
    if (result >= 0) {
        m_bDirectSoundReady = true;
        return result;
    }
    // Without a device the renderer runs silent; the store keeps the user's choice.
    if (m_Settings.AtUtf8("DisableMusic").AsInt() != 0)
        return 0;
    ShellLog("Warning: DirectSound init failed!");
    m_Settings.AtUtf8("DisableMusic") = Node::Value(1);
    return result;
}

int CScreensaverApp::CheckStopEvent()
{
    if (!m_hInstanceEvent)
        return 0;
    const DWORD result = WaitForSingleObject(m_hInstanceEvent, 0);
    if (result == WAIT_OBJECT_0)
        RequestClose(m_hWnd);
    return static_cast<int>(result);
}

int CScreensaverApp::Render()
{
    m_bFirstFrame = true;
    if (m_bWallpaper && m_bWallpaperLive)
        RefreshTrayMenu();
    if (TextureText* pText = GetMessageText())
        COnScreenMessages::Instance().Update(*pText);
    UpdateFrame();
    return 0;
}

int CScreensaverApp::DeleteDeviceObjects()
{
    // The player goes before the scene: the scene's sound manager frees the
    // audio library that the player's streams live in.
    if (m_pMusicPlayer) {
        m_pMusicPlayer->Stop(false);
        m_pMusicPlayer.reset();
    }
    ShellLog("Deleting resources...");
    ReleaseScene();
    ShellLog("Deleting resources completed");
    m_strWindowTitle.clear();
    // The mutex goes last: a waiting new wallpaper starts only after our scene
    // has let go of the devices, and finds the event name free for its own.
    if (m_hInstanceEvent) {
        CloseHandle(m_hInstanceEvent);
        m_hInstanceEvent = nullptr;
    }
    if (m_hInstanceMutex) {
        ReleaseMutex(m_hInstanceMutex);
        CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = nullptr;
    }
    return 0;
}

int CScreensaverApp::Run()
{
    const int result = CD3DApplication::Run();
    if (m_bWallpaper && m_bWallpaperLive) {
        // Still here as well as at the toggle: the value is the user's last word.
        WriteAutostartValue();
        Shell_NotifyIconW(NIM_DELETE, &m_TrayIcon);
        if (m_bCompositionHosted && m_hHelperWindow)
            PostMessageW(m_hHelperWindow, m_uExitWallpaperMessage, 0, 0);
    }
    if (m_bOpenSettingsAtExit)
        OpenSettingsAtExit();
    return result;
}

void CScreensaverApp::OpenSettingsAtExit()
{
    // The front end lives beside the renderer.
    const std::string frontEnd = GetProgramFolder() + "mirel-pond-scr";
    ShellLog(FormatString("Opening settings window: %s ... ", frontEnd.c_str()));
    const int process = SpawnProcess({frontEnd});
    if (process >= 0) {
        ShellLog("succeeded");
        WaitForProcess(process, 60000);
        return;
    }
    ShellLog(FormatString("failed (%u)", static_cast<unsigned>(GetLastError())));
    const std::string page = m_strScreensaverCaption + ".html";
    std::string path = GetProgramFolder() + page;
    if (!FileExists(path))
        path = GetWindowsFolder() + page;
    OpenWithDesktop(path);
}

LRESULT CScreensaverApp::MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT answer = 0;
    if (m_bWallpaper && m_bWallpaperLive && WallpaperMsgProc(window, message, wParam, lParam, &answer))
        return answer;
    if (m_bCompositionHosted) {
        if (message == WM_DESTROY)
            RequestClose(window);
        return CD3DApplication::MsgProc(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_DESTROY:
        RequestClose(window);
        break;
    case WM_ACTIVATEAPP:
        // Another program came to the front: a screensaver gives way.
        if (wParam == 0 && !m_bWallpaperLive) {
            // The class says which program it was; a title may say what the user
            // works on, which has no place in a report that goes to the maker.
            if (HWND foreground = GetForegroundWindow()) {
                WCHAR className[256];
                if (GetClassNameW(foreground, className, 256) > 0)
                    ShellLog("WM_ACTIVATE received. New foreground window: " + WideToUtf8(className));
            }
            RequestClose(window);
        }
        break;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (!m_bWallpaper)
            OnKeyDown(window, message, wParam, lParam);
        break;
    case WM_MOUSEMOVE:
        if (!m_bWallpaper)
            OnMouseMove(window, message, wParam, lParam);
        break;
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE || wParam == SC_SCREENSAVE)
            return 0;
        break;
    case WM_USER:
        OnMonitorPowerMessage(window, message, wParam, lParam);
        break;
    default:
        break;
    }
    return CD3DApplication::MsgProc(window, message, wParam, lParam);
}

void CScreensaverApp::AddKeyCommand(int key, int message, const WString& keyText, const WString& description,
    std::function<bool(int)> handler, int parameter)
{
    m_KeyCommands.push_back({key, message, std::move(handler), keyText, description, parameter});
}

bool CScreensaverApp::OnKeyCommand(int key)
{
    switch (key) {
    case 'M':
        ToggleSounds();
        if (m_pMusicPlayer)
            m_pMusicPlayer->ToggleMute();
        return true;
    case 'S':
        m_bOpenSettingsAtExit = true;
        return false;
    case VK_F1:
        ShowHelp();
        return true;
    default:
        return false;
    }
}

bool CScreensaverApp::OnKeyDown(HWND window, UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    // With Control held the commands give way: the key closes the screensaver.
    const bool bControl = ((GetKeyState(VK_LCONTROL) | GetKeyState(VK_RCONTROL)) & 0xF000) != 0;
    if (!bControl) {
        for (const KeyCommand& command : m_KeyCommands) {
            if (static_cast<WPARAM>(command.m_Key) == wParam && static_cast<UINT>(command.m_Message) == message &&
                command.m_Handler(command.m_Parameter))
                return true;
        }
    }
    if (wParam == static_cast<WPARAM>(VK_F1)) {
        ShowHelp();
        return true;
    }
    if (!m_bFirstFrame)
        return true;
    if (wParam == VK_SNAPSHOT)
        return false;
    if (!m_bWallpaperLive)
        RequestClose(window);
    return false;
}

bool CScreensaverApp::OnMouseMove(HWND window, UINT /*message*/, WPARAM /*wParam*/, LPARAM lParam)
{
    if (!m_bFirstFrame)
        return true;
    if (m_Settings.AtUtf8("DisableOnMouseActivate").AsInt() != 0 || m_bWallpaperLive)
        return false;
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    if (m_nFirstMouseX == -1)
        m_nFirstMouseX = x;
    if (m_nFirstMouseY == -1)
        m_nFirstMouseY = y;
    if (x != m_nFirstMouseX || y != m_nFirstMouseY)
        RequestClose(window);
    return false;
}

bool CScreensaverApp::OnMonitorPowerMessage(HWND /*window*/, UINT /*message*/, WPARAM wParam, LPARAM /*lParam*/)
{
    // Back on, the music returns to its target, which is 0 while music is off.
    if (m_pMusicPlayer)
        m_pMusicPlayer->SetVolume(wParam != 0 ? 0u : static_cast<unsigned>(std::max(m_nMusicTargetVolume, 0)));
    return false;
}

void CScreensaverApp::ToggleSounds()
{
    for (SoundObject* pSound : SoundObject::GetAll()) {
        if (pSound->m_bMuted) {
            pSound->m_bMuted = false;
            pSound->SetVolume(pSound->GetVolume());
        } else {
            pSound->SetBufferVolume(-10000);
            pSound->m_bMuted = true;
        }
    }
}

void CScreensaverApp::ShowHelp()
{
    // A help still on screen: a second F1 fades it out, unless it is already fading.
    static CElapsedTimer stopwatch;
    static bool bFirstCall = true;
    static float lastDelay = 0.0f;
    static float lastDuration = 7.0f;

    COnScreenMessages& messages = COnScreenMessages::Instance();
    if (!bFirstCall) {
        stopwatch.Update();
        const double elapsed = stopwatch.GetElapsed();
        if (elapsed <= 7.0) {
            if (elapsed <= messages.GetFadeInTime() + lastDelay)
                return;
            if (lastDuration + lastDelay - messages.GetFadeOutTime() <= elapsed)
                return;
            const double shift =
                lastDuration - (elapsed - messages.GetFadeInTime() - lastDelay) - messages.GetFadeOutTime();
            for (int i = 0; i < messages.GetCount(); ++i)
                messages.SetStartTime(i, messages.GetStartTime(i) - shift);
            stopwatch.SetElapsed(elapsed + shift);
            return;
        }
    }
    bFirstCall = false;

    float width = 1024.0f;
    float height = 768.0f;
    if (m_nCurrentMonitor >= 0 && m_nCurrentMonitor < m_nMonitorCount) {
        const MonitorInfo& current = m_Monitors[m_nCurrentMonitor];
        width = static_cast<float>(current.m_Right - current.m_Left);
        height = static_cast<float>(current.m_Bottom - current.m_Top);
    }
    const float size = height * m_fHelpTextScale / 1200.0f;
    const float sx = width / 1024.0f;
    const float sy = height / 768.0f;
    float y = 100.0f * sy;
    float delay = 0.0f;
    float duration = 7.0f;
    const float* colour = m_HelpTextColour;
    for (const KeyCommand& command : m_KeyCommands) {
        if (command.m_KeyText.empty() || command.m_Description.empty())
            continue;
        messages.Add(command.m_KeyText, 37.0f * sx, y, colour[0], colour[1], colour[2], colour[3], size, delay,
            duration);
        messages.Add(command.m_Description, 37.0f * sx + 50.0f * sx, y, colour[0], colour[1], colour[2], colour[3],
            size, delay, duration);
        y += 20.0f * sy + 2.0f;
        delay += 0.05f;
        duration -= 0.125f;
    }
    lastDelay = delay;
    lastDuration = duration;
    stopwatch.Restart();
}

std::string CScreensaverApp::FindResourcesPath()
{
    return m_ProductInfo.FindResourcesPath();
}

WString CScreensaverApp::GetLanguage()
{
    if (m_strLanguage.empty())
        m_strLanguage = m_ProductInfo.GetLanguage();
    return m_strLanguage;
}

WString CScreensaverApp::Translate(const WString& text)
{
    return m_ProductInfo.Translate(text);
}

std::string CScreensaverApp::GetProductName()
{
    return m_strProductName;
}

std::string CScreensaverApp::GetBuildHash()
{
    if (m_strBuildHash.empty())
        m_strBuildHash = m_ProductInfo.GetBuildHash();
    return m_strBuildHash;
}

void CScreensaverApp::SetHelpTextColour(float red, float green, float blue, float alpha)
{
    m_HelpTextColour[0] = red;
    m_HelpTextColour[1] = green;
    m_HelpTextColour[2] = blue;
    m_HelpTextColour[3] = alpha;
}

void CScreensaverApp::SetHelpTextScale(float scale)
{
    m_fHelpTextScale = scale;
}
