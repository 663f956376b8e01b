// The eight fish of the built content under the real render system: each rig
// builds, waits hidden and far away, swims straight and turning as its path
// asks, wears its skin in all three materials and takes the shared look into
// its shader constants. Pictures of the fish swimming are kept in
// <build>/tests/pond-output/FishRigsOnScreenTest.
#include "pond/FishBody.h"
#include "pond/FishContact.h"
#include "pond/FishSettings.h"
#include "pond/FishSkins.h"
#include "pond/FishSpeedProfile.h"
#include "pond/FishTrajectory.h"

#include "ContentEngine.h"
#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/SceneLoader/Skeleton.h"
#include "Engine/TuningControl/TuningControl.h"
#include "ScriptedFrameClock.h"
#include "platform/crand.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <set>

namespace
{
// Size of each rendered picture in pixels; Render and SavePng both take it, so the two must agree.
constexpr unsigned kWidth = 640;
constexpr unsigned kHeight = 360;
// The shell's skin set.
constexpr int kFishSkins[] = {16, 2, 15, 3, 13, 4, 17, 9};
// The view below the water shows the fish.
constexpr Ogre::uint32 kFishMask = 0x100;

// Shared by every test in the suite: created in SetUpTestSuite and deleted in TearDownTestSuite,
// so each test's scene manager and resources come and go on the same engine.
CContentEngine* s_pEngine = nullptr;
CSkeletonRegistry* s_pSkeletons = nullptr;

std::string OutputFolder()
{
    // MIREL_TEST_OUTPUT_DIR comes from the build. create_directories leaves an existing folder as
    // it is and throws if the folder cannot be made.
    const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/FishRigsOnScreenTest";
    std::filesystem::create_directories(folder);
    return folder;
}

// One fish swimming a path the test lays: its planner, speed and body.
struct CTestFish
{
    // Members are built in declaration order, so m_Goals already holds its one goal when
    // m_Trajectory takes it, and m_Trajectory exists when m_Speed takes its address. The body is
    // made last, in the constructor body, once goals, speed and contacts are set. Moving m_Goals
    // below m_Trajectory would pass it an unconstructed vector.
    CTestFish(Ogre::SceneManager* pScene, CAquaVolume* pVolume, int number, float speed)
        : m_Trajectory(pVolume, m_Goals, Ogre::Vector3(60.0f, 20.4f, 40.4f), number, 0.2f, 5000.0f)
    {
        m_Goals[0].m_Kind = FISH_GOAL_BOTTOM;
        TFishSpeedParameters parameters;
        // Minimum, maximum and unvisible speed all get the same value, so the profile holds a
        // single speed.
        parameters.m_MinSpeed = parameters.m_MaxSpeed = parameters.m_UnvisibleSpeed = speed;
        m_Speed.SetParameters(parameters);
        // Each of the three contacts gets its own index as kind.
        for (int i = 0; i < 3; ++i)
            m_Contacts[i].m_Kind = i;
        m_pBody = std::make_unique<CFishBody>(pScene, number, m_Trajectory, m_Speed, m_Contacts);
    }

    // points must not be empty, since front() is read unchecked. After Reset, the first point
    // starts the path and the rest follow in order.
    void SetPath(const std::vector<Ogre::Vector3>& points)
    {
        m_Trajectory.Reset();
        m_Trajectory.GetPath().Start(points.front());
        for (size_t i = 1; i < points.size(); ++i)
            m_Trajectory.GetPath().AddPoint(points[i]);
    }

    CFishObjectControl& Control() { return m_pBody->GetObjectControl(); }
    // Bone positions are in the body node's space.
    Ogre::Vector3 WorldOf(const Ogre::Bone* pBone)
    {
        // Multiplying by the node's full transform takes the skeleton-space position into world
        // space.
        return Control().GetBodyEntity()->getParentSceneNode()->_getFullTransform() * pBone->_getDerivedPosition();
    }

