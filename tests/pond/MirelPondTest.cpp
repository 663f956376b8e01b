// The pond scene on the built content, on a small window and a scripted frame
// clock: what CreateScene leaves, the scene's own values, the bound keys and a
// long run of camera cuts. One engine per test process: each case starts the
// pond from a copy of the content with its own extra values.
#include "pond/MirelPond.h"

#include "Engine/FrameTimer.h"
#include "pond/AquaSystem.h"
#include "pond/Caustic.h"
#include "pond/LevelShadow.h"
#include "pond/MirelSceneManager.h"
#include "pond/MultiCameraClockWater.h"
#include "audio/BASSSoundManager.h"
#include "platform/audio/AudioDevice.h"
#include "platform/crand.h"
#include "platform/winmsg.h"

#include "Engine/Scene/SceneBuilder.h"

#include "AllocationCounter.h"
#include "FileBytes.h"
#include "FishLogLines.h"
#include "LoopbackCapture.h"
#include "RendererCopy.h"
#include "TestPond.h"
#include "TestEnvironment.h"
#include "ZipArchive.h"

#include <gtest/gtest.h>

#include <Ogre.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>


TEST_F(MirelPondTest, CreateSceneLeavesTheSceneManagerTheAppNodeAndTheCameraNode)
{
    StartPond();
    EXPECT_EQ(Scene()->getTypeName(), "MirelSceneManager");
    Ogre::SceneNode* pApp = Scene()->getSceneNode("App");
    EXPECT_EQ(pApp->getParent(), nullptr);
    EXPECT_EQ(Ogre::any_cast<CMirelPond*>(pApp->getUserObjectBindings().getUserAny()), m_pPond);

    Ogre::SceneNode* pCameraNode = Scene()->getSceneNode("CameraNode");
    EXPECT_EQ(pCameraNode->getParent(), Scene()->getRootSceneNode());
    ASSERT_EQ(pCameraNode->numAttachedObjects(), 1u);
    EXPECT_EQ(pCameraNode->getAttachedObject(0), m_pPond->GetMainCamera());
    EXPECT_FLOAT_EQ(m_pPond->GetMainCamera()->getAspectRatio(), 160.0f / 90.0f);

    // Started without options: the sound option is asked for and no manager made.
    const auto sounds = m_pPond->GetOptions().find("EnableSounds");
    ASSERT_NE(sounds, m_pPond->GetOptions().end());
    EXPECT_EQ(sounds->second, "");
    EXPECT_FALSE(m_pPond->HasSoundManager());

    // The scene cameras in name order, each alone on a node of its own under
    // the root (the anchor of its cuts); the first cut to the one in use.
    ASSERT_FALSE(m_pPond->GetSceneCameras().empty());
    for (Ogre::Camera* pCamera : m_pPond->GetSceneCameras()) {
        EXPECT_EQ(pCamera->getName().substr(0, 6), "Camera");
        Ogre::SceneNode* pNode = pCamera->getParentSceneNode();
        ASSERT_NE(pNode, nullptr) << pCamera->getName();
        EXPECT_EQ(pNode->getParent(), Scene()->getRootSceneNode()) << pCamera->getName();
        EXPECT_EQ(pNode->numAttachedObjects(), 1u) << pCamera->getName();
    }
    Update(16);
    Ogre::Camera* pCurrent = m_pPond->GetCurrentCamera();
    EXPECT_TRUE(pCameraNode->getOrientation().equals(pCurrent->getDerivedOrientation(), Ogre::Degree(0.01f)));
    EXPECT_FLOAT_EQ(m_pPond->GetMainCamera()->getFOVy().valueRadians(), pCurrent->getFOVy().valueRadians());

    m_pPond->DestroySceneAgain();
    m_pPond->DestroySceneAgain();
    ASSERT_TRUE(m_pPond->RenderFrame(true));
}

TEST_F(MirelPondTest, SceneValuesFileSetsOnlyTheKeysOfItsPatterns)
{
    StartPond({{"Mirelfish.txt", "FogStart 1234 10 <0, 10000>\nCameraPeriod 77 1 <5, 600>\n"}});
    EXPECT_FLOAT_EQ(Scene()->getFogStart(), 1234.0f);
    EXPECT_FLOAT_EQ(Value("FogStart"), 1234.0f);
    EXPECT_EQ(Scene()->getFogMode(), Ogre::FOG_LINEAR);
    EXPECT_FLOAT_EQ(Value("CameraPeriod"), 40.0f);
}

TEST_F(MirelPondTest, BoundKeysChangeTheLightAndTheMipMapBias)
{
    StartPond();
    TuningControl& tuning = m_pPond->GetTuningControl();
    Ogre::Light* pLight = Scene()->getLight("Omni01");
    EXPECT_FLOAT_EQ(pLight->getAttenuationRange(), 5000.0f);
    tuning.GetParameter("Scene.Mirelfish_SSS.Omni01.Range").Set(1234);
    tuning.NotifyChanged("Scene.Mirelfish_SSS.Omni01.Range");
    EXPECT_FLOAT_EQ(pLight->getAttenuationRange(), 1234.0f);

    Ogre::TextureUnitState* pBedUnit =
        Scene()->getEntity("Underwater01_PondBed")->getSubEntity(0)->getMaterial()->getTechnique(0)->getPass(0)->getTextureUnitState(0);
    EXPECT_FLOAT_EQ(pBedUnit->getTextureMipmapBias(), Value("MipMapBiases.Bottom"));
    tuning.GetParameter("MipMapBiases.Bottom").Set(1.5f);
    tuning.NotifyChanged("MipMapBiases.Bottom");
    EXPECT_FLOAT_EQ(pBedUnit->getTextureMipmapBias(), 1.5f);
}

namespace
{
// The pond whose camera phase can run on its own: the cuts and the sway read
// only the frame clock, and no later phase of the frame moves a camera.
class CCameraPhasePond : public CTestPond
{
public:
    // The frame's first two phases, the clock and then the camera.
    void UpdateClockAndCamera(const Ogre::FrameEvent& evt)
    {
        UpdateClock(evt);
        UpdateCamera();
    }
};

class MirelPondCameraPhaseTest : public CPondOnContentTest<CCameraPhasePond>
{
protected:
    // As Update, but only the clock and camera phases of the frame.
    void UpdateCameraPhase(std::uint64_t ms)
    {
        m_Now += ms;
        Ogre::FrameEvent event;
        event.timeSinceLastEvent = event.timeSinceLastFrame = static_cast<float>(ms) / 1000.0f;
        m_pPond->UpdateClockAndCamera(event);
    }
};
} // namespace

