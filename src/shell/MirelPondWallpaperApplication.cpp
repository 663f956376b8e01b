#include "MirelPondWallpaperApplication.h"

#include "ShellLog.h"
#include "SystemProbes.h"

#include "Engine/TextureFont.h"
#include "Engine/TextureText.h"
#include "Engine/util/StringUtils.h"
#include "platform/crash.h"
#include "platform/cursor.h"
#include "platform/ui.h"
#include "pond/FishSkins.h"
#include "shared/MusicPlaylist.h"
#include "shared/WinUtils.h"

#include <imgui.h>

#include <OgreArchive.h>
#include <OgreException.h>
#include <OgreRenderWindow.h>
#include <OgreSceneNode.h>
#include <OgreZip.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFadeInSeconds = 2.0f;
constexpr float kMusicFadeInSeconds = 1.5f;

// Set until the music has been started once in this process.
bool g_bMusicStart = true;
int g_UsePlaylist = -1;

// The splash archive is read outside the engine's resource groups, before the
// engine exists.
std::shared_ptr<Ogre::Archive> OpenArchive(const std::string& path)
{
    auto pFactory = std::make_shared<Ogre::ZipArchiveFactory>();
    Ogre::Archive* pArchive = pFactory->createInstance(path, true);
    std::shared_ptr<Ogre::Archive> pHeld(
        pArchive, [pFactory](Ogre::Archive* p) { pFactory->destroyInstance(p); });
    pHeld->load();
    return pHeld;
}
} // namespace

CMirelPondWallpaperApplication::CMirelPondWallpaperApplication(const std::string& commandLine)
    : CScreensaverApp(commandLine)
{
    m_strProductName = m_ProductInfo.GetProductName();
    m_strScreensaverCaption = m_ProductInfo.GetScreensaverCaption();
    m_strWallpaperCaption = m_ProductInfo.GetWallpaperCaption();
    m_strProductKey = "mirelpondvandolin";
    m_strVersion = "1.0";
}

CMirelPondWallpaperApplication::~CMirelPondWallpaperApplication()
{
    // The drawing task may still read the windows: it ends before they do.
    m_pSplash.reset();
}

LRESULT CMirelPondWallpaperApplication::MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (FeedTuningEditor(window, message, wParam, lParam))
        return 1;
    if (m_bSceneReady) {
        if (message == m_uSettingsChangedMessage) {
            OnChangeSettingsMessage(static_cast<int>(wParam), static_cast<int>(lParam));
            return 0;
        }
        if (message == WM_KEYDOWN && (wParam & 0xFFFF) == VK_ESCAPE)
            RequestClose(window);
    }
    return CScreensaverApp::MsgProc(window, message, wParam, lParam);
}

namespace
{
constexpr WPARAM kImGuiKeyCount = 512;

// The editor's own handling of a message it takes: keys, characters, buttons, wheel.
bool HandleImGuiMessage(UINT message, WPARAM wParam)
{
    ImGuiIO& io = ImGui::GetIO();
    switch (message) {
    case WM_KEYDOWN:
        if (wParam < kImGuiKeyCount)
            io.KeysDown[wParam] = true;
        return true;
    case WM_CHAR:
        if (wParam > 0 && wParam < 0x10000)
            io.AddInputCharacter(static_cast<unsigned>(wParam));
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        io.MouseDown[0] = message == WM_LBUTTONDOWN;
        return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        io.MouseDown[1] = message == WM_RBUTTONDOWN;
        return true;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        io.MouseDown[2] = message == WM_MBUTTONDOWN;
        return true;
    case WM_MOUSEWHEEL:
        io.MouseWheel += static_cast<float>(static_cast<short>((wParam >> 16) & 0xFFFF)) / 120.0f;
        return true;
    default:
        return false;
    }
}
} // namespace

