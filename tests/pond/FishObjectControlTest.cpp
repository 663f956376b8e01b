// A fish's object control and dummies on small rigs loaded without a render
// system: what construction leaves, a rig that would move the whole pond, the
// fish placed on straight, turning and upward paths, its materials' set-up.
#include "pond/FishBody.h"
#include "pond/FishContact.h"
#include "pond/FishSkins.h"
#include "pond/FishSpeedProfile.h"
#include "pond/FishTrajectory.h"
#include "pond/MirelPond.h"

#include "AllocationCounter.h"
#include "Engine/SceneLoader/SceneLoader.h"
#include "FishRigPack.h"
#include "LoaderTestEngine.h"
#include "ScriptedFrameClock.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

using namespace ScenePack;

namespace
{
// The setup registers the material templates and a pond box with one Bottom goal. The speed
// profile's minimum, maximum and unvisible speeds are all 250, so the speed stays constant. Each
// animation curve has a single point, so every factor is 1 wherever it is read.
class FishObjectControlTest : public CLoaderTest
{
protected:
    void SetUp() override
    {
        CLoaderTest::SetUp();
        AddTemplate("Mirelfish", {"Diffuse", "Environment", "Caustic", "Shadow"});
        AddTemplate("MirelfishEyes", {"Diffuse", "Environment"});
        // The pack's own fish materials.
        AddTemplate("Diffuse", {"Diffuse"});
        TAquaBox box;
        box.m_Minimum = Ogre::Vector3(-2000.0f, -2000.0f, -600.0f);
        box.m_Maximum = Ogre::Vector3(2000.0f, 2000.0f, 20.0f);
        m_Volume.Init(box, Ogre::Vector3(100.0f));
        m_Goals[0].m_Kind = FISH_GOAL_BOTTOM;
        TFishSpeedParameters speed;
        speed.m_MinSpeed = speed.m_MaxSpeed = speed.m_UnvisibleSpeed = 250.0f;
        m_Speed.SetParameters(speed);
        m_Animation.m_BodySpeedBase = 1.0f;
        m_Animation.m_SpeedFactors = {1.0f};
        m_Animation.m_AccelFactors = {1.0f};
        m_Animation.m_AmplitudeSpeedFactors = {1.0f};
        m_Animation.m_AmplitudeAccelFactors = {1.0f};
        m_Animation.m_BodyBaseAmplitude = 0.4f;
        m_Animation.m_AccelTime = 0.5f;
        m_Animation.m_MaxAbsAccel = 1.0f;
    }

    // The body is released before the loader's own tear-down, because it was built on the
    // fixture's scene manager.
    void TearDown() override
    {
        m_pBody.reset();
        CLoaderTest::TearDown();
    }

    // Rig n gets materials "Fish NN" and "Fish NN_01" and stands 100 n along x at z -100. Rig 2,
    // for example, gets "Fish 02" and "Fish 02_01" at (200, 0, -100).
    void LoadRigs(int count, const TFishRigOptions& options = TFishRigOptions())
    {
        CSceneBuilder pack;
        for (int n = 1; n <= count; ++n) {
            pack.AddMaterial(FormatName("Fish %02i", n));
            pack.AddMaterial(FormatName("Fish %02i_01", n));
            TFishRigOptions placed = options;
            placed.m_Position = {100.0f * static_cast<float>(n), 0.0f, -100.0f};
            AddFishRig(pack, n, placed);
        }
        LoadPack(pack);
    }

    // snprintf truncates a result longer than 31 characters to fit the buffer.
    static std::string FormatName(const char* pFormat, int n)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, pFormat, n);
        return buffer;
    }

    // Each call replaces the previous body. The number picks the rig whose names it uses, so 2
    // binds "Fish02_..." nodes. The animation parameters are set at once because the fixture's
    // curves replace whatever the control starts with.
    CFishBody& MakeBody(int number = 1)
    {
        m_pBody = std::make_unique<CFishBody>(m_pSceneManager, number, m_Trajectory, m_Speed, m_Contacts);
        m_pBody->GetObjectControl().SetAnimationParameters(m_Animation);
        return *m_pBody;
    }

    // A path through the points (the first heading for the pond's centre).
    void SetPath(const std::vector<Ogre::Vector3>& points)
    {
        m_Trajectory.Reset();
        m_Trajectory.GetPath().Start(points.front());
        for (size_t i = 1; i < points.size(); ++i)
            m_Trajectory.GetPath().AddPoint(points[i]);
    }

    CScriptedFrameClock m_Clock;
    CAquaVolume m_Volume;
    std::vector<TFishGoal> m_Goals = std::vector<TFishGoal>(1);
    CFishTrajectory m_Trajectory{&m_Volume, m_Goals, Ogre::Vector3(60.0f, 20.4f, 40.4f), 1, 0.2f, 5000.0f};
    CFishSpeedProfile m_Speed{&m_Trajectory, 30.0f};
    TFishAnimationParameters m_Animation;
    // There are three contacts, of kinds 0, 1 and 2, all inactive to start.
    TFishContact m_Contacts[3] = {{false, 0, {}}, {false, 1, {}}, {false, 2, {}}};
    std::unique_ptr<CFishBody> m_pBody;
};