// A thousand cuts, each camera shown as often as any other (within one) at
// every cut, and the view within its camera's sway all along. The first two
// minutes run whole frames, so that the rest of the frame is seen to leave the
// view where the camera phase put it; the rest runs the camera phase alone,
// as sixty thousand whole frames took minutes.
TEST_F(MirelPondCameraPhaseTest, LongRunCutsFairlyAndTheViewStaysNearItsCamera)
{
    // No caustic: two minutes of it would only cost time here.
    StartPond({{"values.txt", "CameraPeriod 30 1 <5, 600>\nCaustic.TextureWidth 0 1 <0, 2048> (int)\n"}});
    const int cameras = static_cast<int>(m_pPond->GetSceneCameras().size());
    ASSERT_GE(cameras, 2);
    std::vector<int> uses(static_cast<size_t>(cameras), 0);
    Update(16);
    int shown = m_pPond->GetCurrentCameraIndex();
    ++uses[static_cast<size_t>(shown)];
    const Ogre::Vector3 strength(Value("Camera.Noise.Strength.x"), Value("Camera.Noise.Strength.y"),
        Value("Camera.Noise.Strength.z"));
    ASSERT_GT(strength.length(), 0.0f);

    // The first frame's cut counts; half-second frames sum exactly, so a cut
    // comes every 30.5 s: twenty in ten minutes, then on to a thousand cuts.
    constexpr int kWholeFrames = 2 * 120;
    int cuts = 1;
    // The farthest sway seen, in whole frames and in camera phases alone.
    float farthest[2] = {0.0f, 0.0f};
    for (int frame = 1; cuts < 1000; ++frame) {
        const bool bWholeFrame = frame <= kWholeFrames;
        if (bWholeFrame)
            Update(500);
        else
            UpdateCameraPhase(500);
        const int current = m_pPond->GetCurrentCameraIndex();
        if (current != shown) {
            ++cuts;
            ++uses[static_cast<size_t>(current)];
            shown = current;
            const auto [least, most] = std::minmax_element(uses.begin(), uses.end());
            ASSERT_LE(*most - *least, 1) << "after cut " << cuts;
        }
        if (frame == 2 * 600) {
            EXPECT_EQ(cuts, 20);
        }
        const Ogre::Vector3 offset =
            m_pPond->GetMainCamera()->getDerivedPosition() - m_pPond->GetAuthoredPosition(current);
        for (int axis = 0; axis < 3; ++axis)
            farthest[bWholeFrame] = std::max(farthest[bWholeFrame], std::fabs(offset[axis]) / strength[axis]);
    }
    // The noise swings within about its strength on each axis, in both.
    for (const bool bWholeFrame : {true, false}) {
        const char* pStretch = bWholeFrame ? "whole frames" : "camera phase alone";
        EXPECT_LE(farthest[bWholeFrame], 1.1f) << pStretch;
        EXPECT_GT(farthest[bWholeFrame], 0.2f) << pStretch;
    }
}

TEST_F(MirelPondTest, SceneWithoutCamerasIsAnEngineErrorNamingItsPack)
{
    // Four rows: row 6 is the third, a pack without cameras (an empty pack).
    try {
        StartPondOrThrow({{"pond_scenes.txt", "Empty.SSS\nEmpty.SSS\nEmpty.SSS\n"}}, {{"Empty.SSS", ""}});
        ADD_FAILURE() << "the pond started without a camera to show";
    } catch (const Ogre::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Empty.SSS has no camera"), std::string::npos) << e.what();
    }
}

TEST_F(MirelPondTest, EntitiesAreFoundByWholeNameAndCollectedByNode)
{
    StartPond();
    const Ogre::MeshPtr& pMesh = Scene()->getEntity("PondBank")->getMesh();
    Ogre::SceneNode* pParent = Scene()->getRootSceneNode()->createChildSceneNode("FindParent");
    Ogre::SceneNode* pChild = pParent->createChildSceneNode("FindChild");
    // Names like the fish's, which the shared pack already uses.
    for (const char* pName : {"Carp01_body01", "Carp08_eye01", "Carp09_body01", "Carp01_body01a"}) {
        Ogre::Entity* pEntity = Scene()->createEntity(pName, pMesh);
        (pEntity->getName() == "Carp08_eye01" ? pParent : pChild)->attachObject(pEntity);
    }

    std::vector<Ogre::Entity*> found;
    m_pPond->FindEntities("Carp0[1-8]_(body|eye)01", found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->getName(), "Carp01_body01");
    EXPECT_EQ(found[1]->getName(), "Carp08_eye01");

    // Appended, shown only in the underwater view, in the given queue.
    m_pPond->FindSceneEntities("Carp01_body01a", found, 20);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2]->getVisibilityFlags(), 0x100u);
    EXPECT_EQ(found[2]->getRenderQueueGroup(), 20);
    EXPECT_EQ(found[0]->getVisibilityFlags(), 1u);

    std::vector<Ogre::Entity*> collected;
    CollectEntities(pParent, collected);
    ASSERT_EQ(collected.size(), 4u);
    EXPECT_EQ(collected[0]->getName(), "Carp08_eye01");
    std::vector<Ogre::SceneNode*> nodes;
    CollectNodes(pParent, nodes);
    EXPECT_EQ(nodes, (std::vector<Ogre::SceneNode*>{pParent, pChild}));
}