bool CMirelPondWallpaperApplication::FeedTuningEditor(HWND /*window*/, UINT message, WPARAM wParam, LPARAM lParam)
{
    ImGui::SetCurrentContext(m_Pond.GetTuningControl().GetEditorContext());
    ImGuiIO& io = ImGui::GetIO();
    switch (message) {
    case WM_KEYDOWN:
    case WM_CHAR:
        return ImGui::IsAnyItemActive() && HandleImGuiMessage(message, wParam);
    case WM_KEYUP: {
        // Key codes come from any sender: only the editor's table range is a key.
        if (wParam >= kImGuiKeyCount)
            return false;
        const bool bWasDown = io.KeysDown[wParam];
        io.KeysDown[wParam] = false;
        return wParam == static_cast<WPARAM>(VK_RETURN) && bWasDown;
    }
    case WM_MOUSEMOVE:
        io.MousePos = ImVec2(static_cast<float>(GET_X_LPARAM(lParam)), static_cast<float>(GET_Y_LPARAM(lParam)));
        return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
        return (ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow) || ImGui::IsMouseDragging(0)) &&
            HandleImGuiMessage(message, wParam);
    default:
        return false;
    }
}

void CMirelPondWallpaperApplication::OnChangeSettingsMessage(int kind, int value)
{
    // Any client can send this: volumes outside 0..100 are taken as their limit.
    const int percent = std::clamp(value, 0, 100);
    switch (kind) {
    case 1:
        if (!m_pMusicPlayer)
            return;
        m_nMusicVolume = percent;
        m_nLastMusicVolume = percent;
        m_Settings.AtUtf8("MusicVolumePercentage") = Node::Value(percent);
        m_nMusicTargetVolume = percent;
        break;
    case 2: {
        if (!m_pMusicPlayer)
            return;
        // The last chosen volume: the one in use is 0 while music was off at start.
        const int volume = value != 0 ? m_nLastMusicVolume : 0;
        m_Settings.AtUtf8("MusicVolumePercentage") = Node::Value(volume);
        m_nMusicTargetVolume = volume;
        break;
    }
    case 3:
        m_nSoundVolume = percent;
        m_Settings.AtUtf8("SoundsVolumePercentage") = Node::Value(percent);
        m_Pond.SetSoundsVolume(percent);
        break;
    case 4: {
        if (m_nSoundVolume == 0 && !m_Pond.IsSoundEnabled())
            m_nSoundVolume = m_Settings.AtUtf8("SoundsVolumePercentage").AsInt();
        // Off silences the effects and leaves them running.
        int volume = 0;
        if (value != 0) {
            if (!m_Pond.IsSoundEnabled() && IsSoundsInWallpaperEnabled()) {
                // A stopped wallpaper stays silent: its Start resumes them.
                if (IsWallpaperStopped())
                    m_bSoundsPending = true;
                else
                    ToggleSounds();
            }
            volume = m_nSoundVolume;
        }
        m_Settings.AtUtf8("SoundsVolumePercentage") = Node::Value(volume);
        m_Pond.SetSoundsVolume(volume);
        break;
    }
    case 6:
        // GL cannot change antialiasing on a live window: it applies at the next start.
        for (std::size_t i = 0; i < m_Pond.GetWindowCount(); ++i) {
            if (Ogre::RenderWindow* pWindow = m_Pond.GetWindow(i).m_pRenderWindow)
                pWindow->setFSAA(static_cast<Ogre::uint>(std::max(value, 0)), "");
        }
        break;
    default:
        break;
    }
}

void CMirelPondWallpaperApplication::ToggleSounds()
{
    // The switches follow, so that nothing the pond plays next breaks the silence.
    if (m_Pond.IsSoundEnabled()) {
        m_Pond.PauseSounds();
        SwitchPondSounds(false);
    } else if (m_nSoundVolume != 0) {
        m_Pond.ResumeSounds();
        SwitchPondSounds(true);
    }
}

void CMirelPondWallpaperApplication::SwitchPondSounds(bool bOn)
{
    m_Pond.EnableAmbientSound(bOn);
    m_Pond.EnableDragonflySounds(bOn);
    m_Pond.EnableSplashSounds(bOn);
    m_Pond.EnableWaterDropSounds(bOn);
}

int CMirelPondWallpaperApplication::PlaylistBackend(const WString& path)
{
    // Only a lower-case "ogg" ending goes to the Ogg stream fallback.
    return path.size() >= 3 && path.compare(path.size() - 3, 3, u"ogg") == 0 ? 1 : 2;
}

