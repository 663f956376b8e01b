#include "BaseApplication.h"

#include "Engine/CustomSceneManager.h"
#include "Engine/MaterialPrecompiler.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "audio/BASSSoundManager.h"
#include "platform/childwindows.h"
#include "platform/crand.h"
#include "platform/process.h"

#include <Ogre.h>
#include <OgreConfigFile.h>
#include <OgreOverlaySystem.h>

#include <algorithm>
#include <ctime>

namespace
{
// Where Debian keeps the render system and codec plug-ins.
const std::string kPluginFolder = MIREL_OGRE_PLUGIN_DIR;

// Width over height, or the fallback for a window without height.
float AspectOf(std::uint32_t width, std::uint32_t height, float fallback)
{
    return height == 0 ? fallback : static_cast<float>(width) / static_cast<float>(height);
}

// Whether a line is the script reader's own error: its lexer and compiler log
// what they cannot read, leave it out and go on. Errors of other parts (a
// driver, the render system) logged meanwhile say nothing about the scripts.
bool IsScriptError(const std::string& message)
{
    for (const char* pPrefix : {"Error: ScriptLexer - ", "Error: ScriptCompiler - "}) {
        if (message.rfind(pPrefix, 0) == 0)
            return true;
    }
    return false;
}

// The first script error logged while the archive's scripts are parsed.
class CScriptErrors : public Ogre::LogListener
{
public:
    explicit CScriptErrors(Ogre::Log* pLog) : m_pLog(pLog)
    {
        const std::lock_guard<std::mutex> lock(EngineLogMutex());
        if (m_pLog)
            m_pLog->addListener(this);
    }
    ~CScriptErrors() override
    {
        const std::lock_guard<std::mutex> lock(EngineLogMutex());
        if (m_pLog)
            m_pLog->removeListener(this);
    }
    CScriptErrors(const CScriptErrors&) = delete;
    CScriptErrors& operator=(const CScriptErrors&) = delete;

    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool, const Ogre::String&, bool&) override
    {
        if (level == Ogre::LML_CRITICAL && m_First.empty() && IsScriptError(message))
            m_First = message;
    }
    const std::string& GetFirst() const { return m_First; }

private:
    Ogre::Log* m_pLog;
    std::string m_First;
};
} // namespace

BaseApplication::BaseApplication() : CTuningControlListener(&m_TuningControl)
{
    CSRand(static_cast<unsigned>(std::time(nullptr)));
}

BaseApplication::~BaseApplication()
{
    delete g_pFrameTimer;
    g_pFrameTimer = nullptr;
    RemoveAll();
    delete m_pSoundManager;
    m_pSoundManager = nullptr;

    // The overlay system unregisters from the resource system, so it goes while
    // the root still exists.
    if (m_pOverlaySystem) {
        if (m_pSceneManager)
            m_pSceneManager->removeRenderQueueListener(m_pOverlaySystem);
        delete m_pOverlaySystem;
        m_pOverlaySystem = nullptr;
    }
    m_pSkeletons.reset();
    m_DisplayModeScaler.Release();
    if (m_pRoot) {
        Ogre::ScriptCompilerManager::getSingleton().setListener(nullptr);
        delete m_pRoot;
        m_pRoot = nullptr;
        m_pSceneManager = nullptr;
        m_pMainRenderWindow = nullptr;
        m_pCamera = nullptr;
        m_pViewport = nullptr;
    }
    UnloadStaticPlugins();

    // The engine is gone: the windows it drew into may go now.
    for (CWindowEntry& entry : m_Windows) {
        if (entry.m_pRenderWindow)
            SetWindowCarriesRenderTarget(entry.m_hWnd, false);
        entry.m_pRenderWindow = nullptr;
        entry.m_pCamera = nullptr;
    }
    if (m_bOwnsLogManager)
        delete m_pLogManager;
    m_pLogManager = nullptr;
}

bool BaseApplication::frameStarted(const Ogre::FrameEvent& evt)
{
    UpdateClock(evt);
    return UpdateFrame(evt);
}

bool BaseApplication::frameRenderingQueued(const Ogre::FrameEvent&)
{
    // A closed main window ends the engine's frame loop.
    return !(m_pMainRenderWindow && m_pMainRenderWindow->isClosed());
}

bool BaseApplication::frameEnded(const Ogre::FrameEvent&)
{
    return true;
}

