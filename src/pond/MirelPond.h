// The pond scene on the engine application base: loads the tuning values and
// one scene of "pond_scenes.txt", shows it through the scene's cameras with cuts
// between them and a gentle sway, and updates it once per frame in a fixed
// order. The living pond (fish, water, caustics, shadows, dragonflies, plants,
// waterfall, sounds) fills the steps marked for it. Main thread only.
//
// The members are spread over files by concern: MirelPond.cpp (construction,
// start-up, shut-down), MirelPondScene.cpp (scene list and loading, light,
// environment maps, finding objects), MirelPondFrame.cpp (the frame),
// MirelPondCameras.cpp (cameras), MirelPondFish.cpp (the fish school),
// MirelPondDragonflies.cpp (the dragonflies), MirelPondWater.cpp (the water
// surface and the view under it), MirelPondCaustic.cpp (the caustics),
// MirelPondFishWaves.cpp (the fish-made waves), MirelPondFloatingPlants.cpp
// (the floating plants), MirelPondShadows.cpp (the shadows),
// MirelPondWaterfall.cpp (the waterfall and its particles), MirelPondSounds.cpp
// (the sounds), MipMapBiases.cpp (mip-map biases).
#pragma once

#include "Engine/BaseApplication.h"
#include "Engine/NoiseRotation.h"
#include "Engine/NoiseTranslation.h"
#include "pond/CameraSwitcher.h"
#include "pond/Dragonfly.h"
#include "pond/FishWaves.h"
#include "pond/FloatingPlants.h"
#include "pond/RandomPicker.h"
#include "pond/SmokeParticleSystem.h"
#include "pond/SwayingPlants.h"

#include <OgreMaterial.h>
#include <OgreTexture.h>
#include <OgreVector.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ogre
{
class Entity;
class SceneNode;
} // namespace Ogre

class CBASSSound;
class CCaustic;
class CLevelShadow;
class CMultiCameraClockWater;
struct TCameraGrid;
class CAquaSystem;
struct TFishGoalParameters;
class COgreFishCamera;

// Told of each phase of the pond's frame update as it ends; the frame bench
// times the phases with it.
class IFramePhaseListener
{
public:
    virtual void FrameBegins() = 0;
    // Before a phase that draws into a render target (no simulation).
    virtual void RenderTargetBegins() = 0;
    // bRenderTarget: the phase that ends drew into a render target.
    virtual void PhaseEnded(const char* pName, bool bRenderTarget) = 0;
    // After the last phase; the engine draws the frame next.
    virtual void FrameUpdated() = 0;

protected:
    ~IFramePhaseListener() = default;
};

class CMirelPond : public BaseApplication
{
public:
    CMirelPond();
    ~CMirelPond() override;

    bool frameStarted(const Ogre::FrameEvent& evt) override;
    bool frameRenderingQueued(const Ogre::FrameEvent& evt) override;
    // While the splash shows (the render windows hidden): every material drawn
    // once, then one frame of the pond, so that the first frame's own builds
    // (the shadows, the level shadow, the view under the water) and their
    // first draws compile now and not in the first frame shown.
    bool PrepareFirstFrame();

    // The shell's sound switches: each stores its flag; off pauses that kind
    // of sound, on starts none (MirelPondSounds.cpp).
    void EnableAmbientSound(bool bEnable);
    // The scene loads no "Music": only the flag changes.
    void EnableMusic(bool bEnable);
    void EnableSplashSounds(bool bEnable);
    void EnableWaterDropSounds(bool bEnable);
    void EnableDragonflySounds(bool bEnable);
    bool IsMusicEnabled() const { return m_MusicEnabled; }
    // Every effect at the base volume's share of the percent (80 % at 100).
    void SetSoundsVolume(int percent);
    void PauseSounds() override;
    void ResumeSounds() override;
    // Plays (on from where it paused) or pauses one sound of the manager by name.
    void SetSoundPlaying(const std::string& name, bool bPlay);
    // Passes the dragonfly switch to the flight; off pauses the wing sound.
    void UpdateDragonflySound();

    // Appends every entity whose whole name matches the pattern (ECMAScript), in
    // name order.
    void FindEntities(const std::string& pattern, std::vector<Ogre::Entity*>& entities);
    // As FindEntities; the matches are shown only in the underwater view (flags
    // 0x100) and drawn in the given render queue group.
    void FindSceneEntities(const std::string& pattern, std::vector<Ogre::Entity*>& entities, Ogre::uint8 queueGroup);

    void SetFramePhaseListener(IFramePhaseListener* pListener) { m_pPhaseListener = pListener; }