    std::vector<TFishGoal> m_Goals = std::vector<TFishGoal>(1);
    CFishTrajectory m_Trajectory;
    CFishSpeedProfile m_Speed{&m_Trajectory, 30.0f};
    TFishContact m_Contacts[3];
    std::unique_ptr<CFishBody> m_pBody;
};

// A path along +y through x at height z, swaying sideways by sway.
std::vector<Ogre::Vector3> PathAlongY(float x, float z, float sway = 0.0f)
{
    std::vector<Ogre::Vector3> points;
    // Thirteen points at y = -600, -500, ..., 600, with x shifted by sway x sin(0.9 i). With sway
    // 40, point 1 sits about 31.3 off x; with sway 0 the path is a straight line along +y.
    for (int i = 0; i <= 12; ++i)
        points.emplace_back(x + sway * std::sin(0.9f * static_cast<float>(i)), -600.0f + 100.0f * static_cast<float>(i), z);
    return points;
}

// A circle of the radius turning left from heading +y at (0, -200, z).
std::vector<Ogre::Vector3> LeftTurn(float radius, float z)
{
    // Three points heading +y end at (0, -200), then the arc circles the centre (-radius, -200)
    // counterclockwise seen from +z, which bends left. Angles run from 0.25 to 3.0 rad; for
    // example, radius 200 and i = 1 give about (-6.2, -150.5).
    std::vector<Ogre::Vector3> points = {Ogre::Vector3(0.0f, -400.0f, z), Ogre::Vector3(0.0f, -300.0f, z),
        Ogre::Vector3(0.0f, -200.0f, z)};
    for (int i = 1; i <= 12; ++i) {
        const float a = 0.25f * static_cast<float>(i);
        points.emplace_back(radius * (std::cos(a) - 1.0f), -200.0f + radius * std::sin(a), z);
    }
    return points;
}

const float* ConstantValues(const Ogre::GpuProgramParametersSharedPtr& pParameters, const char* pName)
{
    const Ogre::GpuConstantDefinition* pDefinition = pParameters->_findNamedConstantDefinition(pName, false);
    // Returns a pointer into the parameters' float constants at the definition's physical index.
    // It returns nullptr when the program declares no constant of that name, since the lookup is
    // asked not to throw.
    return pDefinition ? pParameters->getFloatPointer(pDefinition->physicalIndex) : nullptr;
}

class FishRigsOnScreenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pEngine = new CContentEngine();
        s_pSkeletons = new CSkeletonRegistry();
    }
    static void TearDownTestSuite()
    {
        delete s_pSkeletons;
        s_pSkeletons = nullptr;
        delete s_pEngine;
        s_pEngine = nullptr;
    }

    // Each test gets a fresh scene manager loaded from the units scene and the tuning file, one
    // light, the water volume and all eight skins.
    void SetUp() override
    {
        CSRand(1);
        m_pScene = s_pEngine->GetRoot().createSceneManager();
        s_pEngine->ClearLog();
        CSceneLoader loader;
        loader.Load("Mirel_units.SSS", m_pScene);
        ASSERT_TRUE(m_Tuning.LoadFromFile("values.txt", 2));
        m_pScene->setAmbientLight(Ogre::ColourValue::White);
        // Reuses a light called Omni01 if the loaded scene has one, and gives it a node only when
        // it has none.
        Ogre::Light* pLight = m_pScene->hasLight("Omni01") ? m_pScene->getLight("Omni01") : m_pScene->createLight("Omni01");
        if (!pLight->getParentSceneNode())
            m_pScene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0.0f, -200.0f, 600.0f))->attachObject(pLight);
        // Range 5000 with constant 1 and no linear or quadratic term, so the light has full
        // strength anywhere within range.
        pLight->setAttenuation(5000.0f, 1.0f, 0.0f, 0.0f);
        TAquaBox box;
        box.m_Minimum = Ogre::Vector3(-2000.0f, -2000.0f, -600.0f);
        box.m_Maximum = Ogre::Vector3(2000.0f, 2000.0f, 20.0f);
        m_Volume.Init(box, Ogre::Vector3(100.0f));
        // kFishSkins counts from 1, and AddFishSkinFromMaterials is given each number one lower.
        for (const int skin : kFishSkins)
            AddFishSkinFromMaterials(m_Skins, skin - 1, 1);
    }

    // Fish are destroyed before the scene manager that owns their nodes and entities. Clearing
    // meshes, skeletons and the registry makes the next test's rigs load afresh.
    void TearDown() override
    {
        m_Fish.clear();
        s_pEngine->GetRoot().destroySceneManager(m_pScene);
        Ogre::MeshManager::getSingleton().removeAll();
        Ogre::SkeletonManager::getSingleton().removeAll();
        s_pSkeletons->Clear();
    }

    // The returned reference stays valid as m_Fish grows, since the vector moves only the
    // unique_ptrs.
    CTestFish& AddFish(int number, float speed = 250.0f)
    {
        m_Fish.push_back(std::make_unique<CTestFish>(m_pScene, &m_Volume, number, speed));
        CFishBody& body = *m_Fish.back()->m_pBody;
        body.SetSkinTable(&m_Skins);
        body.ApplyParameters(ReadFishAnimationParameters(m_Tuning), ReadFishMaterialParameters(m_Tuning));
        return *m_Fish.back();
    }

    // The fish at distance d, shown; the clock one frame on.
    void Swim(CTestFish& fish, float d)
    {
        // d is the distance along the path; the body is shown only after the update has moved it.
        fish.Control().Update(d);
        fish.m_pBody->SetVisible(true);
    }

    Ogre::Camera* CameraAbove(const Ogre::Vector3& target, float height)
    {
        // The counter keeps camera names unique, as a scene manager does not accept two cameras
        // with one name. The node stands height above target along +z, so the unturned camera
        // looks straight down at it.
        Ogre::Camera* pCamera = m_pScene->createCamera("Above" + std::to_string(m_Cameras++));
        // Unturned, a camera looks down -z with +y at the picture's top.
        Ogre::SceneNode* pNode = m_pScene->getRootSceneNode()->createChildSceneNode(target + Ogre::Vector3(0.0f, 0.0f, height));
        pNode->attachObject(pCamera);
        pCamera->setFOVy(Ogre::Degree(45.0f));
        pCamera->setNearClipDistance(1.0f);
        pCamera->setFarClipDistance(5000.0f);
        return pCamera;
    }

    // Pixels unlike the background.
    static int FishPixels(const std::vector<unsigned char>& rgb)
    {
        int count = 0;
        // Sums the absolute per-channel differences from one fixed colour and counts the pixel
        // when that sum passes 30; for example, (30, 40, 40) sums to 54 and counts. The bytes
        // promote to int, so a subtraction can go negative before abs.
        for (size_t i = 0; i < rgb.size(); i += 3)
            count += std::abs(rgb[i] - 13) + std::abs(rgb[i + 1] - 23) + std::abs(rgb[i + 2] - 20) > 30;
        return count;
    }

    CScriptedFrameClock m_Clock;
    Ogre::SceneManager* m_pScene = nullptr;
    TuningControl m_Tuning;
    CAquaVolume m_Volume;
    CFishSkins m_Skins;
    std::vector<std::unique_ptr<CTestFish>> m_Fish;
    int m_Cameras = 0;
};
} // namespace