// The three dragonflies of the units pack: three records sharing one set of
// wing modifiers, their shader clones with the constants from the keys, and
// with the noise strengths at 0 the flying one sits at its flight position
// with its wings at rest. The bank plants sway in queue 62.
TEST_F(MirelPondTest, DragonfliesAndSwayingPlantsAreFoundAndSetUp)
{
    StartPond({{"values.txt",
        "DragonflyNoiseStrengthX 0\nDragonflyNoiseStrengthY 0\nDragonflyNoiseStrengthZ 0\n"
        "DragonflyWingsNoiseStrengthX 0\nDragonflyWingsNoiseStrengthY 0\nDragonflyWingsNoiseStrengthZ 0\n"
        "DragonflyAppearTimeFrom 0.5\nDragonflyAppearTimeTo 0.5\n"}});
    CDragonfly& flight = m_pPond->GetDragonflies();
    ASSERT_EQ(flight.GetCount(), 3u);
    EXPECT_EQ(m_pPond->GetWingModifierCount(), 4u);
    for (unsigned i = 0; i < 3; ++i) {
        const DragonflyRecord* pRecord = flight.GetDragonfly(i);
        ASSERT_EQ(pRecord->m_pNode->getName(), "Dragonfly_0" + std::to_string(i + 1));
        ASSERT_EQ(pRecord->m_NodeGroups.at(0).size(), 5u);
        EXPECT_EQ(pRecord->m_NodeGroups.at(0)[4]->getName(), "Dragonfly0" + std::to_string(i + 1) + "_rwing02");
    }
    Ogre::Entity* pBody = Scene()->getEntity(Scene()->getSceneNode("Dragonfly02")->getAttachedObject(0)->getName());
    EXPECT_EQ(pBody->getRenderQueueGroup(), 70);
    const Ogre::MaterialPtr& pMaterial = pBody->getSubEntity(0)->getMaterial();
    EXPECT_EQ(pMaterial->getName(), "DragonflyGreen_shader");
    const auto pParams = pMaterial->getTechnique(0)->getPass(0)->getFragmentProgramParameters();
    const auto constant = [&](const char* pName, int index) {
        return pParams->getFloatPointer(pParams->getConstantDefinition(pName).physicalIndex)[index];
    };
    EXPECT_FLOAT_EQ(constant("diffuseColor", 1), Value("Bump.Dragonfly_body.DiffuseColor.g"));
    EXPECT_FLOAT_EQ(constant("specularColor", 0), Value("Bump.Dragonfly_body.SpecularColor.r"));
    EXPECT_FLOAT_EQ(constant("ambientColor", 2), Value("Ambient.b"));
    EXPECT_FLOAT_EQ(constant("levels", 0), Value("Bump.Dragonfly_body.SpecularLevel"));
    EXPECT_FLOAT_EQ(constant("levels", 1), Value("Bump.Dragonfly_body.DiffuseLevel"));
    EXPECT_FLOAT_EQ(constant("specularPower", 0), Value("Bump.Dragonfly_body.SpecularPower"));
    Ogre::Entity* pWing = static_cast<Ogre::Entity*>(Scene()->getSceneNode("Dragonfly03_lwing01")->getAttachedObject(0));
    EXPECT_EQ(pWing->getSubEntity(0)->getMaterialName(), "DragonflyWing_shader");

    for (int i = 0; i < 100; ++i)
        Update(20);
    ASSERT_TRUE(flight.IsVisible());
    // Only the current one shows.
    int shown = 0;
    for (unsigned i = 0; i < 3; ++i) {
        const DragonflyRecord* pRecord = flight.GetDragonfly(i);
        const bool bShown = static_cast<Ogre::Entity*>(pRecord->m_NodeGroups.at(0)[1]->getAttachedObject(0))->isVisible();
        shown += bShown;
        EXPECT_EQ(bShown, pRecord == flight.GetCurrent());
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(m_pPond->GetFlightAreaSource(), "water");
    EXPECT_FLOAT_EQ(flight.GetFlightMin().z, 200.0f);
    const DragonflyRecord* pCurrent = flight.GetCurrent();
    EXPECT_EQ(pCurrent->m_pNode->getPosition(), pCurrent->m_Position);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(pCurrent->m_NodeGroups.at(0)[i]->getOrientation(), Ogre::Quaternion::IDENTITY);

    // The bank plants: every clump and its leaves, drawn after the water's queue.
    const CSwayingPlants& plants = m_pPond->GetSwayingPlants();
    ASSERT_GE(plants.GetRecords().size(), 20u);
    EXPECT_EQ(plants.GetRecords()[0].m_pNode->getName(), "Branch01");
    EXPECT_EQ(Scene()->getEntity(Scene()->getSceneNode("Branch01_Leaf01")->getAttachedObject(0)->getName())->getRenderQueueGroup(), 62);
}

// Segment lengths past their bounds (the keys declared again without their
// range) are held there, each with a log line: the flights stay within them.
TEST_F(MirelPondTest, DragonflySegmentLengthsPastTheirBoundsAreHeldWithALogLine)
{
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond({{"values.txt", "DragonflySegmentLengthFrom -50\nDragonflySegmentLengthTo 1e9\n"
                              "DragonflyAppearTimeFrom 0\nDragonflyAppearTimeTo 0\n"}});
    EXPECT_TRUE(m_pLog->Contains("DragonflySegmentLengthFrom -50 is outside 0 to 2000: 0 taken"));
    // Read at a million in size, then held to the key's own range.
    EXPECT_TRUE(m_pLog->Contains("DragonflySegmentLengthTo 1e+09 is outside -1e+06 to 1e+06: 1e+06 taken"));
    EXPECT_TRUE(m_pLog->Contains("DragonflySegmentLengthTo 1e+06 is outside 0 to 2000: 2000 taken"));
    CDragonfly& flight = m_pPond->GetDragonflies();
    for (int i = 0; i < 300; ++i) {
        Update(20);
        ASSERT_LE(flight.GetSegmentStart().distance(flight.GetSegmentEnd()), 2000.5f);
    }
}

// Models that lack their wings or whose body carries no entity are left out,
// each with a log line; with none left the pond says so and flies nothing.
TEST_F(MirelPondTest, BrokenDragonfliesAreLeftOutAndThePondRunsWithoutThem)
{
    // The shipped units with their dragonflies swapped for broken ones; the fish stay.
    ScenePack::Scene units;
    ASSERT_TRUE(units.ParseFromString(
        Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat")).at("Mirel_units.SSS")));
    auto& objects = *units.mutable_geom_objects();
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                      [](const ScenePack::GeomObject& object) { return object.properties().name().rfind("Dragonfly", 0) == 0; }),
        objects.end());
    ScenePack::CSceneBuilder broken;
    broken.AddGeomObject("Dragonfly_01");
    broken.AddGeomObject("Dragonfly_02");
    broken.AddGeomObject("Dragonfly02", ScenePack::CMatrix4(), "Dragonfly_02");
    ScenePack::Scene brokenScene;
    ASSERT_TRUE(brokenScene.ParseFromString(broken.Serialize()));
    objects.MergeFrom(brokenScene.geom_objects());
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond({{"values.txt", "DragonflyAppearTimeFrom 0\nDragonflyAppearTimeTo 0\n"}}, {{"Mirel_units.SSS", units.SerializeAsString()}});
    EXPECT_EQ(m_pPond->GetDragonflies().GetCount(), 0u);
    EXPECT_TRUE(m_pLog->Contains("Dragonfly Dragonfly_01 left out: no node Dragonfly01 with an entity"));
    EXPECT_TRUE(m_pLog->Contains("Dragonfly Dragonfly_02 left out: no node Dragonfly02 with an entity"));
    EXPECT_TRUE(m_pLog->Contains("No dragonflies in the scene"));
    EXPECT_EQ(m_pPond->GetWingModifierCount(), 4u);
    for (int i = 0; i < 50; ++i)
        Update(20);
    EXPECT_FALSE(m_pPond->GetDragonflies().IsVisible());
    EXPECT_TRUE(m_pPond->RenderFrame(true));
}

TEST_F(MirelPondTest, FishSchoolSwimsRoundTheSceneCamerasAndGoesWithTheScene)
{
    StartPond();
    CAquaSystem* pSchool = m_pPond->GetAquaSystem();
    ASSERT_NE(pSchool, nullptr);
    EXPECT_EQ(pSchool->GetVolumes().size(), m_pPond->GetSceneCameras().size());
    EXPECT_EQ(pSchool->GetGroup().GetFish().size(), 8u);
    std::vector<Ogre::Entity*> solids;
    m_pPond->FindEntities("Bbox.*", solids);
    ASSERT_FALSE(solids.empty());
    for (Ogre::Entity* pSolid : solids)
        EXPECT_FALSE(pSolid->isVisible()) << pSolid->getName();

    Update(16);
    EXPECT_TRUE(pSchool->IsBound());
    EXPECT_EQ(pSchool->GetBoundVolumeIndex(), m_pPond->GetCurrentCameraIndex());

    // A change of the layer step after the scene has gone reaches nothing.
    TuningControl& tuning = m_pPond->GetTuningControl();
    EXPECT_EQ(tuning.CountHandlers("Fish.BiasPerLayer"), 1u);
    m_pPond->DestroySceneAgain();
    EXPECT_EQ(m_pPond->GetAquaSystem(), nullptr);
    EXPECT_EQ(tuning.CountHandlers("Fish.BiasPerLayer"), 0u);
    tuning.NotifyChanged("Fish.BiasPerLayer");
}

// The goal weights come from the pond's tuning tree, a weight of 0 raised to
// 0.01; applying the fish settings hands them to the school's goal draw.
TEST_F(MirelPondTest, FishGoalsAndSettingsComeFromThePondsTuningTree)
{
    StartPond();
    TuningControl& tuning = m_pPond->GetTuningControl();
    tuning.GetParameter("Fish.Goals.Probabilities.Air").Set(0.6f);
    tuning.GetParameter("Fish.Goals.Probabilities.Bottom").Set(0.0f);
    tuning.GetParameter("Fish.Goals.Probabilities.Research").Set(0.3f);
    EXPECT_EQ(m_pPond->ReadFishGoals().m_Probabilities, (std::vector<float>{0.6f, 0.01f, 0.3f}));

    CFishGoals& goals = m_pPond->GetAquaSystem()->GetGroup().GetGoals();
    const std::vector<float> before = goals.GetProbabilities();
    m_pPond->ApplyFishSettings();
    ASSERT_EQ(goals.GetProbabilities().size(), 3u);
    EXPECT_NE(goals.GetProbabilities(), before);
    EXPECT_NEAR(goals.GetProbabilities()[0], 0.6f / 0.91f, 1e-6f);
    EXPECT_NEAR(goals.GetProbabilities()[1], 0.01f / 0.91f, 1e-6f);
}

namespace
{
template <class TManager>
size_t ResourceCount(TManager& manager)
{
    size_t count = 0;
    for (auto resources = manager.getResourceIterator(); resources.hasMoreElements(); resources.getNext())
        ++count;
    return count;
}
} // namespace

// A scene loaded again in place of itself leaves as many materials, textures
// and entities as the first load did: the one it replaced let go of its own,
// its caustic clones among them, and the caustic keeps its textures.
TEST_F(MirelPondTest, AReplacedSceneLetsGoOfItsMaterialsAndTextures)
{
    StartPond();
    Update(16);
    Update(16);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    const size_t materialCount = ResourceCount(materials);
    const size_t textureCount = ResourceCount(textures);
    const size_t entityCount = Scene()->getMovableObjects("Entity").size();
    const size_t receiverCount = m_pPond->GetCaustic()->GetMaterials().size();
    const std::string causticTexture = m_pPond->GetCaustic()->GetCausticTexture()->getName();
    TuningControl& tuning = m_pPond->GetTuningControl();
    const size_t lightHandlers = tuning.CountHandlers("Scene.Mirelfish_SSS.Omni01.Range");
    const size_t biasHandlers = tuning.CountHandlers("MipMapBiases.Bottom");

    m_pPond->SelectScene(6);
    Update(16);
    Update(16);
    // The bindings to the replaced light and materials went with them.
    EXPECT_EQ(tuning.CountHandlers("Scene.Mirelfish_SSS.Omni01.Range"), lightHandlers);
    EXPECT_EQ(tuning.CountHandlers("MipMapBiases.Bottom"), biasHandlers);
    tuning.NotifyChanged("Scene.Mirelfish_SSS.Omni01.Range");
    tuning.NotifyChanged("MipMapBiases.Bottom");
    Update(16);
    EXPECT_EQ(ResourceCount(materials), materialCount);
    EXPECT_EQ(ResourceCount(textures), textureCount);
    EXPECT_EQ(Scene()->getMovableObjects("Entity").size(), entityCount);
    EXPECT_EQ(m_pPond->GetCaustic()->GetMaterials().size(), receiverCount);
    EXPECT_TRUE(textures.getByName(causticTexture, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME));
    EXPECT_TRUE(m_pPond->GetAquaSystem()->IsBound());
}

namespace
{
Ogre::TextureUnitState* ShadowUnitOf(Ogre::Entity* pEntity)
{
    return pEntity->getSubEntity(0)->getMaterial()->getTechnique(0)->getPass(0)->getTextureUnitState("Shadow");
}

unsigned CasterRenders(CLevelShadow& level)
{
    return dynamic_cast<CCaster&>(*level.GetCaster(0)).GetRenderCount();
}
} // namespace

TEST_F(MirelPondTest, FirstFrameBuildsTheShadowsOfPlantsAndStonesOnTheFishAndTheirKeysRetuneThem)
{
    StartPond();
    EXPECT_EQ(m_pPond->GetLevelShadow(), nullptr);
    Update(16);
    CLevelShadow* pLevel = m_pPond->GetLevelShadow();
    ASSERT_NE(pLevel, nullptr);
    // Plants and stones onto the fish; the bottom level is not built.
    ASSERT_EQ(pLevel->GetLevelCount(), 1u);
    ASSERT_NE(dynamic_cast<CCaster*>(pLevel->GetCaster(0)), nullptr);
    for (const char* pName : {"Waterlily01", "Duckweed01", "GroupedStones02"})
        EXPECT_TRUE(Scene()->getEntity(pName)->getVisibilityFlags() & 65536u) << pName;
    ASSERT_TRUE(pLevel->GetTexture(0));
    EXPECT_EQ(ShadowUnitOf(Scene()->getEntity("Fish01_body01"))->getTextureName(), pLevel->GetTexture(0)->getName());
    // Drawn on the first frame and once more on the second, then kept.
    Update(16);
    Update(16);
    EXPECT_EQ(CasterRenders(*pLevel), 2u);
    EXPECT_EQ(pLevel->GetBlur(0)->GetSteps(), 8);

    TuningControl& tuning = m_pPond->GetTuningControl();
    const auto change = [&tuning](const char* pKey, float value) {
        tuning.GetParameter(pKey).Set(value);
        tuning.NotifyChanged(pKey);
    };
    change("Shadow.Blur.Fish.StepNum", 7.9f);
    EXPECT_EQ(pLevel->GetBlur(0)->GetSteps(), 7);
    change("Shadow.Color.Fish.g", 0.25f);
    Update(16);
    Update(16);
    EXPECT_EQ(CasterRenders(*pLevel), 3u);
    const Ogre::GpuProgramParametersSharedPtr pColour = Ogre::MaterialManager::getSingleton()
                                                             .getByName("Shadow")
                                                             ->getTechnique(0)
                                                             ->getPass(0)
                                                             ->getFragmentProgramParameters();
    const float* pShadowColour = pColour->getFloatPointer(pColour->_findNamedConstantDefinition("ShadowColor")->physicalIndex);
    EXPECT_FLOAT_EQ(pShadowColour[0], Value("Shadow.Color.Fish.r"));
    EXPECT_FLOAT_EQ(pShadowColour[1], 0.25f);
    EXPECT_FLOAT_EQ(pShadowColour[3], 1.0f);
    // No "EnableShadow": no updates, the last picture stays.
    change("EnableShadow", 0.0f);
    change("Shadow.Color.Fish.g", 0.3f);
    Update(16);
    EXPECT_EQ(CasterRenders(*pLevel), 3u);

    // After the scene has gone its keys reach nothing: the projector, which
    // the scene manager still holds, keeps its window.
    const char* const keys[] = {"Shadow.Projective.Width", "Shadow.Color.Fish.r", "Shadow.Blur.Fish.Disp"};
    for (const char* pKey : keys)
        EXPECT_EQ(tuning.CountHandlers(pKey), 1u) << pKey;
    m_pPond->DestroySceneAgain();
    EXPECT_EQ(m_pPond->GetLevelShadow(), nullptr);
    const Ogre::Camera* pProjector = Scene()->getCamera("SCamera01");
    const float width = pProjector->getOrthoWindowWidth();
    for (const char* pKey : keys) {
        EXPECT_EQ(tuning.CountHandlers(pKey), 0u) << pKey;
        change(pKey, 123.0f);
    }
    EXPECT_FLOAT_EQ(pProjector->getOrthoWindowWidth(), width);
}

// The projector is placed once, from the viewpoint in use when the shadows are
// made (here the second, held still), at the offset the scene gives it from
// the first; cuts to every viewpoint and back leave it there, and the plants
// and stones are not drawn into it again.
TEST_F(MirelPondTest, ShadowProjectorStaysWhereTheViewpointInUseAtCreationPlacedIt)
{
    StartPond({{"values.txt", "CameraAutoChange 0\nCameraNo 2 1 <1, 99> (int)\nCamera.Noise.Strength.x 0 1 <0, 200>\n"
                              "Camera.Noise.Strength.y 0 1 <0, 200>\nCamera.Noise.Strength.z 0 1 <0, 200>\n"}});
    const Ogre::Camera* pProjector = Scene()->getCamera("SCamera01");
    const Ogre::Vector3 authored = pProjector->getDerivedPosition();
    Update(16);
    Update(16);
    CLevelShadow* pLevel = m_pPond->GetLevelShadow();
    ASSERT_NE(pLevel, nullptr);
    ASSERT_EQ(m_pPond->GetCurrentCameraIndex(), 1);
    const Ogre::Vector3 placed = authored + m_pPond->GetAuthoredPosition(1) - m_pPond->GetAuthoredPosition(0);
    EXPECT_LT(pProjector->getDerivedPosition().distance(placed), 0.01f);
    const int cameras = static_cast<int>(m_pPond->GetSceneCameras().size());
    ASSERT_GE(cameras, 2);
    TuningControl& tuning = m_pPond->GetTuningControl();
    const unsigned renders = CasterRenders(*pLevel);
    for (int index = 0; index <= cameras; ++index) {
        SCOPED_TRACE(testing::Message() << "camera index " << index % cameras);
        tuning.GetParameter("CameraNo").Set(static_cast<float>(index % cameras + 1));
        Update(16);
        Update(16);
        ASSERT_EQ(m_pPond->GetCurrentCameraIndex(), index % cameras);
        EXPECT_LT(pProjector->getDerivedPosition().distance(placed), 0.01f);
        EXPECT_EQ(CasterRenders(*pLevel), renders);
    }
}

// The preparation during the splash makes what the first frame builds and draws
// it once: the shadows and their casters' pictures, the view under the water
// and the caustic; the first frame shown then only updates them.
TEST_F(MirelPondTest, PreparingTheFirstFrameBuildsAndDrawsItsRenderTargets)
{
    StartPond();
    EXPECT_EQ(m_pPond->GetLevelShadow(), nullptr);
    EXPECT_FALSE(m_pPond->GetUnderwaterTexture());
    ASSERT_TRUE(m_pPond->PrepareFirstFrame());
    CLevelShadow* pLevel = m_pPond->GetLevelShadow();
    ASSERT_NE(pLevel, nullptr);
    EXPECT_GE(CasterRenders(*pLevel), 1u);
    ASSERT_TRUE(m_pPond->GetUnderwaterTexture());
    EXPECT_GE(m_pPond->GetCaustic()->GetDrawCount(), 1u);
    const Ogre::TexturePtr pUnderwater = m_pPond->GetUnderwaterTexture();
    Update(16);
    EXPECT_EQ(m_pPond->GetUnderwaterTexture(), pUnderwater);
}

// One engine per process: each way to go without shadows is a case of its own.
TEST_F(MirelPondTest, ShadowsBelowOneBuildNothingAndLeaveTheFishUnshaded)
{
    StartPond({{"values.txt", "EnableShadow 0.5 1 <0, 1>\n"}});
    Update(16);
    Update(16);
    EXPECT_EQ(m_pPond->GetLevelShadow(), nullptr);
    EXPECT_EQ(ShadowUnitOf(Scene()->getEntity("Fish01_body01"))->getTextureName(), "white.png");
}

TEST_F(MirelPondTest, SceneWithoutItsShadowProjectorRunsWithoutShadows)
{
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond();
    Scene()->destroyCamera("SCamera01");
    Update(16);
    Update(16);
    EXPECT_EQ(m_pPond->GetLevelShadow(), nullptr);
    EXPECT_TRUE(m_pLog->Contains("Shadows: the scene has no camera SCamera01, so no shadows"));
}

namespace
{
// The fish-only view (mask 0x100) through the camera into a small picture.
std::vector<unsigned char> RenderFishView(Ogre::Camera* pCamera)
{
    constexpr unsigned kSize = 128;
    Ogre::TexturePtr pTarget = Ogre::TextureManager::getSingleton().createManual("FishViewTarget", Ogre::RGN_DEFAULT,
        Ogre::TEX_TYPE_2D, kSize, kSize, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
    Ogre::RenderTarget* pRenderTarget = pTarget->getBuffer()->getRenderTarget();
    Ogre::Viewport* pViewport = pRenderTarget->addViewport(pCamera);
    pViewport->setVisibilityMask(0x100);
    pViewport->setOverlaysEnabled(false);
    pViewport->setBackgroundColour(Ogre::ColourValue::Black);
    pCamera->setAspectRatio(1.0f);
    pRenderTarget->update();
    std::vector<unsigned char> rgba(kSize * kSize * 4);
    const Ogre::PixelBox box(kSize, kSize, 1, Ogre::PF_BYTE_RGBA, rgba.data());
    pRenderTarget->copyContentsToMemory(box, box);
    pRenderTarget->removeAllViewports();
    Ogre::TextureManager::getSingleton().remove(pTarget);
    return rgba;
}
} // namespace

// A fish held still in the shadow a lily pad casts along the sun, seen from
// just under the water: darker than the same fish without shadows.
TEST_F(MirelPondTest, FishUnderALilyPadIsDarkerInItsShadow)
{
    StartPond();
    // The shell's skins, so that the fish swim.
    for (const int skin : {16, 2, 15, 3, 13, 4, 17, 9})
        m_pPond->AddFishSkin(skin - 1, 1);
    Ogre::Entity* pFish = Scene()->getEntity("Fish01_body01");
    for (int i = 0; i < 200 && !pFish->isVisible(); ++i) {
        m_Now += 16;
        ASSERT_TRUE(m_pPond->RenderFrame(true));
    }
    ASSERT_TRUE(pFish->isVisible());
    ASSERT_NE(m_pPond->GetLevelShadow(), nullptr);

    Ogre::Entity* pPad = Scene()->getEntity("Waterlily01");
    const Ogre::Vector3 pad = pPad->getParentSceneNode()->_getDerivedPosition();
    // The sun runs along (0.25, -0.25, -1): 100 below the pad, its shadow is 25 along +x and -y.
    const Ogre::Vector3 fishAt(pad.x + 25.0f, pad.y - 25.0f, -100.0f);
    pFish->getParentSceneNode()->_setDerivedPosition(fishAt);
    pFish->getParentSceneNode()->_update(true, false);
    Ogre::Camera* pCamera = Scene()->createCamera("ShadowTestCamera");
    Scene()->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(fishAt.x, fishAt.y, -20.0f))->attachObject(pCamera);
    pCamera->setNearClipDistance(1.0f);
    pCamera->setFarClipDistance(1000.0f);
    pCamera->setFOVy(Ogre::Degree(60.0f));

    const std::vector<unsigned char> shaded = RenderFishView(pCamera);
    // What "EnableShadow" 0 leaves on the fish.
    for (Ogre::Entity* pEntity : {pFish, Scene()->getEntity("Fish01_eye01")})
        for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i)
            if (Ogre::TextureUnitState* pUnit =
                    pEntity->getSubEntity(i)->getMaterial()->getTechnique(0)->getPass(0)->getTextureUnitState("Shadow"))
                pUnit->setTextureName("white.png");
    const std::vector<unsigned char> unshaded = RenderFishView(pCamera);
    // The fish's pixels: where the view without it differs.
    pFish->setVisible(false);
    const std::vector<unsigned char> noFish = RenderFishView(pCamera);

    long shadedSum = 0, unshadedSum = 0;
    int fishPixels = 0, darker = 0;
    for (size_t i = 0; i < shaded.size(); i += 4) {
        const int a = shaded[i] + shaded[i + 1] + shaded[i + 2];
        const int b = unshaded[i] + unshaded[i + 1] + unshaded[i + 2];
        if (b == noFish[i] + noFish[i + 1] + noFish[i + 2])
            continue;
        ++fishPixels;
        shadedSum += a;
        unshadedSum += b;
        darker += a < b;
    }
    ASSERT_GT(fishPixels, 200) << "the fish is not in view";
    EXPECT_LT(shadedSum, unshadedSum * 9 / 10);
    EXPECT_GT(darker, fishPixels / 3);
}