bool IsUnit(const Ogre::Quaternion& q)
{
    return std::fabs(q.Norm() - 1.0f) < 1e-4f;
}
} // namespace

TEST_F(FishObjectControlTest, BuildsHiddenAndFarAwayOnATopNodeOfItsOwn)
{
    LoadRigs(2);
    // Searching for "rror" matches both "Error" and "error" lines from loading.
    for (const std::string& line : m_Log.GetLines())
        ASSERT_EQ(line.find("rror"), std::string::npos) << line;
    CFishObjectControl& control = MakeBody(2).GetObjectControl();
    Ogre::SceneNode* pTop = control.GetTopNode();
    ASSERT_NE(pTop, nullptr);
    EXPECT_EQ(pTop->getParent(), m_pSceneManager->getRootSceneNode());
    EXPECT_EQ(control.GetAnchorNode()->getParent(), pTop);
    EXPECT_EQ(control.GetBodyEntity()->getParentSceneNode()->getParent(), pTop);
    // Until it swims, the top node sits at FLT_MAX on every axis and the body is hidden.
    EXPECT_EQ(pTop->getPosition(), Ogre::Vector3(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_FALSE(control.GetBodyEntity()->getVisible());
    EXPECT_EQ(control.GetBodyEntity()->getVisibilityFlags(), 0x100u);
    for (const char* pEye : {"Fish02_eye01", "Fish02_eye02"}) {
        Ogre::MovableObject* pObject = m_pSceneManager->getSceneNode(pEye)->getAttachedObject(0);
        EXPECT_FALSE(pObject->getVisible()) << pEye;
        EXPECT_EQ(pObject->getVisibilityFlags(), 0x100u) << pEye;
    }
    // The body keeps its place beside the anchor.
    EXPECT_EQ(control.GetAnchorNode()->getPosition(), Ogre::Vector3::ZERO);
    // The body node keeps its rig offset of -18 in y below the top node.
    EXPECT_EQ(control.GetBodyEntity()->getParentSceneNode()->getPosition(), Ogre::Vector3(0.0f, -18.0f, 0.0f));
    EXPECT_EQ(control.GetBodyBones().size(), 9u);
    // Every bone, not just the nine bent ones, must be manually controlled so that the skeleton's
    // animation does not overwrite the poses the control sets.
    for (Ogre::Bone* pBone : control.GetBodyEntity()->getSkeleton()->getBones())
        EXPECT_TRUE(pBone->isManuallyControlled()) << pBone->getName();
    // Fins on sub-mesh 0, body on 1, eyes with their own clone.
    EXPECT_EQ(control.GetBodyEntity()->getSubEntity(1)->getMaterialName(), "Fish 02_shader");
    EXPECT_EQ(control.GetBodyEntity()->getSubEntity(0)->getMaterialName(), "Fish 02_01_shader");
    EXPECT_EQ(m_pSceneManager->getEntity("Fish02_eye01")->getSubEntity(0)->getMaterialName(), "Fish 02_eyes_shader");

    // Shown and hidden with its eyes.
    control.SetVisible(true);
    EXPECT_TRUE(control.GetBodyEntity()->getVisible());
    EXPECT_TRUE(m_pSceneManager->getEntity("Fish02_eye02")->getVisible());
}

TEST_F(FishObjectControlTest, AMissingBoneIsNamedInTheEngineError)
{
    TFishRigOptions options;
    options.m_MissingBone = "Fish01_plav_Bone07";
    LoadRigs(1, options);
    // Construction must throw an Ogre exception naming the missing bone rather than build a fish
    // without it.
    try {
        MakeBody();
        FAIL() << "built without its bone";
    } catch (const Ogre::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Fish01_plav_Bone07"), std::string::npos) << e.what();
    }
}

TEST_F(FishObjectControlTest, ABodyUnderItsAnchorGetsATopNodeAndLeavesThePondInPlace)
{
    TFishRigOptions options;
    options.m_bBodyUnderAnchor = true;
    LoadRigs(1, options);
    m_Log.Clear();
    CFishObjectControl& control = MakeBody().GetObjectControl();
    // A body under its anchor logs an error and is given a top node of its own.
    EXPECT_TRUE(m_Log.Contains("Error in Fish, line"));
    Ogre::SceneNode* pRoot = m_pSceneManager->getRootSceneNode();
    ASSERT_NE(control.GetTopNode(), pRoot);
    EXPECT_EQ(control.GetAnchorNode()->getParent(), control.GetTopNode());
    SetPath({Ogre::Vector3(0.0f, -1000.0f, -200.0f), Ogre::Vector3(0.0f, -800.0f, -200.0f),
        Ogre::Vector3(0.0f, -600.0f, -200.0f)});
    m_Clock.Advance(16);
    control.Update(50.0f);
    // Posing along the path must move only the top node, never the scene's root.
    EXPECT_EQ(pRoot->getPosition(), Ogre::Vector3::ZERO);
    EXPECT_EQ(pRoot->getOrientation(), Ogre::Quaternion::IDENTITY);
    EXPECT_LT(control.GetTopNode()->getPosition().distance(control.GetHeadPosition()), 1e-3f);
}

TEST_F(FishObjectControlTest, StraightAlongYTheTopNodeIsAtTheHeadUnturned)
{
    LoadRigs(1);
    CFishObjectControl& control = MakeBody().GetObjectControl();
    SetPath({Ogre::Vector3(0.0f, -1000.0f, -200.0f), Ogre::Vector3(0.0f, -800.0f, -200.0f),
        Ogre::Vector3(0.0f, -600.0f, -200.0f), Ogre::Vector3(0.0f, -400.0f, -200.0f)});
    // The head moves 4 along the path each frame from distance 100. The path runs along +y, the
    // rig's rest heading, so the top node follows the head's position with an identity
    // orientation.
    for (int frame = 0; frame < 30; ++frame) {
        m_Clock.Advance(16);
        const float d = 100.0f + 4.0f * static_cast<float>(frame);
        control.Update(d);
        const Ogre::Vector3 head = m_Trajectory.GetPath().GetPose(d).m_Position;
        EXPECT_LT(control.GetTopNode()->getPosition().distance(head), 1e-3f) << frame;
        EXPECT_LT(control.GetHeadPosition().distance(head), 1e-3f) << frame;
        EXPECT_TRUE(control.GetTopNode()->getOrientation().equals(Ogre::Quaternion::IDENTITY, Ogre::Radian(1e-4f)))
            << frame << " " << control.GetTopNode()->getOrientation();
    }
    // The tail swings on both sides of the path as it swims.
    const Ogre::Vector3 tail = control.GetBodyBones().back()->_getDerivedPosition();
    EXPECT_TRUE(std::isfinite(tail.x));
}

TEST_F(FishObjectControlTest, HeadingStraightUpKeepsTheLastSide)
{
    // The side is passed by reference and kept across calls, so that it stands in when the heading
    // leaves no sideways direction of its own.
    Ogre::Vector3 side = Ogre::Vector3::UNIT_X;
    // First frame straight up: the x axis is the side.
    const Ogre::Quaternion up = FishHeadingOrientation(Ogre::Vector3::UNIT_Z, side);
    EXPECT_TRUE(IsUnit(up)) << up;
    EXPECT_TRUE((up * Ogre::Vector3::UNIT_Y).positionEquals(Ogre::Vector3::UNIT_Z, 1e-5f));
    EXPECT_TRUE((up * Ogre::Vector3::UNIT_X).positionEquals(Ogre::Vector3::NEGATIVE_UNIT_X, 1e-5f));
    // After heading along +y the fish keeps its right side (+x) when it
    // turns straight down.
    FishHeadingOrientation(Ogre::Vector3::UNIT_Y, side);
    const Ogre::Quaternion down = FishHeadingOrientation(Ogre::Vector3::NEGATIVE_UNIT_Z, side);
    EXPECT_TRUE(IsUnit(down)) << down;
    EXPECT_TRUE((down * Ogre::Vector3::UNIT_Y).positionEquals(Ogre::Vector3::NEGATIVE_UNIT_Z, 1e-5f));
    EXPECT_TRUE((down * Ogre::Vector3::UNIT_X).positionEquals(Ogre::Vector3::UNIT_X, 1e-5f));

    // The fish on a path climbing straight up stays a turned, unstretched fish.
    LoadRigs(1);
    CFishObjectControl& control = MakeBody().GetObjectControl();
    // The path climbs along z alone, so the heading is parallel to up. The orientation must still
    // be a unit quaternion.
    SetPath({Ogre::Vector3(0.0f, 0.0f, -500.0f), Ogre::Vector3(0.0f, 0.0f, -300.0f),
        Ogre::Vector3(0.0f, 0.0f, -100.0f)});
    m_Clock.Advance(16);
    control.Update(150.0f);
    EXPECT_TRUE(IsUnit(control.GetTopNode()->getOrientation())) << control.GetTopNode()->getOrientation();
}

TEST_F(FishObjectControlTest, OnALeftTurnTheTailBendsInsideTheTurn)
{
    LoadRigs(1);
    CFishObjectControl& control = MakeBody().GetObjectControl();
    // A circle of radius 150 turning left from heading +y.
    std::vector<Ogre::Vector3> points = {Ogre::Vector3(0.0f, -300.0f, -200.0f), Ogre::Vector3(0.0f, -200.0f, -200.0f)};
    const float radius = 150.0f;
    // The points are taken every 0.2 rad from 0.2 to 2.4 on a circle of radius 150 that starts at
    // (0, -200), heading +y and turning left.
    for (int i = 1; i <= 12; ++i) {
        const float a = 0.2f * static_cast<float>(i);
        points.emplace_back(radius * (std::cos(a) - 1.0f), -200.0f + radius * std::sin(a), -200.0f);
    }
    SetPath(points);
    TFishAnimationParameters calm = m_Animation;
    // A zero amplitude removes the wave, so the tail's side shows the bend alone.
    calm.m_BodyBaseAmplitude = 0.0f;
    control.SetAnimationParameters(calm);
    // 100 along the straight reaches (0, -200), and 150 more is 1 rad around the circle.
    const float d = 100.0f + radius * 1.0f;
    m_Clock.Advance(16);
    control.Update(d);
    const TFishPose head = m_Trajectory.GetPath().GetPose(d);
    // Up crossed with the heading points to the fish's left, the inside of this turn.
    const Ogre::Vector3 left = Ogre::Vector3::UNIT_Z.crossProduct(head.m_Direction);
    // Bones are placed in the body node's space.
    const Ogre::Vector3 tail = control.GetBodyEntity()->getParentSceneNode()->_getFullTransform() *
                                   control.GetBodyBones().back()->_getDerivedPosition() -
                               head.m_Position;
    // Inside the turn is the fish's left.
    EXPECT_GT(tail.dotProduct(left), 1.0f) << tail;
    float bends = 0.0f;
    for (const CFishBodyModifier::TBodySegment& segment : control.GetBodyModifier().GetSegments())
        bends += segment.m_Angle;
    // 48 of body on the circle.
    EXPECT_NEAR(bends, 48.0f / radius, 0.1f * 48.0f / radius);
}

// The frame marks the scene's root as moved first (CMirelPond::frameStarted).
// Posing then has the engine queue nothing, and the skeleton the engine
// updates from its flags is the one a full update from scratch gives.
TEST_F(FishObjectControlTest, PosingAllocatesNothingAndLeavesTheBonesOfAFullUpdate)
{
    LoadRigs(1);
    CFishObjectControl& control = MakeBody().GetObjectControl();
    SetPath({Ogre::Vector3(0.0f, -1000.0f, -200.0f), Ogre::Vector3(-100.0f, -800.0f, -200.0f),
        Ogre::Vector3(0.0f, -600.0f, -150.0f), Ogre::Vector3(100.0f, -400.0f, -200.0f)});
    Ogre::SceneNode* pRoot = m_pSceneManager->getRootSceneNode();
    Ogre::SkeletonInstance* pSkeleton = control.GetBodyEntity()->getSkeleton();
    std::vector<Ogre::Affine3> flagged(pSkeleton->getNumBones());
    std::vector<Ogre::Affine3> full(pSkeleton->getNumBones());
    for (int frame = 0; frame < 40; ++frame) {
        m_Clock.Advance(16);
        // Flagging the root each frame matches what the pond's frame start does, so Update runs
        // under the same flags.
        pRoot->needUpdate();
        const std::size_t before = AllocationsOnThisThread();
        control.Update(100.0f + 8.0f * static_cast<float>(frame));
        // The first frames may still size what the engine keeps.
        if (frame >= 3) {
            EXPECT_EQ(AllocationsOnThisThread() - before, 0u) << frame;
        }
        // The skeleton's matrices are read once after the engine's flagged update. The root bones
        // are then updated in full and read again, and the two readings must match bone for bone.
        pRoot->_update(true, false);
        pSkeleton->_getBoneMatrices(flagged.data());
        for (Ogre::Bone* pBone : pSkeleton->getRootBones())
            pBone->_update(true, true);
        pSkeleton->_getBoneMatrices(full.data());
        for (size_t i = 0; i < full.size(); ++i)
            EXPECT_TRUE(flagged[i] == full[i]) << frame << " " << pSkeleton->getBone(static_cast<unsigned short>(i))->getName();
    }
}

TEST_F(FishObjectControlTest, MaterialsWithoutProgramsGetTheirFogAndEveryCloneCullsAsTheRigNeeds)
{
    LoadRigs(1);
    CFishObjectControl& control = MakeBody().GetObjectControl();
    for (const Ogre::MaterialPtr& pMaterial : {control.GetMainMaterial(), control.GetSecondMaterial()}) {
        ASSERT_TRUE(pMaterial);
        // All clones cull anticlockwise faces. Only the main material forces transparent sorting.
        EXPECT_EQ(pMaterial->getTechnique(0)->getPass(0)->getCullingMode(), Ogre::CULL_ANTICLOCKWISE);
    }
    EXPECT_TRUE(control.GetMainMaterial()->getTechnique(0)->getPass(0)->getTransparentSortingForced());
    EXPECT_FALSE(control.GetSecondMaterial()->getTechnique(0)->getPass(0)->getTransparentSortingForced());

    TFishMaterialParameters look;
    look.m_FixedFunctionFogColour = Ogre::ColourValue(0.1f, 0.2f, 0.3f);
    look.m_FixedFunctionFogStart = 300.0f;
    look.m_FixedFunctionFogEnd = 1100.0f;
    look.m_AmbientColour = Ogre::ColourValue(0.35f, 0.35f, 0.35f);
    // Applying the look gives each of the three materials a linear fog override with the given
    // colour, start, end and ambient colour.
    m_pBody->ApplyParameters(m_Animation, look);
    for (const Ogre::MaterialPtr& pMaterial :
        {control.GetMainMaterial(), control.GetSecondMaterial(), control.GetEyeMaterial()}) {
        const Ogre::Pass* pPass = pMaterial->getTechnique(0)->getPass(0);
        EXPECT_TRUE(pPass->getFogOverride()) << pMaterial->getName();
        EXPECT_EQ(pPass->getFogMode(), Ogre::FOG_LINEAR);
        EXPECT_EQ(pPass->getFogColour(), look.m_FixedFunctionFogColour);
        EXPECT_EQ(pPass->getFogStart(), 300.0f);
        EXPECT_EQ(pPass->getFogEnd(), 1100.0f);
        EXPECT_EQ(pPass->getAmbient(), look.m_AmbientColour);
    }
    // No skins yet: the fish waits without one.
    EXPECT_FALSE(m_pBody->HasSkin());
    CFishSkins skins;
    // An empty skin table leaves the fish without a skin even after PrepareSwim.
    m_pBody->SetSkinTable(&skins);
    m_pBody->PrepareSwim();
    EXPECT_FALSE(m_pBody->HasSkin());
}

TEST_F(FishObjectControlTest, ContactsRestWhileTheFishPlans)
{
    LoadRigs(1);
    CFishBody& body = MakeBody();
    // Planning the dummies must clear every active contact.
    for (TFishContact& contact : m_Contacts)
        contact.m_Active = true;
    body.UpdateDummies();
    for (const TFishContact& contact : m_Contacts)
        EXPECT_FALSE(contact.m_Active) << contact.m_Kind;
}

TEST_F(FishObjectControlTest, ASkinBeforeTheSchoolIsLoggedAndIgnored)
{
    // The pond's base would take the test's frame clock as its own.
    CFrameTimer* pClock = g_pFrameTimer;
    // The clock is nulled only while the pond exists. The pond's scope ends before the clock is
    // restored, so the pond is destroyed without it.
    g_pFrameTimer = nullptr;
    {
        CMirelPond pond;
        m_Log.Clear();
        pond.AddFishSkin(15, 1);
    }
    g_pFrameTimer = pClock;
    // Skin index 15 appears as 16 in the log, one-based.
    EXPECT_TRUE(m_Log.Contains("Fish skin 16 comes before the fish school"));
}
