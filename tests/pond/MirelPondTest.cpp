// The pond scene on the built content, on a small window and a scripted frame
// clock: what CreateScene leaves, the scene's own values, the bound keys and a
// long run of camera cuts. One engine per test process: each case starts the
// pond from a copy of the content with its own extra values.
#include "pond/MirelPond.h"

#include "Engine/FrameTimer.h"
#include "pond/AquaSystem.h"
#include "pond/Caustic.h"
#include "pond/MultiCameraClockWater.h"
#include "pond/MirelSceneManager.h"
#include "platform/crand.h"
#include "platform/winmsg.h"

#include "Engine/Scene/SceneBuilder.h"

#include "FileBytes.h"
#include "FishLogLines.h"
#include "RendererCopy.h"
#include "TestPond.h"
#include "TestEnvironment.h"
#include "ZipArchive.h"

#include <gtest/gtest.h>

#include <Ogre.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

TEST_F(MirelPondTest, LongRunCutsFairlyAndTheViewStaysNearItsCamera)
{
    // No caustic: sixty thousand frames of it would only cost time here.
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
    // comes every 30.5 s: ten minutes, then on to a thousand cuts.
    int cuts = 1;
    float farthest = 0.0f;
    for (int frame = 1; cuts < 1000; ++frame) {
        Update(500);
        const int current = m_pPond->GetCurrentCameraIndex();
        if (current != shown) {
            ASSERT_NE(current, shown);
            ++cuts;
            ++uses[static_cast<size_t>(current)];
            shown = current;
        }
        if (frame == 2 * 600) {
            EXPECT_EQ(cuts, 20);
            const auto [least, most] = std::minmax_element(uses.begin(), uses.end());
            EXPECT_LE(*most - *least, 1);
        }
        const Ogre::Vector3 offset =
            m_pPond->GetMainCamera()->getDerivedPosition() - m_pPond->GetAuthoredPosition(current);
        for (int axis = 0; axis < 3; ++axis)
            farthest = std::max(farthest, std::fabs(offset[axis]) / strength[axis]);
    }
    // The noise swings within about its strength on each axis.
    EXPECT_LE(farthest, 1.1f);
    EXPECT_GT(farthest, 0.2f);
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
    m_pPond->DestroySceneAgain();
    EXPECT_EQ(m_pPond->GetAquaSystem(), nullptr);
    m_pPond->GetTuningControl().NotifyChanged("Fish.BiasPerLayer");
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

    m_pPond->DestroySceneAgain();
    EXPECT_EQ(m_pPond->GetCaustic(), nullptr);
    for (const char* pKey : {"Caustic.BrightStart", "Caustic.ProjectionWidth", "Caustic.NormalScale", "Fog.Caustic.End",
             "Caustic.Bright", "Caustic.MipMapLodBias"})
        tuning.NotifyChanged(pKey);
}

TEST_F(MirelPondTest, ACausticTextureOfNoWidthMakesNoCausticsAndThePondRuns)
{
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond({{"values.txt", "Caustic.TextureWidth 0 1 <0, 2048> (int)\n"}});
    ASSERT_NE(m_pPond->GetCaustic(), nullptr);
    EXPECT_FALSE(m_pPond->GetCaustic()->IsCreated());
    EXPECT_TRUE(m_pLog->Contains("Cannot create caustic texture."));
    EXPECT_TRUE(m_pPond->GetCaustic()->GetMaterials().empty());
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