// A fish body whose material has no programs cannot be drawn on this engine:
// it stays out of every view through all its swims, and the frames render.
TEST_F(MirelPondTest, AFishWithoutShaderProgramsStaysHiddenThroughItsSwims)
{
    std::string material = Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat"))
                               .at("Mirelfish.material");
    const std::string programs = "            vertex_program_ref Mirelfish_vs\n            {\n            }\n"
                                 "            fragment_program_ref Mirelfish_fs\n            {\n            }\n";
    const size_t at = material.find(programs);
    ASSERT_NE(at, std::string::npos);
    material.erase(at, programs.size());
    StartPond({}, {{"Mirelfish.material", material}});
    for (const int skin : {16, 2, 15, 3, 13, 4, 17, 9})
        m_pPond->AddFishSkin(skin - 1, 1);
    std::vector<Ogre::Entity*> bodies;
    m_pPond->FindEntities("Fish0[1-8]_body01", bodies);
    ASSERT_EQ(bodies.size(), 8u);
    int swimming = 0;
    for (int frame = 0; frame < 300; ++frame) {
        m_Now += 50;
        ASSERT_TRUE(m_pPond->RenderFrame(true)) << frame;
        for (Ogre::Entity* pBody : bodies) {
            swimming += pBody->isVisible();
            ASSERT_EQ(pBody->getVisibilityFlags(), 0u) << pBody->getName();
        }
    }
    // The fish did swim: only their views were taken from them.
    EXPECT_GT(swimming, 0);
}