// Fish 1 to 8 must build from the loaded content, start hidden at FLT_MAX on every axis, have nine
// body bones and log no error. Fish 9 has no rig, and the Ogre exception must name its missing
// anchor node.
TEST_F(FishRigsOnScreenTest, AllEightBuildHiddenFarAwayAndAMissingRigIsNamed)
{
    for (int n = 1; n <= 8; ++n) {
        ASSERT_NO_THROW(AddFish(n)) << n;
        CFishObjectControl& control = m_Fish.back()->Control();
        EXPECT_EQ(control.GetTopNode()->getPosition(), Ogre::Vector3(FLT_MAX, FLT_MAX, FLT_MAX)) << n;
        EXPECT_FALSE(control.GetBodyEntity()->getVisible()) << n;
        EXPECT_EQ(control.GetBodyBones().size(), 9u);
        // The top node holds only this fish.
        EXPECT_NE(control.GetTopNode(), m_pScene->getRootSceneNode());
    }
    for (const std::string& line : s_pEngine->GetLog())
        EXPECT_EQ(line.find("Error in Fish"), std::string::npos) << line;
    EXPECT_EQ(m_Skins.GetSkins().size(), 8u) << "eight distinct skins";
    // Only an Ogre::Exception is caught; any other exception escapes and the framework fails the
    // test.
    try {
        AddFish(9);
        FAIL() << "a ninth fish built";
    } catch (const Ogre::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Fish09_Dummy01"), std::string::npos) << e.what();
    }
}