int CMirelPondWallpaperApplication::InitMusic()
{
    const int status = CScreensaverApp::InitMusic();
    if (!m_bDirectSoundReady)
        return status;
    m_nMusicTargetVolume =
        m_Settings.AtUtf8("DisableMusic").AsInt() != 0 ? 0 : m_Settings.AtUtf8("MusicVolumePercentage").AsInt();
    if (m_Settings.AtUtf8("UsePlaylist").AsInt() == 0) {
        // Without its track the pond runs silent.
        Ogre::DataStreamPtr pStream;
        try {
            if (m_pSplashArchive)
                pStream = m_pSplashArchive->open("music01.ogg", true);
        } catch (const Ogre::Exception& e) {
            ShellLog(FormatString("Music track cannot be read: %s", e.getDescription().c_str()));
        }
        if (!pStream)
            return E_FAIL;
        return m_pMusicPlayer->AddTrack(pStream, 1, 0, 100) ? 0 : E_FAIL;
    }
    WString text;
    ReadRegistryString(HKEY_LOCAL_MACHINE, GetSettingsKey(), u"PlayList", text, true);
    CMusicPlaylist playlist;
    playlist.SetShuffle(m_Settings.AtUtf8("ShufflePlayList").AsInt() != 0);
    playlist.Load(text, u"");
    // Each file is opened as it comes to play: a long list starts as fast as
    // a short one, and holds one file and one voice at a time.
    for (std::size_t i = 0; i < playlist.GetCount(); ++i) {
        const WString path = playlist.GetItem(i);
        m_pMusicPlayer->AddTrackFileWhenPlayed(path, PlaylistBackend(path), 0, 100);
    }
    return 0;
}

void CMirelPondWallpaperApplication::ReadVolumes()
{
    m_uSettingsChangedMessage = RegisterWindowMessageW(u"ChangeWallpaperSettingsMirel Pond - Vandolin");
    // The front end sends it from its own process.
    ChangeWindowMessageFilter(m_uSettingsChangedMessage, MSGFLT_ADD);
    m_nMusicVolume =
        m_Settings.AtUtf8("DisableMusic").AsInt() != 0 ? 0 : m_Settings.AtUtf8("MusicVolumePercentage").AsInt();
    m_nLastMusicVolume = m_Settings.AtUtf8("MusicVolumePercentage").AsInt();
    m_nSoundVolume =
        m_Settings.AtUtf8("DisableSound").AsInt() != 0 ? 0 : m_Settings.AtUtf8("SoundsVolumePercentage").AsInt();
    m_nMusicTargetVolume = m_nMusicVolume;
}

void CMirelPondWallpaperApplication::InitScene()
{
    ReadVolumes();
    // Loads the translation table on first use.
    Translate(u"");

    // A broken archive or a scene that cannot start must neither crash nor
    // leave a black screen up: the user is told to reinstall and the start-up
    // fails, with the reason in the log.
    try {
        StartScene();
        return;
    } catch (const Ogre::Exception& e) {
        ShellLog(FormatString("Scene start failed: %s", e.getFullDescription().c_str()));
    } catch (const std::exception& e) {
        ShellLog(FormatString("Scene start failed: %s", e.what()));
    }
    m_pSplash.reset();
    m_bSceneFailed = true;
    MessageBoxW(nullptr, Translate(u"Can't find the resource file! Please reinstall screensaver.").c_str(),
        Translate(u"Error!").c_str(), MB_ICONERROR);
}

