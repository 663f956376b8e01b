// The engine-facing half of the renderer: brings the 3D engine up on windows the
// shell has made, keeps what every scene needs (root, scene manager, render
// windows, cameras, viewports, the resource archive, the tuning tree, the 3D
// sound manager) and drives one engine frame per RenderFrame.
//
// The shell calls, in this order: SetResourcePath, AddWindow per monitor,
// SetAntialiasing, SetLanguage, Start; then RenderFrame per frame; Shutdown on
// close; then destroys the object. A scene derives from this class, supplies
// CreateScene and sets m_pCamera there. Main thread only.
#pragma once

#include "Engine/DisplayModeScaler.h"
#include "Engine/FrameTimer.h"
#include "Engine/FallbackMaterials.h"
#include "Engine/IFrameHandler.h"
#include "Engine/ProgressListener.h"
#include "Engine/SceneLoader/Skeleton.h"
#include "Engine/TuningControl/TuningControl.h"
#include "Engine/TuningControl/TuningControlListener.h"
#include "platform/winmsg.h"

#include <Bites/OgreInput.h>
#include <Bites/OgreWindowEventUtilities.h>
#include <OgreAny.h>
#include <OgreCommon.h>
#include <OgreFrameListener.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBASSSoundManager;
namespace Ogre
{
class Camera;
class LogManager;
class OverlaySystem;
class RenderTarget;
class RenderWindow;
class Root;
class SceneManager;
class SceneManagerFactory;
class Timer;
class Viewport;
} // namespace Ogre

// One shell window and what the engine made on it.
struct CWindowEntry
{
    HWND m_hWnd = nullptr;
    std::uint32_t m_Width = 0;
    std::uint32_t m_Height = 0;
    bool m_bFullScreen = false;
    Ogre::RenderWindow* m_pRenderWindow = nullptr;
    // Where the scene is drawn: the render window, or, when the window is
    // larger than width x height (a smaller display mode), a texture of that
    // size which the window shows stretched.
    Ogre::RenderTarget* m_pSceneTarget = nullptr;
    Ogre::Camera* m_pCamera = nullptr;
};