TEST_F(FishRigsOnScreenTest, StraightAlongYTheTopNodeIsAtTheHeadUnturned)
{
    CTestFish& fish = AddFish(3);
    fish.SetPath(PathAlongY(0.0f, -150.0f));
    // Twenty frames step d from 300 to 376. Along a straight +y path, the top node must sit on the
    // path's pose at d with no rotation.
    for (int frame = 0; frame < 20; ++frame) {
        m_Clock.Advance(16);
        const float d = 300.0f + 4.0f * static_cast<float>(frame);
        Swim(fish, d);
        const Ogre::Vector3 head = fish.m_Trajectory.GetPath().GetPose(d).m_Position;
        EXPECT_LT(fish.Control().GetTopNode()->getPosition().distance(head), 1e-3f);
        EXPECT_TRUE(fish.Control().GetTopNode()->getOrientation().equals(Ogre::Quaternion::IDENTITY, Ogre::Radian(1e-3f)))
            << fish.Control().GetTopNode()->getOrientation();
    }
}

TEST_F(FishRigsOnScreenTest, SkinsAndLookReachTheThreeMaterials)
{
    CTestFish& fish = AddFish(5);
    // PrepareSwim gives the fish its skin. key is the main texture and m_Second is the texture for
    // the second material, and the two must differ.
    fish.m_pBody->PrepareSwim();
    ASSERT_TRUE(fish.m_pBody->HasSkin());
    const std::string& key = fish.Control().GetSkin();
    const std::string& second = m_Skins.GetSkins().at(key).m_Second;
    EXPECT_NE(key, second);
    const auto diffuse = [](const Ogre::MaterialPtr& pMaterial) {
        return pMaterial->getTechnique(0)->getPass(0)->getTextureUnitState("Diffuse")->getTextureName();
    };
    EXPECT_EQ(diffuse(fish.Control().GetMainMaterial()), key);
    EXPECT_EQ(diffuse(fish.Control().GetSecondMaterial()), second);
    EXPECT_EQ(diffuse(fish.Control().GetEyeMaterial()), key);

    // Every pass of both body materials culls anticlockwise, and only the main material forces
    // transparent sorting.
    for (const Ogre::MaterialPtr& pMaterial : {fish.Control().GetMainMaterial(), fish.Control().GetSecondMaterial()})
        for (const Ogre::Pass* pPass : pMaterial->getTechnique(0)->getPasses())
            EXPECT_EQ(pPass->getCullingMode(), Ogre::CULL_ANTICLOCKWISE) << pMaterial->getName();
    EXPECT_TRUE(fish.Control().GetMainMaterial()->getTechnique(0)->getPass(0)->getTransparentSortingForced());
    EXPECT_FALSE(fish.Control().GetSecondMaterial()->getTechnique(0)->getPass(0)->getTransparentSortingForced());

    // Each constant gets distinct values, so a value put in the wrong slot or material fails its
    // check.
    TFishMaterialParameters look;
    look.m_SpecularColour = Ogre::ColourValue(0.1f, 0.2f, 0.3f, 1.0f);
    look.m_DiffuseColour = Ogre::ColourValue(0.4f, 0.5f, 0.6f, 1.0f);
    look.m_AmbientColour = Ogre::ColourValue(0.7f, 0.8f, 0.9f, 1.0f);
    look.m_Levels = Ogre::Vector4(0.25f, 0.75f, 0.0f, 0.0f);
    look.m_FogParameters = Ogre::Vector4(0.0f, 310.0f, 1120.0f, 0.0f);
    look.m_SpecularPower = 33.0f;
    look.m_CausticFactor = 0.9f;
    look.m_FresnelPower = 4.5f;
    fish.m_pBody->ApplyParameters(ReadFishAnimationParameters(m_Tuning), look);
    fish.Control().SetDepthBias(0.00025f);
    for (const Ogre::MaterialPtr& pMaterial :
        {fish.Control().GetMainMaterial(), fish.Control().GetSecondMaterial(), fish.Control().GetEyeMaterial()}) {
        const Ogre::Pass* pPass = pMaterial->getTechnique(0)->getPass(0);
        ASSERT_TRUE(pPass->hasVertexProgram() && pPass->hasFragmentProgram()) << pMaterial->getName();
        const Ogre::GpuProgramParametersSharedPtr& pFragment = pPass->getFragmentProgramParameters();
        const Ogre::GpuProgramParametersSharedPtr& pVertex = pPass->getVertexProgramParameters();
        // Binds each expected constant to the fragment or vertex parameters that must hold it; all
        // three materials must declare all eight.
        const struct
        {
            const Ogre::GpuProgramParametersSharedPtr& m_pParameters;
            const char* m_pName;
            std::vector<float> m_Values;
        } constants[] = {
            {pFragment, "specularPower", {33.0f}},
            {pFragment, "causticFactor", {0.9f}},
            {pFragment, "fresnelPower", {4.5f}},
            {pFragment, "specularColor", {0.1f, 0.2f, 0.3f, 1.0f}},
            {pFragment, "diffuseColor", {0.4f, 0.5f, 0.6f, 1.0f}},
            {pFragment, "ambientColor", {0.7f, 0.8f, 0.9f, 1.0f}},
            {pFragment, "levels", {0.25f, 0.75f, 0.0f, 0.0f}},
            {pVertex, "fogParameters", {0.0f, 310.0f, 1120.0f, 0.0f}},
        };
        for (const auto& c : constants) {
            const float* pValues = ConstantValues(c.m_pParameters, c.m_pName);
            ASSERT_NE(pValues, nullptr) << pMaterial->getName() << " " << c.m_pName;
            for (size_t i = 0; i < c.m_Values.size(); ++i)
                EXPECT_FLOAT_EQ(pValues[i], c.m_Values[i]) << pMaterial->getName() << " " << c.m_pName << "[" << i << "]";
        }
        // depthBias is checked only where the vertex program declares it.
        if (const float* pBias = ConstantValues(pVertex, "depthBias")) {
            EXPECT_FLOAT_EQ(pBias[0], 0.00025f) << pMaterial->getName();
        }
        EXPECT_EQ(pPass->getAmbient(), look.m_AmbientColour);
    }
}