bool BaseApplication::Start(const Ogre::NameValuePairList* pOptions)
{
    if (pOptions && pOptions != &m_SceneOptions)
        m_SceneOptions = *pOptions;
    m_ResourcesCfg = m_ResourcePrefix + "resources.cfg";
    return Setup();
}

bool BaseApplication::RenderFrame(bool bFull)
{
    if (!m_pRoot)
        return false;
    bool bGoOn = false;
    if (bFull) {
        PumpWindowEvents();
        bGoOn = m_pRoot->renderOneFrame();
    } else {
        bGoOn = m_pRoot->_updateAllRenderTargets();
    }
    // The user's wait ends with the first picture the shown windows swap in.
    if (!m_bFirstFrameShown && !m_bRenderWindowsHidden) {
        m_bFirstFrameShown = true;
        EngineLog(FormatString("First frame shown after %.2f s", GetSecondsSinceProcessStart()));
    }
    return bGoOn;
}

void BaseApplication::Shutdown()
{
    DestroyScene();
}

void BaseApplication::SetResourcePath(const std::string& path)
{
    m_ResourcePath = path;
    m_ResourcePrefix = path + "/";
}

void BaseApplication::SetLanguage(const std::string& code)
{
    m_Language = code;
}

bool BaseApplication::IsSoundEnabled()
{
    return m_pSoundManager && m_pSoundManager->m_bPlaying;
}

void BaseApplication::PauseSounds()
{
    if (m_pSoundManager)
        m_pSoundManager->PauseAll();
}

void BaseApplication::ResumeSounds()
{
    if (m_pSoundManager)
        m_pSoundManager->ResumeAll();
}

void BaseApplication::SetSoundVolume(int percent)
{
    if (!m_pSoundManager)
        return;
    m_iSoundVolume = percent;
    if (!m_bSoundVolumeHold)
        m_pSoundManager->SetAllVolumes(percent);
}

int BaseApplication::GetSoundVolume()
{
    return m_iSoundVolume;
}

void BaseApplication::SetAspectRatio(float aspectRatio)
{
    m_fAspectRatio = aspectRatio;
    if (!m_pSceneManager)
        return;
    for (const auto& [name, pCamera] : m_pSceneManager->getCameras())
        pCamera->setAspectRatio(aspectRatio);
}

void BaseApplication::ResetClock()
{
    m_fFrameDelta = 0.1f;
}

void BaseApplication::AddFrameHandler(int tag, IFrameHandler* pHandler)
{
    m_FrameHandlers.emplace_back(tag, pHandler);
}

void BaseApplication::RemoveFrameHandler(IFrameHandler* pHandler)
{
    std::erase_if(m_FrameHandlers, [pHandler](const auto& pair) { return pair.second == pHandler; });
}

float BaseApplication::GetTextScale()
{
    // The picture's width: a stretched one is sized as on a monitor in that mode.
    return TextScaleForWidth(m_Windows.empty() || !m_Windows.front().m_pSceneTarget
            ? 0
            : m_Windows.front().m_pSceneTarget->getWidth());
}

float BaseApplication::TextScaleForWidth(unsigned width)
{
    if (width <= 640)
        return 1.5f;
    if (width <= 800)
        return 1.35f;
    if (width <= 1024)
        return 1.2f;
    if (width <= 1280)
        return 1.1f;
    return 1.0f;
}

bool BaseApplication::Setup()
{
    m_pLogManager = Ogre::LogManager::getSingletonPtr();
    if (!m_pLogManager) {
        m_pLogManager = new Ogre::LogManager();
        m_bOwnsLogManager = true;
    }
    if (!m_pLogManager->getDefaultLog())
        m_pLogManager->createLog("", true, false, true);

    // No plugins.cfg, no ogre.cfg, no log file of the engine's own.
    m_pRoot = new Ogre::Root("", "", "");
    // Nothing here loads in the background, and the engine's idle workers would
    // log beside the main thread with nothing to keep their lines apart.
    if (auto* pQueue = dynamic_cast<Ogre::DefaultWorkQueueBase*>(m_pRoot->getWorkQueue()))
        pQueue->setWorkerThreadCount(0);
    m_pSkeletons = std::make_unique<CSkeletonRegistry>();
    m_pOverlaySystem = new Ogre::OverlaySystem();
    m_pRoot->loadPlugin(kPluginFolder + "/Codec_FreeImage");
    LoadStaticPlugins();

    const Ogre::RenderSystemList& renderers = m_pRoot->getAvailableRenderers();
    if (!renderers.empty())
        m_pRoot->setRenderSystem(renderers.front());

    if (!CreateRenderWindows())
        return false;
    ChooseSceneManager();

    Ogre::MovableObject::setDefaultVisibilityFlags(1);
    Ogre::TextureManager::getSingleton().setDefaultNumMipmaps(1);

    m_pTimer = m_pRoot->getTimer();
    m_pTimer->reset();
    CreateFrameTimer();
    ResetClock();

    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(
        m_ResourcePrefix + "Resources.dat", "Zip", Ogre::RGN_DEFAULT, false);

    CreateResourceListener();
    LoadResources();
    CreateScene();
    CreateViewports();
    CreateFrameListener();
    return true;
}

