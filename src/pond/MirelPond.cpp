#include "pond/MirelPond.h"

#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/TuningControl/StructLoader.h"
#include "Engine/util/StringUtils.h"
#include "pond/AquaSystem.h"
#include "pond/Caustic.h"
#include "pond/LevelShadow.h"
#include "pond/MirelSceneManager.h"
#include "pond/MultiCameraClockWater.h"
#include "pond/OgreFishCamera.h"

#include <OgreCamera.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreStringConverter.h>

namespace
{
constexpr float kMaxTuningValue = 1e6f;
} // namespace

CMirelPond::CMirelPond()
    : m_ReloadPatterns{"Water\\.Waves\\..+", "Caustic\\..+", "Shadow\\.Color\\..+", "Bump\\.Fish\\..+",
          "Bump\\.Dragonfly.+", "Ambient\\..+", "Fog.+", "Waterlily.+"}
{
}

CMirelPond::~CMirelPond() = default;

void CMirelPond::ChooseSceneManager()
{
    m_pSceneManagerFactory = std::make_shared<MirelSceneManagerFactory>();
    m_pRoot->addSceneManagerFactory(m_pSceneManagerFactory.get());
    auto* pManager = static_cast<MirelSceneManager*>(m_pRoot->createSceneManager(g_MirelSceneManagerTypeName));
    // A smaller display mode makes the main picture in a texture; its render
    // steps the animations as the primary window's would.
    if (!m_Windows.empty())
        pManager->SetMainTarget(m_Windows.front().m_pSceneTarget);
    m_pSceneManager = pManager;
    // Off the scene graph; the scene loader copies its value onto every node
    // it makes, so any loaded node leads back to the pond.
    Ogre::SceneNode* pAppNode = m_pSceneManager->createSceneNode("App");
    pAppNode->getUserObjectBindings().setUserAny(Ogre::Any(this));
}

void CMirelPond::CreateScene()
{
    // Tuning values; a file with bad lines loads what it can. No key of the
    // pond means anything past a million in size (the widest range a shipped
    // file declares is a tenth of it), and past it the water, the cameras and
    // the particles run out of float: an edited file's larger value is held
    // there, in values.txt as in the scene's own file.
    m_TuningControl.GetLoader().SetValueLimit(kMaxTuningValue);
    m_TuningControl.LoadFromFile("values.txt", 2);

    // The shared units pack; an unreadable one fails the start like a broken archive.
    {
        CSceneLoader units;
        if (!units.Load("Mirel_units.SSS", m_pSceneManager))
            OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "Scene pack Mirel_units.SSS cannot be built",
                "CMirelPond::CreateScene");
    }

    // The main camera; the scene camera in use gives it its pose and lens.
    m_pCamera = m_pSceneManager->createCamera("Camera");
    m_pCamera->setNearClipDistance(10);
    m_pCamera->setFarClipDistance(1500);

    // Before the first scene: loading registers its receivers with it.
    CreateCaustic();

    // Every camera that exists now takes the main window's shape.
    const CWindowEntry& main = m_Windows.front();
    SetAspectRatio(static_cast<float>(main.m_Width) / static_cast<float>(main.m_Height));

    // The scene list; the pond shows its row 6.
    ReadSceneList();
    SelectScene(6);

    // The main camera moves only through "CameraNode" from now on.
    Ogre::SceneNode* pCameraNode = m_pSceneManager->getRootSceneNode()->createChildSceneNode("CameraNode");
    pCameraNode->setPosition(m_pCamera->getDerivedPosition());
    pCameraNode->setOrientation(m_pCamera->getDerivedOrientation());
    pCameraNode->setInitialState();
    if (m_pCamera->isAttached())
        m_pCamera->detachFromParent();
    pCameraNode->attachObject(m_pCamera);

    CreateDragonflies();
    // The fish take the caustic too.
    AddFishToCaustic();
    // Registering leaves a receiver's fade as its template has it: every
    // receiver takes the caustic's range now.
    m_pCaustic->UpdateAttenuation();

    CreateCameraNoise();
    ApplyFog();
    m_pSceneManager->setAmbientLight(Ogre::ColourValue::White);

    // The pond swims eight fish: spare bodies go.
    for (int i = 9; i <= 14; ++i) {
        const std::string name = FormatString("Fish%02i_body01", i);
        if (m_pSceneManager->hasEntity(name))
            m_pSceneManager->destroyEntity(name);
    }

    // Looking the option up adds it, empty, when the shell gave none.
    if (m_SceneOptions["EnableSounds"] == "True")
        CreateSounds();
}

void CMirelPond::DestroyScene()
{
    // Each owner is cleared before what it held goes. The bias handler would
    // otherwise reach the school after it has gone.
    m_TuningControl.RemoveHandler1(m_BiasPerLayerHandler);
    DestroyWaterfall();
    m_pAquaSystem.reset();
    m_FishCameras.clear();
    m_UnderwaterTexture.reset();
    m_bUnderwaterTried = false;
    // The sounds stay the manager's; the scene forgets its groups of them.
    m_WingSoundPicker = CRandomPicker();
    m_WingSounds.clear();
    m_SplashSoundPicker = CRandomPicker();
    m_SplashSounds.clear();
    m_WaterDropSounds.clear();
    DestroyWater();
    // Its handlers first: they reach the caustic.
    RemoveCausticHandlers();
    m_pCaustic.reset();
    // The level shadow, and its tuning handlers with it.
    DestroyShadows();
}