// Swaps the fragment program on the shared Mirelfish template and builds a fish. The missing
// fragment constant must simply be absent, while the vertex fog still takes Fog.Fish.End from
// tuning.
TEST_F(FishRigsOnScreenTest, ProgramsWithoutSomeConstantsStillTakeTheRest)
{
    // The body template's fragment program swapped for one that declares
    // none of the fish's constants.
    const Ogre::MaterialPtr pTemplate = Ogre::MaterialManager::getSingleton().getByName("Mirelfish", Ogre::RGN_AUTODETECT);
    const Ogre::MaterialPtr pPlain = Ogre::MaterialManager::getSingleton().getByName("BaseWhite", Ogre::RGN_AUTODETECT);
    ASSERT_TRUE(pTemplate && pPlain);
    Ogre::Pass* pPass = pTemplate->getTechnique(0)->getPass(0);
    const std::string fragment = pPass->getFragmentProgramName();
    pPass->setFragmentProgram(pPlain->getTechnique(0)->getPass(0)->getFragmentProgramName());
    // An Ogre exception is turned into a failure inside the try, so in that case the template's
    // program is still put back below.
    try {
        CTestFish& fish = AddFish(2);
        EXPECT_EQ(ConstantValues(fish.Control().GetMainMaterial()->getTechnique(0)->getPass(0)->getFragmentProgramParameters(),
                      "specularPower"),
            nullptr);
        const float* pFog = ConstantValues(
            fish.Control().GetMainMaterial()->getTechnique(0)->getPass(0)->getVertexProgramParameters(), "fogParameters");
        ASSERT_NE(pFog, nullptr);
        EXPECT_FLOAT_EQ(pFog[2], m_Tuning.GetParameter("Fog.Fish.End").Get());
    } catch (const Ogre::Exception& e) {
        ADD_FAILURE() << e.what();
    }
    // Restores the shared template's fragment program for the tests that follow.
    pPass->setFragmentProgram(fragment);
}