class BaseApplication : public Ogre::FrameListener,
                        public OgreBites::WindowEventListener,
                        public Ogre::Any,
                        public TuningControl::CChangeHandler,
                        public CTuningControlListener
{
public:
    BaseApplication();

    // Ogre::FrameListener
    bool frameStarted(const Ogre::FrameEvent& evt) override;
    bool frameRenderingQueued(const Ogre::FrameEvent& evt) override;
    bool frameEnded(const Ogre::FrameEvent& evt) override;
    ~BaseApplication() override;

    // Copies the scene options (unless given our own map), then Setup.
    virtual bool Start(const Ogre::NameValuePairList* pOptions = nullptr);
    // true: pumps the window events and renders with frame events; false: only
    // updates the render targets.
    virtual bool RenderFrame(bool bFull);
    // Destroys the scene; the engine stays up until destruction.
    virtual void Shutdown();
    virtual void SetResourcePath(const std::string& path);
    virtual void SetLanguage(const std::string& code);
    virtual bool IsSoundEnabled();
    virtual void PauseSounds();
    virtual void ResumeSounds();
    // Records the volume; the sounds follow it only without the volume hold,
    // which is always on.
    virtual void SetSoundVolume(int percent);
    virtual int GetSoundVolume();
    virtual void SetAspectRatio(float aspectRatio);
    virtual void ResetClock();
    virtual void AddFrameHandler(int tag, IFrameHandler* pHandler);
    virtual void RemoveFrameHandler(IFrameHandler* pHandler);
    virtual float GetTextScale();

protected:
    virtual bool Setup();
    virtual bool CreateRenderWindows();
    virtual void ChooseSceneManager();
    virtual void CreateFrameListener();
    virtual void CreateScene() = 0;
    virtual void DestroyScene();
    virtual void CreateViewports();
    virtual void SetupResources();
    virtual void CreateResourceListener();
    virtual void LoadResources();
    virtual bool OnKeyDown(const OgreBites::KeyboardEvent& evt);
    virtual bool OnKeyUp(const OgreBites::KeyboardEvent& evt);
    virtual bool OnKeyRepeat(const OgreBites::KeyboardEvent& evt);
    virtual bool UpdateFrame(const Ogre::FrameEvent& evt);
    virtual bool CreateSoundManager();

public:
    // OgreBites::WindowEventListener (only when someone registers us for window events)
    void windowMoved(Ogre::RenderWindow* pWindow) override;
    void windowResized(Ogre::RenderWindow* pWindow) override;
    bool windowClosing(Ogre::RenderWindow* pWindow) override;
    void windowClosed(Ogre::RenderWindow* pWindow) override;
    void windowFocusChange(Ogre::RenderWindow* pWindow) override;

    // TuningControl::CChangeHandler
    void OnChange(TuningControl* pTree, const std::string& path, float& value) override;

    // Before Start, once per monitor: the size the scene renders at; a window
    // larger than that shows the picture stretched.
    void AddWindow(HWND hWnd, std::uint32_t width, std::uint32_t height, bool bFullScreen);
    size_t GetWindowCount() const { return m_Windows.size(); }
    const CWindowEntry& GetWindow(size_t index) const { return m_Windows[index]; }
    Ogre::Root* GetRoot() const { return m_pRoot; }
    // Multisample count; takes effect at Start.
    void SetAntialiasing(int level) { m_iAntialiasing = level; }
    // Before Start: the render windows stay unmapped (so that what the shell
    // draws in its windows shows) until ShowRenderWindows.
    void SetRenderWindowsHidden(bool bHidden) { m_bRenderWindowsHidden = bHidden; }
    void ShowRenderWindows();
    // While the render windows are still hidden: every material of the scene
    // drawn once into a corner of each window's scene target, so that the first
    // frame shown does not wait for its shaders.
    void PrecompileMaterials();
    // A viewport for the camera on every window's render target, in window order.
    void AddViewportsToWindows(Ogre::Camera* pCamera, int zOrder, float left, float top, float width, float height,
        std::vector<Ogre::Viewport*>* pViewports = nullptr);
    void LoadStaticPlugins();
    void UnloadStaticPlugins();
    // The clock's step and the frame delta; a scene's frameStarted calls it first.
    void UpdateClock(const Ogre::FrameEvent& evt);
    // Every further window's camera follows the first window's; returns the
    // number of windows.
    int SyncCameras();

    Ogre::SceneManager* GetSceneManager() const { return m_pSceneManager; }
    Ogre::Camera* GetMainCamera() const { return m_pCamera; }
    Ogre::RenderWindow* GetMainRenderWindow() const { return m_pMainRenderWindow; }
    TuningControl& GetTuningControl() { return m_TuningControl; }
    float GetFrameDelta() const { return m_fFrameDelta; }
    float GetAspectRatio() const { return m_fAspectRatio; }

    // Text scale for a main window of this width (narrow windows get bigger text).
    static float TextScaleForWidth(unsigned width);

protected:
    void CreateFrameTimer();

    std::vector<CWindowEntry> m_Windows;
    int m_iAntialiasing = 0;
    bool m_bRenderWindowsHidden = false;
    bool m_bFirstFrameShown = false;
    Ogre::Root* m_pRoot = nullptr;
    Ogre::OverlaySystem* m_pOverlaySystem = nullptr;
    Ogre::LogManager* m_pLogManager = nullptr;
    std::string m_ResourcePath;
    // Plug-ins the root loaded by name; the root unloads them.
    std::vector<std::string> m_Plugins;
    // The factory of m_pSceneManager's type; the root destroys the instance
    // through it, so it lives as long as the root.
    std::shared_ptr<Ogre::SceneManagerFactory> m_pSceneManagerFactory;
    Ogre::NameValuePairList m_SceneOptions;
    Ogre::Camera* m_pCamera = nullptr;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    Ogre::RenderWindow* m_pMainRenderWindow = nullptr;
    Ogre::Timer* m_pTimer = nullptr;
    std::string m_ResourcePrefix;
    std::string m_ResourcesCfg;
    float m_fAspectRatio = 4.0f / 3.0f;
    TuningControl m_TuningControl;
    CBASSSoundManager* m_pSoundManager = nullptr;
    std::string m_Language = "en";
    int m_iSoundVolume = 0;
    bool m_bSoundVolumeHold = true;
    float m_fFrameDelta = 0.0f;
    std::vector<std::pair<int, IFrameHandler*>> m_FrameHandlers;
    ProgressListener m_ProgressListener;
    Ogre::Viewport* m_pViewport = nullptr;
    // Skeletons of the loaded meshes by mesh name, for the whole run; their
    // engine handles go before the root.
    std::unique_ptr<CSkeletonRegistry> m_pSkeletons;

private:
    CFallbackMaterials m_FallbackMaterials;
    CDisplayModeScaler m_DisplayModeScaler;
    // We made the log manager (none existed), so we end it.
    bool m_bOwnsLogManager = false;
};
