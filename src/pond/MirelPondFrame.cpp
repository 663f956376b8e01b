// One frame of the pond, as phases in a fixed order, and the fog.
#include "pond/MirelPond.h"

#include "pond/LevelShadow.h"

#include "pond/MultiCameraClockWater.h"

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

bool CMirelPond::frameStarted(const Ogre::FrameEvent& evt)
{
    if (m_pPhaseListener)
        m_pPhaseListener->FrameBegins();
    // The scene's root marked moved: every node posed below it until the next
    // scene render is then updated without the engine queueing (and
    // allocating for) it. A pass over all ~800 nodes costs under 0.1 ms.
    MarkSceneMoved();
    // Everything after this reads this frame's time and delta from the frame clock.
    UpdateClock(evt);
    PhaseEnded("clock");
    // The camera first: the water grid, the caustic camera, the dragonflies'
    // area and the fish volumes all follow the scene camera of this frame.
    UpdateCamera();
    PhaseEnded("camera");
    // The further windows copy the main camera once it has moved.
    SyncCameras();
    PhaseEnded("sync cameras");
    // Shadows, once: the scene's fish and plants are in place by now.
    if (!m_ShadowsCreated) {
        if (m_pPhaseListener)
            m_pPhaseListener->RenderTargetBegins();
        CreateShadows(false);
        m_ShadowsCreated = true;
    }
    PhaseEnded("shadows, once", true);
    // The water grid for this camera, and the view under the water, once:
    // its render target needs the engine's first frame under way.
    if (m_pWater)
        m_pWater->SetCamera(m_Cameras[static_cast<size_t>(m_CurrentCameraIndex)]);
    if (!m_UnderwaterTexture && !m_bUnderwaterTried)
        CreateUnderwater();
    PhaseEnded("water camera");
    // Waterfall, once, after the underwater texture that its sheet shows.
    if (!m_WaterfallChecked) {
        if (m_pSceneManager->hasEntity("FlowingWater01"))
            CreateWaterfall();
        m_WaterfallChecked = true;
        PhaseEnded("waterfall");
    }
    // After a cut the waterfall's rings keep to the foot of the fall.
    UpdateWaterfallWaveCells();
    // The caustic follows this frame's water grid, set above.
    if (m_pPhaseListener)
        m_pPhaseListener->RenderTargetBegins();
    UpdateCausticCamera();
    PhaseEnded("caustic", true);
    // The dragonflies before the fish: the flight needs only the camera, and
    // their noise lands on this frame's flight position.
    UpdateFlightArea();
    m_Dragonfly.Update(m_pCamera);
    PhaseEnded("dragonflies");
    ApplyDragonflyModifiers();
    PhaseEnded("dragonfly modifiers");
    // The fish school, after the camera: the first step binds the fish to the
    // volume of the camera in use.
    UpdateFish();
    PhaseEnded("fish school");
    // The fish at the surface disturb the water before it is simulated.
    UpdateFishWaves();
    PhaseEnded("fish waves");
    // Level shadow, after the fish have moved: static levels draw once, the
    // receivers take a new picture or projection only when it changes.
    if (m_pPhaseListener)
        m_pPhaseListener->RenderTargetBegins();
    if (m_TuningControl.GetParameter("EnableShadow").Get() > 0.0f && m_pLevelShadow)
        m_pLevelShadow->Update();
    PhaseEnded("level shadow", true);
    // The view under the water once the fish are posed, then the water
    // simulation and upload, after the fish have disturbed it.
    if (m_pPhaseListener)
        m_pPhaseListener->RenderTargetBegins();
    RenderUnderwater();
    PhaseEnded("underwater render", true);
    // That render updated the scene: the plants below move after it.
    MarkSceneMoved();
    if (m_pWater)
        m_pWater->Update();
    PhaseEnded("water");
    // The waterfall's spray, foam and bubbles.
    UpdateParticles();
    PhaseEnded("particles");
    // The floating plants ride the water as this frame's step left it.
    UpdateWaterlilies();
    PhaseEnded("floating plants");
    m_NoiseRecords.Update();
    PhaseEnded("swaying plants");
    // The listener follows this frame's camera.
    UpdateSounds();
    PhaseEnded("sounds");
    // Animation states and frame handlers.
    const bool bGoOn = UpdateFrame(evt);
    PhaseEnded("animations");
    if (m_pPhaseListener)
        m_pPhaseListener->FrameUpdated();
    return bGoOn;
}

bool CMirelPond::PrepareFirstFrame()
{
    PrecompileMaterials();
    // The sounds start with the first frame shown, after the shell's sound
    // switches: this frame only draws, and sets off no loop, splash, drop or
    // wing sound that the switches would come too late to silence.
    const bool bStartLoops = m_StartLoopingSounds;
    const bool bSplashes = m_SplashSoundsEnabled;
    m_StartLoopingSounds = false;
    m_SplashSoundsEnabled = false;
    if (m_pWater)
        m_pWater->SetSoundsEnabled(false);
    m_Dragonfly.SetSoundEnabled(false);
    const bool bGoOn = RenderFrame(true);
    m_StartLoopingSounds = bStartLoops;
    m_SplashSoundsEnabled = bSplashes;
    if (m_pWater)
        m_pWater->SetSoundsEnabled(m_WaterDropSoundsEnabled);
    m_Dragonfly.SetSoundEnabled(m_DragonflySoundsEnabled);
    return bGoOn;
}

void CMirelPond::MarkSceneMoved()
{
    if (m_pSceneManager)
        m_pSceneManager->getRootSceneNode()->needUpdate();
}

bool CMirelPond::frameRenderingQueued(const Ogre::FrameEvent& evt)
{
    return BaseApplication::frameRenderingQueued(evt);
}

void CMirelPond::ApplyFog()
{
    const auto value = [this](const char* pPath) { return m_TuningControl.GetParameter(pPath).Get(); };
    const float r = value("FogColorR") / 255;
    const float g = value("FogColorG") / 255;
    const float b = value("FogColorB") / 255;
    const float start = value("FogStart");
    const float end = value("FogEnd");
    const bool bEnabled = value("FogEnable") != 0;
    m_pSceneManager->setFog(bEnabled ? Ogre::FOG_LINEAR : Ogre::FOG_NONE, Ogre::ColourValue(r, g, b, 1), 0, start, end);
}