TEST_F(FishRigsOnScreenTest, TailFollowsTurnsAndSwingsInTime)
{
    // A left turn at full speed: the tail inside, the bends adding up to the
    // heading change over the body.
    CTestFish& turning = AddFish(1, 250.0f);
    // The straight lead-in is 200 long, so d = 200 + 1.2 x radius puts the head about 1.2 rad into
    // the turn; for radius 200, d = 440.
    const float radius = 200.0f;
    turning.SetPath(LeftTurn(radius, -150.0f));
    const float d = 200.0f + radius * 1.2f;
    m_Clock.Advance(16);
    Swim(turning, d);
    const TFishPose head = turning.m_Trajectory.GetPath().GetPose(d);
    // UNIT_Z x direction is the fish's left: for a +y heading it gives -x. The tail bone must lie
    // more than 1 unit to that side of the head.
    const Ogre::Vector3 left = Ogre::Vector3::UNIT_Z.crossProduct(head.m_Direction);
    const Ogre::Vector3 tail = turning.WorldOf(turning.Control().GetBodyBones().back()) - head.m_Position;
    EXPECT_GT(tail.dotProduct(left), 1.0f) << tail;
    float bends = 0.0f;
    float body = 0.0f;
    // Sums the segment bends; body keeps half of the last segment's m_Distance.
    for (const CFishBodyModifier::TBodySegment& segment : turning.Control().GetBodyModifier().GetSegments()) {
        bends += segment.m_Angle;
        body = segment.m_Distance / 2.0f;
    }
    // Without the wave: the bends alone.
    TFishAnimationParameters calm = ReadFishAnimationParameters(m_Tuning);
    // A zero base amplitude removes the wave, leaving only the bends that follow the path's
    // curvature.
    calm.m_BodyBaseAmplitude = 0.0f;
    turning.Control().SetAnimationParameters(calm);
    m_Clock.Advance(16);
    Swim(turning, d);
    bends = 0.0f;
    for (const CFishBodyModifier::TBodySegment& segment : turning.Control().GetBodyModifier().GetSegments())
        bends += segment.m_Angle;
    // On a circle the heading turns by body / radius over a length of body. For example, body 40
    // at radius 200 gives 0.2 rad, allowed within 10%.
    EXPECT_NEAR(bends, body / radius, 0.1f * body / radius);
    std::printf("body %.1f, bends %.4f rad for a heading change of %.4f rad\n", body, bends, body / radius);

    // Straight on: the tail swings every 2 pi / (9 x phase speed).
    CTestFish& straight = AddFish(4, 250.0f);
    straight.SetPath(PathAlongY(0.0f, -150.0f));
    TFishAnimationParameters steady = ReadFishAnimationParameters(m_Tuning);
    // One rate whatever the speed, so the phase speed is the base speed.
    steady.m_SpeedFactors = {1.0f};
    steady.m_AccelFactors = {1.0f};
    straight.Control().SetAnimationParameters(steady);
    std::vector<float> upCrossings;
    float previous = 0.0f;
    const int stepMs = 4;
    // 1500 frames of 4 ms span 6 s while d moves 0.2 per frame. Each frame in which the tail
    // bone's world x goes from below 0 to 0 or above records its time.
    for (int frame = 0; frame < 1500; ++frame) {
        m_Clock.Advance(stepMs);
        Swim(straight, 300.0f + 0.2f * static_cast<float>(frame));
        const float side = straight.WorldOf(straight.Control().GetBodyBones().back()).x;
        if (frame > 0 && previous < 0.0f && side >= 0.0f)
            upCrossings.push_back(static_cast<float>(frame * stepMs) / 1000.0f);
        previous = side;
    }
    ASSERT_GE(upCrossings.size(), 3u);
    // Mean spacing of the crossings, since n crossings span n - 1 periods; crossings at 0.5, 1.2
    // and 1.9 s give 0.7 s.
    const float period = (upCrossings.back() - upCrossings.front()) / static_cast<float>(upCrossings.size() - 1);
    // With single speed and accel factors the phase speed is m_BodySpeedBase. For a base of 1, the
    // expected period is 2 pi / 9, about 0.698 s, allowed within 5%.
    const float expected = 2.0f * Ogre::Math::PI / (9.0f * steady.m_BodySpeedBase);
    EXPECT_NEAR(period, expected, 0.05f * expected);
    std::printf("tail swing period %.4f s, expected %.4f s\n", period, expected);
}