// The floating plants of the built pond: every root child of the three kinds,
// drawn after the water in its kind's queue, sorted, unfogged and without
// depth writes but for the flowers' petals, which hide the pad under them.
TEST_F(MirelPondTest, FloatingPlantsAreFoundSetUpAndShown)
{
    StartPond();
    std::map<EFloatingPlant, int> counts;
    for (const TFloatingPlant& plant : m_pPond->GetFloatingPlants()) {
        const std::string& name = plant.m_pNode->getName();
        EXPECT_EQ(plant.m_pNode->getParent(), Scene()->getRootSceneNode()) << name;
        const EFloatingPlant kind = FloatingPlantKind(name);
        ++counts[kind];
        Ogre::Entity* pEntity = Scene()->getEntity(name);
        EXPECT_TRUE(pEntity->isVisible()) << name;
        EXPECT_EQ(pEntity->getRenderQueueGroup(), kind == EFloatingPlant::Waterlily ? 60 : kind == EFloatingPlant::Nymphaea ? 61 : 59)
            << name;
        ASSERT_EQ(pEntity->getNumSubEntities(), kind == EFloatingPlant::Nymphaea ? 2u : 1u) << name;
        for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i) {
            const Ogre::Pass* pPass = pEntity->getSubEntity(i)->getMaterial()->getBestTechnique()->getPass(0);
            EXPECT_EQ(pPass->getDepthWriteEnabled(), kind == EFloatingPlant::Nymphaea && i == 0) << name << " " << i;
            EXPECT_TRUE(pPass->getDepthCheckEnabled()) << name;
            EXPECT_TRUE(pPass->getFogOverride() && pPass->getFogMode() == Ogre::FOG_NONE) << name;
            EXPECT_TRUE(pPass->getTransparentSortingForced()) << name;
        }
    }
    EXPECT_EQ(counts[EFloatingPlant::None], 0);
    EXPECT_GE(counts[EFloatingPlant::Waterlily], 10);
    EXPECT_GE(counts[EFloatingPlant::Duckweed], 10);
    EXPECT_GE(counts[EFloatingPlant::Nymphaea], 3);

    // The fish waves take a timer per contact of the school at the first frame.
    Update(16);
    EXPECT_EQ(m_pPond->GetFishWaves().GetTimers().size(), 24u);
}