bool BaseApplication::CreateRenderWindows()
{
    m_pRoot->initialise(false, "Tarsel 3D Window", "");
    if (m_Windows.empty()) {
        EngineLog("CreateRenderWindows: no window to render into");
        return false;
    }

    int n = 1;
    for (CWindowEntry& entry : m_Windows) {
        const unsigned long nativeId = GetNativeWindowId(entry.m_hWnd);
        if (!nativeId) {
            EngineLog(FormatString("CreateRenderWindows: window %i is no window", n));
            return false;
        }
        // A display mode smaller than the monitor leaves the shell's window at
        // the monitor's size: the picture is made at the mode's size and
        // stretched over it.
        RECT client{};
        GetClientRect(entry.m_hWnd, &client);
        const std::uint32_t windowWidth = client.right > 0 ? static_cast<std::uint32_t>(client.right) : entry.m_Width;
        const std::uint32_t windowHeight =
            client.bottom > 0 ? static_cast<std::uint32_t>(client.bottom) : entry.m_Height;
        const bool bStretched = windowWidth != entry.m_Width || windowHeight != entry.m_Height;

        Ogre::NameValuePairList params;
        // A child of our window, so that antialiasing works and input still
        // reaches our window.
        params["parentWindowHandle"] = std::to_string(nativeId);
        // A stretched picture is antialiased where it is made.
        const int windowFsaa = bStretched ? 0 : m_iAntialiasing;
        params["FSAA"] = std::to_string(windowFsaa) + (windowFsaa >= 8 ? " [Quality]" : "");
        params["vsync"] = "True";
        params["vsyncInterval"] = "1";
        if (m_bRenderWindowsHidden)
            params["hidden"] = "true";
        entry.m_pRenderWindow = m_pRoot->createRenderWindow(FormatString("Tarsel 101 Window %02i", n), windowWidth,
            windowHeight, entry.m_bFullScreen, &params);
        SetWindowCarriesRenderTarget(entry.m_hWnd, true);
        entry.m_pSceneTarget = entry.m_pRenderWindow;
        if (bStretched) {
            entry.m_pSceneTarget = m_DisplayModeScaler.AddWindow(
                entry.m_pRenderWindow, entry.m_Width, entry.m_Height, static_cast<unsigned>(m_iAntialiasing));
            EngineLog(FormatString("Window %i shows a picture of %ux%u stretched to %ux%u", n, entry.m_Width,
                entry.m_Height, windowWidth, windowHeight));
        }
        if (!m_pMainRenderWindow)
            m_pMainRenderWindow = entry.m_pRenderWindow;
        ++n;
    }
    // The main window's camera gets this, so it comes from the main window.
    m_fAspectRatio = AspectOf(m_Windows.front().m_Width, m_Windows.front().m_Height, m_fAspectRatio);
    return true;
}

void BaseApplication::ShowRenderWindows()
{
    for (CWindowEntry& entry : m_Windows) {
        if (!entry.m_pRenderWindow)
            continue;
        entry.m_pRenderWindow->setHidden(false);
        // The engine's display connection would send the map request only at
        // its next flush, which a window that is not drawn yet never causes.
        ShowChildWindows(entry.m_hWnd);
    }
    m_bRenderWindowsHidden = false;
    // The scene's time starts with its first picture, so the fade from black
    // begins black however long the start behind the splash took.
    if (g_pFrameTimer)
        g_pFrameTimer->Resume();
}