void CMirelPondWallpaperApplication::StartScene()
{
    if (m_nCurrentMonitor >= 0 && m_nCurrentMonitor < m_nMonitorCount) {
        const MonitorInfo& current = m_Monitors[m_nCurrentMonitor];
        TextureText::SetOriginalViewportSize(
            static_cast<float>(current.m_Right - current.m_Left), static_cast<float>(current.m_Bottom - current.m_Top));
    }

    const std::string folder = FindResourcesPath();
    ShellLog(FormatString("Resources path: %s", folder.c_str()));
    m_pSplashArchive = OpenArchive(folder + "/StartupResources.dat");
    ShowSplashScreen();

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
    FillSceneOptions(options);
    m_Pond.SetLanguage(WideToUtf8(GetLanguage()));
    // The engine's windows would cover the splash while the scene loads.
    m_Pond.SetRenderWindowsHidden(true);

    m_bSceneStarted = m_Pond.Start(&options);
    if (!m_bSceneStarted)
        throw std::runtime_error("the engine found no window to render into");

    CreateHelpText();
    if (!m_bWallpaper)
        ShowCursor(FALSE);
    if (Ogre::RenderWindow* pWindow = m_Pond.GetMainRenderWindow())
        pWindow->setVSyncInterval(2);
    // The school exists now; the fish draw their skins from the first frame on.
    for (const int skin : kRendererFishSkins)
        m_Pond.AddFishSkin(skin - 1, 1);
    RegisterHelpTextTuning();
    m_Pond.EnableMusic(false);

    m_pFader = std::make_unique<RectFader>(m_Pond.GetSceneManager(), 0.0f, 0.0f, 0.0f, 1.0f, kFadeInSeconds);
    m_pFader->Create();
    m_pFader->GetTimer().Restart();
    m_pFader->GetNode()->setVisible(true, true);

    // The shaders compile and the first frame's own render targets are made
    // before the render windows show, not in the first frame; the splash's
    // drawing task has ended first, so nothing else draws meanwhile.
    m_pSplash->Stop();
    if (!m_Pond.PrepareFirstFrame())
        throw std::runtime_error("the first frame ended the engine");

    m_bSceneReady = true;
    m_Pond.ShowRenderWindows();
}