TEST_F(FishRigsOnScreenTest, PicturesOfTheFishSwimming)
{
    // Eight fish side by side, some swaying, each in its own skin.
    for (int n = 1; n <= 8; ++n) {
        CTestFish& fish = AddFish(n);
        // A fish left without a skin still shows the rig's own colouring.
        fish.m_pBody->PrepareSwim();
        EXPECT_TRUE(fish.m_pBody->HasSkin()) << n;
        // Fish n swims along x = -280 + 80 (n - 1), from -280 to 280 in steps of 80, and
        // even-numbered fish sway by 40.
        fish.SetPath(PathAlongY(-280.0f + 80.0f * static_cast<float>(n - 1), -150.0f, n % 2 == 0 ? 40.0f : 0.0f));
    }
    std::set<std::string> skins;
    // Offsets of 0, 10 and 20 from i % 3 keep neighbouring fish out of step along their paths.
    for (int frame = 0; frame < 30; ++frame) {
        m_Clock.Advance(33);
        for (size_t i = 0; i < m_Fish.size(); ++i)
            Swim(*m_Fish[i], 500.0f + 4.0f * static_cast<float>(frame) + 10.0f * static_cast<float>(i % 3));
    }
    for (const auto& pFish : m_Fish)
        skins.insert(pFish->Control().GetSkin());
    // Every fish must end up with a different skin.
    EXPECT_EQ(skins.size(), 8u);
    // centre is the mean head position, and the school camera stands 420 above it.
    Ogre::Vector3 centre = Ogre::Vector3::ZERO;
    for (const auto& pFish : m_Fish)
        centre += pFish->Control().GetHeadPosition() / static_cast<float>(m_Fish.size());
    Ogre::Camera* pSchool = CameraAbove(centre, 420.0f);
    const std::vector<unsigned char> school = s_pEngine->Render(pSchool, kWidth, kHeight, kFishMask);
    CContentEngine::SavePng(OutputFolder() + "/eight-fish.png", school, kWidth, kHeight);
    // Requires on average at least 300 differing pixels per fish across the picture.
    EXPECT_GT(FishPixels(school), 8 * 300);

    // One fish from close above: straight, then turning left.
    for (const auto& pFish : m_Fish)
        pFish->m_pBody->SetVisible(false);
    // The school is hidden, then destroyed, and a fresh fish 1 is built and followed alone.
    m_Fish.clear();
    CTestFish& fish = AddFish(1);
    fish.m_pBody->PrepareSwim();
    fish.SetPath(PathAlongY(0.0f, -150.0f));
    for (int frame = 0; frame < 10; ++frame) {
        m_Clock.Advance(33);
        Swim(fish, 560.0f + 4.0f * static_cast<float>(frame));
    }
    const Ogre::Vector3 head = fish.Control().GetHeadPosition();
    // The camera stands 160 up, centred 20 behind the head along -y.
    const std::vector<unsigned char> straight =
        s_pEngine->Render(CameraAbove(head + Ogre::Vector3(0.0f, -20.0f, 0.0f), 160.0f), kWidth, kHeight, kFishMask);
    CContentEngine::SavePng(OutputFolder() + "/one-fish-straight.png", straight, kWidth, kHeight);
    EXPECT_GT(FishPixels(straight), 1500);

    fish.SetPath(LeftTurn(120.0f, -150.0f));
    // d = 200 + 1.3 x 120 = 356 puts the head about 1.3 rad into the 120-radius turn, and the ten
    // frames add 2 each.
    const float d = 200.0f + 120.0f * 1.3f;
    for (int frame = 0; frame < 10; ++frame) {
        m_Clock.Advance(33);
        Swim(fish, d + 2.0f * static_cast<float>(frame));
    }
    const std::vector<unsigned char> turning = s_pEngine->Render(
        CameraAbove(fish.Control().GetHeadPosition(), 160.0f), kWidth, kHeight,
        kFishMask);
    CContentEngine::SavePng(OutputFolder() + "/one-fish-turning.png", turning, kWidth, kHeight);
    EXPECT_GT(FishPixels(turning), 1500);
    // Any warning the engine logged during the test fails it.
    for (const std::string& line : s_pEngine->GetWarnings())
        ADD_FAILURE() << line;
}