void BaseApplication::ChooseSceneManager()
{
    m_pSceneManagerFactory = std::make_shared<CustomSceneManagerFactory>();
    m_pRoot->addSceneManagerFactory(m_pSceneManagerFactory.get());
    m_pSceneManager = m_pRoot->createSceneManager(g_CustomSceneManagerTypeName, "Main");
    // The scene loader copies this value onto every node it creates.
    Ogre::SceneNode* pAppNode = m_pSceneManager->createSceneNode("App");
    pAppNode->getUserObjectBindings().setUserAny(Ogre::Any(this));
}

void BaseApplication::CreateFrameListener()
{
    m_pRoot->addFrameListener(this);
    m_pSceneManager->addRenderQueueListener(m_pOverlaySystem);
}

void BaseApplication::DestroyScene()
{
}

void BaseApplication::CreateViewports()
{
    if (!m_pCamera) {
        EngineLog(FormatString("Error in %s, line %u", __FILE__, static_cast<unsigned>(__LINE__)));
        return;
    }
    const auto backgroundColour = [this] {
        const float r = m_TuningControl.GetParameter("BackgroundColor.r").Get();
        const float g = m_TuningControl.GetParameter("BackgroundColor.g").Get();
        const float b = m_TuningControl.GetParameter("BackgroundColor.b").Get();
        return Ogre::ColourValue(r, g, b, 1.0f);
    };

    // Visibility masks: flag 1 shows everywhere, 2 only in the main window, 4
    // only in the further windows.
    m_pViewport = m_Windows.front().m_pSceneTarget->addViewport(m_pCamera, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    m_pViewport->setBackgroundColour(backgroundColour());
    m_pViewport->setVisibilityMask(3);
    m_pCamera->setAspectRatio(m_fAspectRatio);

    int k = 1;
    for (CWindowEntry& entry : m_Windows) {
        if (entry.m_pRenderWindow == m_pMainRenderWindow) {
            entry.m_pCamera = m_pCamera;
            continue;
        }
        Ogre::Camera* pCamera = m_pSceneManager->createCamera(FormatString("Camera_%02i", k++));
        pCamera->setAutoAspectRatio(true);
        // Moved by SyncCameras through its node.
        m_pSceneManager->getRootSceneNode()->createChildSceneNode()->attachObject(pCamera);
        entry.m_pCamera = pCamera;
        Ogre::Viewport* pViewport = entry.m_pSceneTarget->addViewport(pCamera, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        pViewport->setBackgroundColour(backgroundColour());
        pViewport->setVisibilityMask(5);
    }
    m_DisplayModeScaler.CreateQuads(m_pRoot);
}

void BaseApplication::PrecompileMaterials()
{
    for (const CWindowEntry& entry : m_Windows) {
        ::PrecompileMaterials(m_pSceneManager, entry.m_pCamera, entry.m_pSceneTarget);
        if (entry.m_pSceneTarget != entry.m_pRenderWindow)
            ::PrecompileMaterials(
                m_DisplayModeScaler.GetSceneManager(), m_DisplayModeScaler.GetCamera(), entry.m_pRenderWindow);
    }
}

void BaseApplication::SetupResources()
{
    Ogre::ConfigFile config;
    config.load(m_ResourcesCfg, "\t:=", true);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const auto& [group, settings] : config.getSettingsBySection()) {
        for (const auto& [type, location] : settings)
            groups.addResourceLocation(location, type, group, false, true);
    }
}

void BaseApplication::CreateResourceListener()
{
    Ogre::ResourceGroupManager::getSingleton().addResourceGroupListener(&m_ProgressListener);
}

void BaseApplication::LoadResources()
{
    // Before the scripts are parsed: the archive's shader versions of the
    // engine's fallback materials replace the engine's own.
    Ogre::ScriptCompilerManager::getSingleton().setListener(&m_FallbackMaterials);
    // A script that does not parse, or is left out for its size, loses its
    // materials and leaves the picture nearly black: it fails the start as a
    // damaged scene pack does.
    const CScriptErrors errors(Ogre::LogManager::getSingleton().getDefaultLog());
    Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
    if (!errors.GetFirst().empty())
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "A resource script does not parse: " + errors.GetFirst(),
            "BaseApplication::LoadResources");
    if (!m_ProgressListener.GetLeftOutScript().empty())
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS,
            "A resource script is too large: " + m_ProgressListener.GetLeftOutScript(),
            "BaseApplication::LoadResources");
}

bool BaseApplication::OnKeyDown(const OgreBites::KeyboardEvent&)
{
    return true;
}

bool BaseApplication::OnKeyUp(const OgreBites::KeyboardEvent&)
{
    return true;
}