namespace
{
// The allocations of each phase of the frame update, the listener's own left out.
class CPhaseAllocations : public IFramePhaseListener
{
public:
    struct TPhase
    {
        const char* m_pName;
        bool m_bRenderTarget;
        std::size_t m_Allocations;
    };

    CPhaseAllocations() { m_Phases.reserve(64); }
    void FrameBegins() override { m_Start = AllocationsOnThisThread(); }
    void RenderTargetBegins() override {}
    void PhaseEnded(const char* pName, bool bRenderTarget) override
    {
        const std::size_t allocations = AllocationsOnThisThread() - m_Start;
        auto it = std::find_if(m_Phases.begin(), m_Phases.end(),
            [pName](const TPhase& phase) { return std::strcmp(phase.m_pName, pName) == 0; });
        if (it == m_Phases.end())
            m_Phases.push_back({pName, bRenderTarget, allocations});
        else
            it->m_Allocations += allocations;
        m_Start = AllocationsOnThisThread();
    }
    void FrameUpdated() override {}

    std::vector<TPhase> m_Phases;

private:
    std::size_t m_Start = 0;
};
} // namespace

// A steady frame of the swimming pond: nothing in its update allocates. The
// views rendered are left out: the engine's render queue allocates on its own
// (see CausticTest for the caustic's part).
TEST_F(MirelPondTest, ASteadyFrameUpdateAllocatesNothing)
{
    StartPond();
    for (const int skin : {16, 2, 15, 3, 13, 4, 17, 9})
        m_pPond->AddFishSkin(skin - 1, 1);
    for (int frame = 0; frame < 60; ++frame)
        Update(16);
    CPhaseAllocations phases;
    m_pPond->SetFramePhaseListener(&phases);
    for (int frame = 0; frame < 30; ++frame)
        Update(16);
    m_pPond->SetFramePhaseListener(nullptr);
    EXPECT_GE(phases.m_Phases.size(), 10u);
    for (const CPhaseAllocations::TPhase& phase : phases.m_Phases) {
        if (!phase.m_bRenderTarget) {
            EXPECT_EQ(phase.m_Allocations, 0u) << phase.m_pName;
        }
        RecordProperty(phase.m_pName, std::to_string(phase.m_Allocations));
    }
}

namespace
{
// Puts a body contact at the surface between the school's step and the fish
// waves, and reads the water under it on both sides of the waves.
class CSurfacingFish : public IFramePhaseListener
{
public:
    CSurfacingFish(CMirelPond& pond, const Ogre::Vector3& position) : m_Pond(pond), m_Position(position) {}
    void FrameBegins() override {}
    void RenderTargetBegins() override {}
    void PhaseEnded(const char* pName, bool) override
    {
        const std::string phase = pName;
        if (phase == "fish school") {
            for (TFishContact& contact : m_Pond.GetAquaSystem()->GetActiveFish())
                contact.m_Active = false;
            TFishContact& body = m_Pond.GetAquaSystem()->GetActiveFish().at(1);
            body.m_Active = m_bActive;
            body.m_Position = m_Position;
            m_Before = m_Pond.GetWater()->GetHeightAt(m_Position);
        } else if (phase == "fish waves") {
            m_Rise = m_Pond.GetWater()->GetHeightAt(m_Position) - m_Before;
        }
    }
    void FrameUpdated() override {}

