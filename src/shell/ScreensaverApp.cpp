// The screensaver application: command line, single instance, log, the input
// rules that close a screensaver, the render step and the release.
#include "ScreensaverApp.h"

#include "CrashReport.h"
#include "OgreLogListener.h"
#include "OnScreenMessages.h"
#include "ShellLog.h"
#include "SystemProbes.h"

#include "Engine/util/StringUtils.h"
#include "platform/crand.h"
#include "platform/crash.h"
#include "platform/diag.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "shared/WinUtils.h"

#include <ctime>
#include <sstream>

namespace
{
constexpr DWORD kTakeOverStepMs = 100;

constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM VK_SNAPSHOT = 0x2C;

const WCHAR kWallpaperMutexName[] = u"Quillbrook Animated Wallpaper mutex";
const WCHAR kWallpaperEventName[] = u"Quillbrook Animated Wallpaper event";
// The session starts what this value names at log-on.
const WCHAR kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const WCHAR kRunValueName[] = u"QuillbrookAnimatedWallpaper";
// Follows the caption in every window title.
const WCHAR kTitleNotice[] = u" \u00A9 Quillbrook";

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
    const WString command = m_bAutostartWanted ? u"\"" + Utf8ToWide(GetProgramPath()) + u"\" /w" : WString();
    WriteRegistryString(HKEY_CURRENT_USER, kRunKey, kRunValueName, command, true);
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

    OgreLogListener::Install(m_ProductInfo.GetLogFilePath());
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
    return result < 0 ? result : 0;
}

void CScreensaverApp::InstallCrashReport()
{
    SetLastErrorReportDate(ReadLastErrorReportDate(GetSettingsKey()));
    if (!InstallCrashHandler(m_ProductInfo.GetLogFilePath(), GetProgramPath()))
        ShellLog("The crash handler cannot write to the log file");
}

HRESULT CScreensaverApp::ShowCrashReport()
{
    CErrorReport report;
    if (!ReadLogFile(m_ProductInfo.GetLogFilePath(), report.m_LogText))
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
    // The key commands (F1, M, S) and, for a live wallpaper, the tray icon are
    // set up here once they exist.
    InitScene();
    if (m_bSoundSystemPending) {
        ShellLog("Sound initialization...");
        InitMusic();
        ShellLog("Sound initialization completed");
    }
    // The wallpaper's sound and music switches apply here once the tray exists.
    return m_bSceneFailed ? E_FAIL : 0;
}

int CScreensaverApp::InitMusic()
{
    if (!m_bSoundSystemPending)
        return 0;
    m_bSoundSystemPending = false;
    // The player holds no tracks yet; the sound device and the tracks come
    // here once they exist.
    m_pMusicPlayer = std::make_unique<CMusicPlayer>();
    return 0;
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
    if (TextureText* pText = GetMessageText())
        COnScreenMessages::Instance().Update(*pText);
    UpdateFrame();
    return 0;
}

int CScreensaverApp::DeleteDeviceObjects()
{
    // The music stops here (without a fade) once the player exists.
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
    // The wallpaper's clean-up and the settings program asked for with S run
    // here once the tray and the key commands exist.
    return result;
}

LRESULT CScreensaverApp::MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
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

bool CScreensaverApp::OnKeyDown(HWND window, UINT /*message*/, WPARAM wParam, LPARAM /*lParam*/)
{
    // The key-command list (M, S) is walked here once it exists.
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

bool CScreensaverApp::OnMonitorPowerMessage(HWND /*window*/, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    // The music follows the monitor power here once the player exists.
    return false;
}

void CScreensaverApp::ToggleSounds()
{
    // The sound objects are muted and unmuted here once they exist.
}

void CScreensaverApp::ShowHelp()
{
    // The key help is shown on screen here once the on-screen messages exist.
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