    // For tests and the frame bench.
    const std::vector<Ogre::Camera*>& GetSceneCameras() const { return m_Cameras; }
    int GetCurrentCameraIndex() const { return m_CurrentCameraIndex; }
    Ogre::Camera* GetCurrentCamera() const { return m_pCurrentCamera; }
    // A scene camera's node position as the pack put it.
    Ogre::Vector3 GetAuthoredPosition(int cameraIndex) const;
    CDragonfly& GetDragonflies() { return m_Dragonfly; }
    size_t GetWingModifierCount() const { return m_DragonflyModifiers.size(); }
    const CSwayingPlants& GetSwayingPlants() const { return m_NoiseRecords; }
    const std::vector<TFloatingPlant>& GetFloatingPlants() const { return m_Waterlilies; }
    const CFishWaves& GetFishWaves() const { return m_FishWaves; }
    // Where the dragonflies fly: "water" (the grid under the camera) or
    // "camera view" (the camera's view of the water plane), from the first frame.
    const std::string& GetFlightAreaSource() const { return m_FlightAreaSource; }
    CAquaSystem* GetAquaSystem() const { return m_pAquaSystem.get(); }
    // The water surface, from the scene load on; null after DestroyScene.
    CMultiCameraClockWater* GetWater() const { return m_pWater.get(); }
    // The state file the water started from (number - 1), or -1.
    int GetChosenWaterFile() const { return m_ChosenWaterFile; }
    // The view under the water (only objects with visibility flag 0x100),
    // rendered by each frame before the water is simulated; null before the
    // first frame. Its name is empty until then.
    const Ogre::TexturePtr& GetUnderwaterTexture() const { return m_UnderwaterTexture; }
    std::string GetUnderwaterTextureName() const;
    // The bed ("Underwater01…", queue 10) and what lies on it ("Underwater02…",
    // queue 20), seen only through the water; found at every scene load.
    const std::vector<Ogre::Entity*>& GetUnderwater01Entities() const { return m_Underwater01Entities; }
    const std::vector<Ogre::Entity*>& GetUnderwater02Entities() const { return m_Underwater02Entities; }
    // None until the first frame, or when the shadows are off.
    CLevelShadow* GetLevelShadow() const { return m_pLevelShadow.get(); }
    const std::vector<std::shared_ptr<CSmokeParticleSystem>>& GetParticleSystems() const { return m_ParticleSystems; }
    const std::string& GetWaterfallMaterialName() const { return m_WaterfallMaterialName; }
    // The water's emitters under the foot of the fall.
    const std::vector<int>& GetWaterfallWaves() const { return m_WaterfallWaves; }
    // The sound groups; the sounds are the sound manager's.
    const CRandomPicker& GetWingSoundPicker() const { return m_WingSoundPicker; }
    const std::vector<CBASSSound*>& GetWingSounds() const { return m_WingSounds; }
    const CRandomPicker& GetSplashSoundPicker() const { return m_SplashSoundPicker; }
    const std::vector<CBASSSound*>& GetSplashSounds() const { return m_SplashSounds; }
    const std::vector<CBASSSound*>& GetWaterDropSounds() const { return m_WaterDropSounds; }
    int GetSoundsVolume() const { return m_SoundsVolume; }
    CCaustic* GetCaustic() const { return m_pCaustic.get(); }

    // Skin index + 1 of the scene's fish materials, for at most capacity fish
    // at once; after Start, when the school exists.
    void AddFishSkin(int index, int capacity);

protected:
    void ChooseSceneManager() override;
    void CreateScene() override;
    void DestroyScene() override;