    bool m_bActive = false;
    float m_Rise = 0.0f;

private:
    CMirelPond& m_Pond;
    Ogre::Vector3 m_Position;
    float m_Before = 0.0f;
};
} // namespace

// On the built pond with its water: a body at the surface bumps the water
// under it in every frame it is there (the dive's strengths 1 to 1.5 raise the
// cells round it by 4 to 6 x 0.004 x strength), and the floating plants on the
// water's grid rock a few degrees and drift a few units, never further.
TEST_F(MirelPondTest, SurfacingFishRingTheWaterAndThePlantsRideIt)
{
    StartPond();
    ASSERT_NE(m_pPond->GetWater(), nullptr);
    Update(16);
    const auto [first, last] = m_pPond->GetWater()->GetExtents(false);
    CSurfacingFish fish(*m_pPond, (first + last) * 0.5f);
    m_pPond->SetFramePhaseListener(&fish);
    for (const bool bActive : {true, true, true, false}) {
        fish.m_bActive = bActive;
        Update(16);
        if (bActive) {
            EXPECT_GE(fish.m_Rise, 4 * 0.004f * 1.0f - 1e-4f);
            EXPECT_LE(fish.m_Rise, 6 * 0.004f * 1.5f + 1e-4f);
        } else {
            EXPECT_EQ(fish.m_Rise, 0.0f);
        }
    }
    m_pPond->SetFramePhaseListener(nullptr);

    int rocking = 0;
    float mostTilt = 0.0f, mostDrift = 0.0f;
    for (int frame = 0; frame < 150; ++frame) {
        Update(16);
        for (const TFloatingPlant& plant : m_pPond->GetFloatingPlants()) {
            const Ogre::SceneNode* pNode = plant.m_pNode;
            ASSERT_FALSE(pNode->getOrientation().isNaN() || pNode->getPosition().isNaN()) << pNode->getName();
            const Ogre::Quaternion tilt = pNode->getInitialOrientation().Inverse() * pNode->getOrientation();
            Ogre::Radian angle;
            Ogre::Vector3 axis;
            tilt.ToAngleAxis(angle, axis);
            mostTilt = std::max(mostTilt, std::fabs(angle.valueDegrees()));
            mostDrift = std::max(mostDrift, pNode->getPosition().distance(pNode->getInitialPosition()));
            rocking += angle.valueDegrees() > 0.05f;
        }
    }
    EXPECT_GT(rocking, 0);
    EXPECT_GT(mostTilt, 0.5f);
    EXPECT_LT(mostTilt, 20.0f);
    EXPECT_LT(mostDrift, 30.0f);
    RecordProperty("MostTiltDegrees", std::to_string(mostTilt));
    RecordProperty("MostDriftUnits", std::to_string(mostDrift));
}

namespace
{
// The pond with its sounds on the loopback device: a sound moves on only as
// far as the test renders, so one that was started stays playing until then.
class PondSoundCallsTest : public MirelPondTest
{
protected:
    void SetUp() override
    {
        MirelPondTest::SetUp();
        UseAudioLoopbackForTests(true);
        m_Options = {{"EnableSounds", "True"}, {"SoundsVolume", "100"}};
    }

    void TearDown() override
    {
        MirelPondTest::TearDown();
        UseAudioLoopbackForTests(false);
    }

    static int CountPlaying(const std::vector<CBASSSound*>& sounds)
    {
        return static_cast<int>(std::count_if(sounds.begin(), sounds.end(), [](CBASSSound* pSound) { return pSound->IsPlaying(); }));
    }
};
} // namespace

// A body at the surface plays a splash in every frame it is there, the three
// in turn before any comes again; with splashes off the water still rings
// and nothing plays.
TEST_F(PondSoundCallsTest, SurfacingFishSplashOnceAFrameUnlessSplashesAreOff)
{
    StartPond();
    ASSERT_TRUE(m_pPond->HasSoundManager());
    const std::vector<CBASSSound*>& splashes = m_pPond->GetSplashSounds();
    ASSERT_EQ(splashes.size(), 3u);
    Update(16);
    const auto [first, last] = m_pPond->GetWater()->GetExtents(false);
    CSurfacingFish fish(*m_pPond, (first + last) * 0.5f);
    fish.m_bActive = true;
    m_pPond->SetFramePhaseListener(&fish);
    for (int frame = 1; frame <= 3; ++frame) {
        Update(16);
        EXPECT_EQ(CountPlaying(splashes), frame);
    }
    EXPECT_EQ(m_pPond->GetSplashSoundPicker().m_UseCounts, (std::vector<int>{1, 1, 1}));

    m_pPond->EnableSplashSounds(false);
    EXPECT_EQ(CountPlaying(splashes), 0);
    for (int frame = 1; frame <= 3; ++frame) {
        Update(16);
        EXPECT_GT(fish.m_Rise, 0.0f);
        EXPECT_EQ(CountPlaying(splashes), 0);
    }
    EXPECT_EQ(m_pPond->GetSplashSoundPicker().m_UseCounts, (std::vector<int>{1, 1, 1}));
    m_pPond->SetFramePhaseListener(nullptr);
}

// The frame prepared behind the splash screen only draws: the shell applies
// its sound switches after it, so a splash set off there would be heard in a
// wallpaper whose sounds are off. A fish at the surface splashes from the
// first frame shown on.
TEST_F(PondSoundCallsTest, ThePreparedFirstFrameSetsOffNoSound)
{
    StartPond();
    ASSERT_TRUE(m_pPond->HasSoundManager());
    const auto [first, last] = m_pPond->GetWater()->GetExtents(false);
    CSurfacingFish fish(*m_pPond, (first + last) * 0.5f);
    fish.m_bActive = true;
    m_pPond->SetFramePhaseListener(&fish);
    ASSERT_TRUE(m_pPond->PrepareFirstFrame());
    EXPECT_EQ(CountPlaying(m_pPond->GetSplashSounds()) + CountPlaying(m_pPond->GetWaterDropSounds()) +
                  CountPlaying(m_pPond->GetWingSounds()),
        0);
    Update(16);
    EXPECT_EQ(CountPlaying(m_pPond->GetSplashSounds()), 1);
    m_pPond->SetFramePhaseListener(nullptr);
}