void CMirelPondWallpaperApplication::ShowSplashScreen()
{
    m_pSplash = std::make_shared<SplashScreen>("SplashScreen.png", "", m_pSplashArchive.get(), &m_ArchiveMutex);
    for (int i = 0; i < m_nMonitorCount; ++i) {
        // Black screens get no splash.
        if (m_Monitors[i].m_hWindow && (!m_bBlackScreens || m_bMultiMonitor || i == m_nCurrentMonitor))
            m_pSplash->AddWindow(m_Monitors[i].m_hWindow);
    }
    m_pSplash->SetDotColour(0xff008521);
    m_pSplash->Start();
    // Tests send the close a user could send at this pump.
    SendTestCloseRequest(m_hWnd);
    // The windows paint before the long scene start.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void CMirelPondWallpaperApplication::FillSceneOptions(Ogre::NameValuePairList& options)
{
    options["values.txt"] = "values.txt";
    // A wallpaper's own sound switches apply later.
    options["EnableSounds"] = (m_Settings.AtUtf8("DisableSound").AsInt() != 0 && !m_bWallpaper) ? "False" : "True";
    options["SoundsVolume"] = FormatInt(m_Settings.AtUtf8("SoundsVolumePercentage").AsInt());
}

void CMirelPondWallpaperApplication::CreateHelpText()
{
    m_pHelpText = std::make_unique<TextureText>();
    m_pHelpFont = std::make_unique<TextureFont>();
    m_pHelpFont->LoadFromFile("app_system_font.fnt", "Outline.dds");
    m_pHelpText->SetFont(m_pHelpFont.get());
    m_pHelpText->SetVisibilityFlags(2);
    if (m_nCurrentMonitor >= 0 && m_nCurrentMonitor < m_nMonitorCount)
        TextureText::SetGlobalScale(m_Monitors[m_nCurrentMonitor].m_fScale);

    // One text per window; each window's viewport mask picks its own.
    std::uint32_t flags = 2;
    for (int i = 0; i < m_nMonitorCount; ++i) {
        if (!m_Monitors[i].m_hWindow)
            continue;
        auto pText = std::make_shared<TextureText>();
        pText->SetVisibilityFlags(flags);
        pText->SetFont(m_pHelpFont.get());
        m_WindowTexts.push_back(pText);
        flags *= 2;
    }
}

void CMirelPondWallpaperApplication::RegisterHelpTextTuning()
{
    TuningControl& tuning = m_Pond.GetTuningControl();
    tuning.GetParameterDefault("Help.Text.Scale", 0.8f);
    for (const char* path : {"Help.Text.Color.r", "Help.Text.Color.g", "Help.Text.Color.b", "Help.Text.Color.a"})
        tuning.GetParameterDefault(path, 1.0f);
    tuning.AddHandler1("Help.Text.Scale", [this](float scale) { SetHelpTextScale(scale); });
    tuning.AddHandler4("Help.Text.Color.r", "Help.Text.Color.g", "Help.Text.Color.b", "Help.Text.Color.a",
        [this](float r, float g, float b, float a) { SetHelpTextColour(r, g, b, a); });
}

void CMirelPondWallpaperApplication::ReleaseScene()
{
    if (m_pHelpFont)
        m_pHelpFont->Unload();
    m_pHelpFont.reset();
    m_pHelpText.reset();
    m_pFader.reset();
    if (m_bSceneStarted)
        m_Pond.Shutdown();
    m_bSceneStarted = false;
}

float CMirelPondWallpaperApplication::MusicFadeInGain(float t)
{
    if (t >= kMusicFadeInSeconds)
        return 1.0f;
    return std::sin(t / kMusicFadeInSeconds * 3.14159265f * 0.5f);
}

int CMirelPondWallpaperApplication::UpdateFrame()
{
    if (!m_bSceneStarted)
        return 0;
    // The picture opens from black; once open the fader only stays hidden.
    bool bFadeEnds = false;
    if (m_pFader) {
        m_pFader->GetTimer().Update();
        const float t = m_pFader->GetTimer().GetElapsed();
        if (t < m_pFader->GetFadeTime()) {
            m_pFader->SetColour(RectFader::FadeAlpha(t, m_pFader->GetFadeTime()));
        } else {
            m_pFader->GetNode()->setVisible(false, true);
            bFadeEnds = !m_bFadeInOver;
            m_bFadeInOver = true;
        }
    }
    std::lock_guard<std::mutex> lock(m_TextMutex);
    for (const std::shared_ptr<TextureText>& pText : m_WindowTexts) {
        pText->Update();
        pText->Clear();
    }
    if (m_pHelpText) {
        m_pHelpText->Update();
        m_pHelpText->Clear();
    }
    m_Pond.RenderFrame(true);
    // Said once the first picture without the fader is shown.
    if (bFadeEnds)
        ShellLog("Fade from black over");
    // After the frame: the music starts with the first picture shown.
    UpdateMusicFadeIn();
    return 0;
}

void CMirelPondWallpaperApplication::UpdateMusicFadeIn()
{
    // The music starts once the first picture is on the screen: the first
    // frame builds what the pond makes once, which takes seconds on a busy
    // machine, and a track started before it would play away unheard. The
    // fade-in is timed from that start on the wall's clock, as the sound plays,
    // however long the frames take.
    const DWORD now = SystemProbes().m_GetTickCount();
    if (g_bMusicStart && m_bDirectSoundReady && m_pMusicPlayer) {
        m_pMusicPlayer->SetVolume(0);
        if (g_UsePlaylist < 0)
            g_UsePlaylist = m_Settings.AtUtf8("UsePlaylist").AsInt();
        m_pMusicPlayer->Play(g_UsePlaylist == 0, false);
        g_bMusicStart = false;
        m_dwMusicStartTick = now;
    }
    // Once over, the fade stays over: the tick count wraps after 49 days.
    const float t = static_cast<float>(now - m_dwMusicStartTick) * 0.001f;
    if (!m_bMusicFadeOver && t <= kMusicFadeInSeconds) {
        if (m_bDirectSoundReady && m_pMusicPlayer)
            m_pMusicPlayer->SetVolume(static_cast<unsigned>(static_cast<float>(m_nMusicTargetVolume) * MusicFadeInGain(t)));
    } else if (m_pMusicPlayer) {
        m_bMusicFadeOver = true;
        m_pMusicPlayer->SetVolume(static_cast<unsigned>(m_nMusicTargetVolume));
    }
    if (m_pMusicPlayer)
        m_pMusicPlayer->Update();
}