    // Scene list and loading.
    void ReadSceneList();
    void SelectScene(int index);
    void LoadScene(const std::string& packName);
    void SetupLight();
    void SetupEnvironmentMaps();
    void InitMipMapBiases();
    // Names of what a scene load made: the pack's objects, meshes, materials
    // and textures, and the caustic clones of its materials.
    struct TSceneNames
    {
        std::vector<std::string> m_Entities;
        std::vector<std::string> m_Cameras;
        std::vector<std::string> m_Lights;
        std::vector<std::string> m_Nodes;
        std::vector<std::string> m_Animations;
        std::vector<std::string> m_Meshes;
        std::vector<std::string> m_Materials;
        std::vector<std::string> m_Textures;
    };
    TSceneNames ListSceneNames();
    // The scene loaded before goes, with its materials and textures; the
    // caustic's textures, shared by every scene, stay.
    void ReleaseScene();
    // Cameras.
    void CreateCameraSwitcher();
    void UpdateCamera();
    void CreateCameraNoise();
    // The fog from the tuning tree.
    void ApplyFog();
    // Swaying plants, found anew at every scene load.
    void CreateNoiseModifiers();
    // Dragonflies.
    void CreateDragonflies();
    void SetupDragonflyMaterial(Ogre::SceneNode* pNode);
    void RegisterDragonflySettings();
    void CreateDragonflyNoise();
    void ApplyDragonflyModifiers();
    // The rectangle at the dragonflies' height over the water under the camera.
    void UpdateFlightArea();
    // The fish school (MirelPondFish.cpp); FindFishVolumes hides the volume
    // solids of a loaded scene (MirelPondScene.cpp).
    void FindFishVolumes();
    void CreateAquaSystem();
    // The goal weights and spots from the tuning tree.
    TFishGoalParameters ReadFishGoals();
    // The tuning tree's fish settings to every fish of the school, which must exist.
    void ApplyFishSettings();
    void UpdateFish();
    // The water (MirelPondWater.cpp).
    void CreateWater();
    void CreateWaves();
    // How many start state files the pond has, held within bounds.
    int WaterFilesCount();
    void CreateUnderwater();
    void FindUnderwaterEntities();
    void RenderUnderwater();
    // The surface and its tuning handlers.
    void DestroyWater();
    // Fish-made waves, after the school's step and before the water's.
    void UpdateFishWaves();
    // The floating plants, found anew at every scene load; rocked after the
    // water's update.
    void CreateWaterlilies();
    void ShowWaterPlants();
    void UpdateWaterlilies();
    // Marks the scene's root as moved (see frameStarted).
    void MarkSceneMoved();
    // Shadows (MirelPondShadows.cpp).
    void CreateShadows(bool bBottomLevel);
    void RegisterShadowSettings();
    void DestroyShadows();
    // Caustics (MirelPondCaustic.cpp).
    void CreateCaustic();
    // The fish's materials, as the scene's load made them, take the caustic.
    void AddFishToCaustic();
    void RemoveCausticHandlers();
    void UpdateCausticCamera();

    // The drops of the last whole-surface emitter (not owned), filled with
    // the pond's sounds.
    std::vector<CBASSSound*> m_WaterDropSounds;
    // The waterfall (MirelPondWaterfall.cpp): built on the first frame of a
    // scene with "FlowingWater01".
    void CreateWaterfall();
    void SetupWaterfallBump();
    void UpdateParticles();
    // Gives the waterfall's wave emitters the cells of the current grid under
    // the foot of the fall, after a cut.
    void UpdateWaterfallWaveCells();
    void DestroyWaterfall();

    // Sounds: false without a sound manager.
    bool CreateSounds();
    void HandDropsToWater();
    void AddDragonflySounds();
    // The first frame's loops, then the listener at the main camera.
    void UpdateSounds();

private:
    void CreateWaterfallParticles();
    void CreateWaterfallWaves();
    void RemoveWaterfallBumpHandlers();

    // Per-frame phases.
    // The next splash of the picker, from its start, when splashes are on.
    void PlaySplash();
    void PhaseEnded(const char* pName, bool bRenderTarget = false)
    {
        if (m_pPhaseListener)
            m_pPhaseListener->PhaseEnded(pName, bRenderTarget);
    }

    IFramePhaseListener* m_pPhaseListener = nullptr;

    CDragonfly m_Dragonfly;
    CFlyForwardFunctor m_FlyForwardFunctor;
    std::unique_ptr<CAquaSystem> m_pAquaSystem;
    // The scene cameras as the fish planners see them, in m_Cameras' order.
    std::vector<std::unique_ptr<COgreFishCamera>> m_FishCameras;
    TuningControl::Handle m_BiasPerLayerHandler = 0;
    // What the loaded scene made, let go when another scene replaces it, and
    // its tuning bindings to the light and the materials.
    TSceneNames m_SceneNames;
    bool m_bSceneLoaded = false;
    TuningControl::HandleList m_LightHandlers;
    std::vector<TuningControl::Handle> m_MipMapHandlers;