// The water's last whole-surface emitter plays the drops. Firing every 0.1 s
// with 20 ms of sound a frame, a drop (0.3 s) stops after 15 frames: one that
// was started again while it played would sound longer. Off, none plays.
TEST_F(PondSoundCallsTest, TheWatersDropsPlayInTurnAndNeverStartAgainWhilePlaying)
{
    StartPond({{"values.txt", "Water.Waves.Number 2\nWater.Waves.Wave02.MinTime 0.1\nWater.Waves.Wave02.MaxTime 0.1\n"}});
    ASSERT_TRUE(m_pPond->HasSoundManager());
    const std::vector<CBASSSound*>& drops = m_pPond->GetWaterDropSounds();
    ASSERT_EQ(drops.size(), 3u);
    std::map<CBASSSound*, int> started;
    std::vector<int> lengths;
    int mostAtOnce = 0;
    for (int frame = 0; frame < 60; ++frame) {
        Update(100);
        RenderLoopback(882);
        for (CBASSSound* pDrop : drops) {
            const bool bPlaying = pDrop->IsPlaying();
            const auto found = started.find(pDrop);
            if (bPlaying && found == started.end())
                started[pDrop] = frame;
            else if (!bPlaying && found != started.end()) {
                lengths.push_back(frame - found->second);
                started.erase(found);
            }
        }
        mostAtOnce = std::max(mostAtOnce, CountPlaying(drops));
    }
    EXPECT_EQ(mostAtOnce, 3);
    EXPECT_GE(lengths.size(), 6u);
    for (const int length : lengths)
        EXPECT_LE(length, 15);

    m_pPond->EnableWaterDropSounds(false);
    EXPECT_EQ(CountPlaying(drops), 0);
    for (int frame = 0; frame < 20; ++frame) {
        Update(100);
        RenderLoopback(882);
        EXPECT_EQ(CountPlaying(drops), 0);
    }
}

// The caustic is made before the scene, the fish take it, its keys reach it
// while the scene lives and nothing once the scene has gone.
TEST_F(MirelPondTest, CausticKeysReachTheCausticWhileTheSceneLives)
{
    StartPond();
    CCaustic* pCaustic = m_pPond->GetCaustic();
    ASSERT_NE(pCaustic, nullptr);
    ASSERT_TRUE(pCaustic->IsCreated());
    std::vector<Ogre::Entity*> fish;
    m_pPond->FindEntities("Fish0[1-8]_(body|eye)01", fish);
    ASSERT_EQ(fish.size(), 16u);
    for (Ogre::Entity* pFish : fish)
        for (size_t i = 0; i < pFish->getNumSubEntities(); ++i) {
            const Ogre::MaterialPtr& pMaterial = pFish->getSubEntity(i)->getMaterial();
            EXPECT_NE(std::find(pCaustic->GetMaterials().begin(), pCaustic->GetMaterials().end(), pMaterial),
                pCaustic->GetMaterials().end())
                << pFish->getName();
            Ogre::Pass* pPass = pMaterial->getTechnique(0)->getPass(0);
            EXPECT_EQ(pPass->getTextureUnitState("Caustic")->_getTexturePtr(), pCaustic->GetCausticTexture());
            // The caustic's fade, from the values.
            const Ogre::GpuProgramParametersSharedPtr pVertex = pPass->getVertexProgramParameters();
            const float* pFade = pVertex->getFloatPointer(pVertex->getConstantDefinition("causticAttenParameters").physicalIndex);
            EXPECT_EQ(pFade[0], Value("Fog.Caustic.Start")) << pFish->getName();
            EXPECT_EQ(pFade[1], Value("Fog.Caustic.End")) << pFish->getName();
        }

    TuningControl& tuning = m_pPond->GetTuningControl();
    for (const auto& [bright, base] : {std::pair{0.0f, 0.5f}, {-1.0f, 0.5f}, {0.5f, 0.25f}}) {
        tuning.GetParameter("Caustic.Bright").Set(bright);
        tuning.NotifyChanged("Caustic.Bright");
        EXPECT_EQ(pCaustic->GetBaseColour(), Ogre::ColourValue(base, base, base, 1)) << bright;
    }

    // Every key of the caustic is bound to it alone, and unbound when it goes.
    const char* const keys[] = {"Caustic.BrightStart", "Caustic.BrightStep", "Caustic.ProjectionWidth",
        "Caustic.ProjectionHeight", "Caustic.NormalScale", "Fog.Caustic.Start", "Fog.Caustic.End", "Caustic.Bright",
        "Caustic.Refraction", "Caustic.BottomHeight", "Caustic.MipMapLodBias"};
    for (const char* pKey : keys)
        EXPECT_EQ(tuning.CountHandlers(pKey), 1u) << pKey;
    m_pPond->DestroySceneAgain();
    EXPECT_EQ(m_pPond->GetCaustic(), nullptr);
    for (const char* pKey : keys) {
        EXPECT_EQ(tuning.CountHandlers(pKey), 0u) << pKey;
        tuning.NotifyChanged(pKey);
    }
}

TEST_F(MirelPondTest, ACausticTextureOfNoWidthMakesNoCausticsAndThePondRuns)
{
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond({{"values.txt", "Caustic.TextureWidth 0 1 <0, 2048> (int)\n"}});
    ASSERT_NE(m_pPond->GetCaustic(), nullptr);
    EXPECT_FALSE(m_pPond->GetCaustic()->IsCreated());
    EXPECT_TRUE(m_pLog->Contains("Cannot create caustic texture."));
    EXPECT_TRUE(m_pPond->GetCaustic()->GetMaterials().empty());
    // The bed and the stones keep their own materials, without the caustic's look-up.
    size_t underwater = 0;
    for (const auto* pList : {&m_pPond->GetUnderwater01Entities(), &m_pPond->GetUnderwater02Entities()})
        for (const Ogre::Entity* pEntity : *pList)
            for (const Ogre::SubEntity* pSubEntity : pEntity->getSubEntities()) {
                ++underwater;
                EXPECT_EQ(pSubEntity->getMaterialName().find("_caustic"), std::string::npos) << pEntity->getName();
                EXPECT_EQ(pSubEntity->getMaterial()->getTechnique(0)->getPass(0)->getTextureUnitState("Caustic"), nullptr)
                    << pEntity->getName();
            }
    EXPECT_GT(underwater, 0u);
    for (int i = 0; i < 3; ++i)
        Update(20);
    EXPECT_TRUE(m_pPond->RenderFrame(true));
}

// The sun camera looks at the centre of the water of the camera in use; the
// projection size takes effect in the next frame, the target height never
// after the first.
TEST_F(MirelPondTest, TheCausticFollowsTheWaterInUseAndItsWindowFromTheNextFrame)
{
    StartPond();
    Update(16);
    CCaustic* pCaustic = m_pPond->GetCaustic();
    ASSERT_NE(m_pPond->GetWater(), nullptr);
    const Ogre::Vector3 sun = Ogre::Vector3(0.25f, -0.25f, -1.0f).normalisedCopy();
    const auto target = [&] {
        const Ogre::Vector3 eye = pCaustic->GetCamera()->getDerivedPosition();
        return eye + 2000.0f * sun;
    };
    const Ogre::Vector3& centre = m_pPond->GetWater()->GetCenter();
    EXPECT_NEAR(target().x, centre.x, 0.05f);
    EXPECT_NEAR(target().y, centre.y, 0.05f);
    EXPECT_NEAR(target().z, Value("Caustic.CameraTargetZ"), 0.05f);
    const Ogre::Matrix4 first = pCaustic->GetProjection();

    TuningControl& tuning = m_pPond->GetTuningControl();
    const float width = Value("Caustic.ProjectionWidth");
    tuning.GetParameter("Caustic.ProjectionWidth").Set(width / 2);
    tuning.NotifyChanged("Caustic.ProjectionWidth");
    tuning.GetParameter("Caustic.CameraTargetZ").Set(Value("Caustic.CameraTargetZ") + 100);
    EXPECT_EQ(pCaustic->GetProjection(), first) << "not before the next frame";
    Update(16);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pCaustic->GetProjection()[0][c], 2 * first[0][c], 1e-6f) << c;
    EXPECT_NEAR(target().z, Value("Caustic.CameraTargetZ") - 100, 0.05f);
}