bool BaseApplication::OnKeyRepeat(const OgreBites::KeyboardEvent&)
{
    return true;
}

bool BaseApplication::UpdateFrame(const Ogre::FrameEvent&)
{
    for (const auto& [tag, pHandler] : m_FrameHandlers)
        pHandler->OnFrame(tag);
    return true;
}

bool BaseApplication::CreateSoundManager()
{
    m_pSoundManager = new CBASSSoundManager();
    if (!m_pSoundManager->Init()) {
        delete m_pSoundManager;
        m_pSoundManager = nullptr;
        return false;
    }
    m_iSoundVolume = 100;
    m_pSoundManager->SetAllVolumes(100);
    return true;
}

void BaseApplication::windowMoved(Ogre::RenderWindow*)
{
}

void BaseApplication::windowResized(Ogre::RenderWindow* pWindow)
{
    EngineLog("*** Window resized ***");
    m_fAspectRatio = AspectOf(pWindow->getWidth(), pWindow->getHeight(), m_fAspectRatio);
    if (m_pCamera)
        m_pCamera->setAspectRatio(m_fAspectRatio);
}

bool BaseApplication::windowClosing(Ogre::RenderWindow*)
{
    return true;
}

void BaseApplication::windowClosed(Ogre::RenderWindow*)
{
    EngineLog("*** Window closed ***");
}

void BaseApplication::windowFocusChange(Ogre::RenderWindow*)
{
}

void BaseApplication::OnChange(TuningControl*, const std::string&, float&)
{
}

void BaseApplication::AddWindow(HWND hWnd, std::uint32_t width, std::uint32_t height, bool bFullScreen)
{
    CWindowEntry entry;
    entry.m_hWnd = hWnd;
    entry.m_Width = width;
    entry.m_Height = height;
    entry.m_bFullScreen = bFullScreen;
    m_Windows.push_back(entry);
}

void BaseApplication::AddViewportsToWindows(Ogre::Camera* pCamera, int zOrder, float left, float top, float width,
    float height, std::vector<Ogre::Viewport*>* pViewports)
{
    for (CWindowEntry& entry : m_Windows) {
        Ogre::Viewport* pViewport = entry.m_pSceneTarget->addViewport(pCamera, zOrder, left, top, width, height);
        if (pViewports)
            pViewports->push_back(pViewport);
    }
}

void BaseApplication::LoadStaticPlugins()
{
    // The render system cannot be linked in; the root loads it by path and
    // unloads it when it is deleted.
    m_Plugins.push_back("RenderSystem_GL3Plus");
    for (const std::string& name : m_Plugins)
        m_pRoot->loadPlugin(kPluginFolder + "/" + name);
}

void BaseApplication::UnloadStaticPlugins()
{
    // Deleting them here would free them twice: the root owns what it loaded.
    m_Plugins.clear();
}

void BaseApplication::CreateFrameTimer()
{
    if (g_pFrameTimer)
        return;
    Ogre::Timer* pTimer = m_pTimer;
    g_pFrameTimer = new CFrameTimer([pTimer] { return static_cast<std::uint64_t>(pTimer->getMilliseconds()); });
}

void BaseApplication::UpdateClock(const Ogre::FrameEvent& evt)
{
    if (g_pFrameTimer)
        g_pFrameTimer->Step();
    m_fFrameDelta = evt.timeSinceLastFrame;
    // After a long stall the scene moves as after a tenth of a second.
    if (m_fFrameDelta > 1.0f)
        ResetClock();
}

int BaseApplication::SyncCameras()
{
    if (m_Windows.empty())
        return 0;
    const Ogre::Camera* pMain = m_Windows.front().m_pCamera;
    for (size_t i = 1; i < m_Windows.size() && pMain; ++i) {
        Ogre::Camera* pCamera = m_Windows[i].m_pCamera;
        if (!pCamera || pCamera == pMain)
            continue;
        Ogre::SceneNode* pNode = pCamera->getParentSceneNode();
        if (pNode) {
            pNode->setPosition(pMain->getDerivedPosition());
            pNode->setOrientation(pMain->getDerivedOrientation());
        }
        pCamera->setFOVy(pMain->getFOVy());
        pCamera->setNearClipDistance(pMain->getNearClipDistance());
        pCamera->setFarClipDistance(pMain->getFarClipDistance());
    }
    return static_cast<int>(m_Windows.size());
}