    CNoiseTranslation m_DragonflyNoise;
    // The wings' flutter, one per wing, shared by whichever dragonfly flies.
    std::vector<std::unique_ptr<CNoiseRotation>> m_DragonflyModifiers;
    // The water surface, from the scene load to DestroyScene. The dragonflies
    // fly over its grid; without it over the camera's view of the water plane.
    std::unique_ptr<CMultiCameraClockWater> m_pWater;
    bool m_WaterCreated = false;
    int m_ChosenWaterFile = -1;
    // The water's tuning handlers, removed with it.
    std::vector<TuningControl::Handle> m_WaterHandlers;
    TuningControl::HandleList m_WaterRefractionHandlers;
    std::string m_FlightAreaSource;
    std::unique_ptr<CCaustic> m_pCaustic;
    // The caustic's tuning handlers, by their number of values.
    std::vector<TuningControl::Handle> m_CausticHandlers1;
    TuningControl::HandleList m_CausticHandlers2;
    TuningControl::HandleList m_CausticHandlers3;
    // The sun's target height, read on the caustic's first frame.
    bool m_CausticTargetRead = false;
    float m_CausticTargetZ = 0.0f;
    std::vector<Ogre::Entity*> m_Underwater01Entities;
    std::vector<Ogre::Entity*> m_Underwater02Entities;
    Ogre::TexturePtr m_UnderwaterTexture;
    // Made, or refused, on the scene's first frame.
    bool m_bUnderwaterTried = false;
    std::vector<TFloatingPlant> m_Waterlilies;
    // Their rocking and drift, read every frame; a leaf's first value stays put.
    CParameterValue* m_pWaterlilyRock = nullptr;
    CParameterValue* m_pWaterlilyMove = nullptr;
    // The scene cameras in name order.
    std::vector<Ogre::Camera*> m_Cameras;
    // Their nodes' positions as loaded: the anchor of every cut, so the noise
    // never adds up over a long run.
    std::vector<Ogre::Vector3> m_AuthoredCameraPositions;
    int m_SoundsBaseVolume = 80;
    int m_SoundsVolume = 100;
    bool m_MusicEnabled = true;
    bool m_AmbientEnabled = true;
    bool m_WaterDropSoundsEnabled = true;
    bool m_SplashSoundsEnabled = true;
    bool m_DragonflySoundsEnabled = true;
    bool m_StartLoopingSounds = true;
    // Each picker's items index the sound list beside it; the sounds are the
    // manager's.
    CRandomPicker m_WingSoundPicker;
    std::vector<CBASSSound*> m_WingSounds;
    CRandomPicker m_SplashSoundPicker;
    // The splash sounds (not owned), indexed by the picker's items.
    std::vector<CBASSSound*> m_SplashSounds;
    // Its timers and ranges live from the first frame with a school to the end.
    CFishWaves m_FishWaves;
    int m_CurrentCameraIndex = 0;
    int m_LastAppliedCameraIndex = -1;
    std::unique_ptr<CCameraSwitcher> m_pCameraSwitcher;
    Ogre::Camera* m_pCurrentCamera = nullptr;
    std::unique_ptr<CLevelShadow> m_pLevelShadow;
    // "SCamera01" - "Camera01": where the projector hangs over the camera in use at creation.
    Ogre::Vector3 m_ProjectorOffset = Ogre::Vector3::ZERO;
    bool m_ShadowsCreated = false;
    CNoiseTranslation m_CameraNoise;
    CSwayingPlants m_NoiseRecords{m_TuningControl};
    std::vector<std::vector<std::string>> m_SceneRows;
    int m_SelectedScene = 0;
    // The tuning keys a scene's own values file may change.
    std::vector<std::string> m_ReloadPatterns;
    bool m_WaterfallChecked = false;
    std::string m_WaterfallMaterialName;
    std::vector<std::shared_ptr<CSmokeParticleSystem>> m_ParticleSystems;
    // The waterfall's wave emitters (indices in the water), their strength
    // handlers, and the corners of the area under the foot of the fall in the
    // world, with the grid whose cells they were last given.
    std::vector<int> m_WaterfallWaves;
    std::vector<TuningControl::Handle> m_WaterfallWaveHandlers;
    bool m_bWaterfallWaveArea = false;
    Ogre::Vector3 m_WaterfallWaveCorners[2] = {Ogre::Vector3::ZERO, Ogre::Vector3::ZERO};
    const TCameraGrid* m_pWaterfallWaveGrid = nullptr;

    // Kept by UpdateCamera for the whole run, from its first call.
    bool m_CameraTimingRead = false;
    float m_CameraPeriod = 0.0f;
    bool m_CameraAutoChange = false;
    Ogre::Vector3 m_CameraAnchor = Ogre::Vector3::ZERO;
};

// In pass 0 of the material's best technique, the unit of that name (when there
// is one) shows the texture, as a 2D texture or a cube map.
void SetPassTexture(const Ogre::MaterialPtr& pMaterial, const std::string& unitName, const std::string& textureName);
void SetPassCubicTexture(const Ogre::MaterialPtr& pMaterial, const std::string& unitName, const std::string& textureName);

// Every entity attached to the node and its descendants, in the nodes' own order.
void CollectEntities(Ogre::SceneNode* pNode, std::vector<Ogre::Entity*>& entities);
// The node and all its descendants.
void CollectNodes(Ogre::SceneNode* pNode, std::vector<Ogre::SceneNode*>& nodes);
// Gives every sub-entity whose material has no unit "Caustic" a clone
// "<material>_caustic" of "DiffuseCaustic" with the material's properties.
void SetupCausticMaterial(Ogre::Entity* pEntity);
