// The fish's body bending along its path with its swimming wave, and its
// darting eyes, on plain scene nodes.
#include "pond/FishBodyModifier.h"
#include "pond/RandomRotationModifier.h"
#include "pond/TrajectoryFunctorInterface.h"
#include "platform/crand.h"

#include "HeadlessEngine.h"
#include "ScriptedFrameClock.h"

#include <gtest/gtest.h>

#include <OgreMath.h>
#include <OgreMatrix3.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace
{

// A path heading +y at the fish's head, straight or a circle turning left
// (anticlockwise seen from above); offsets behind the head are halved, as the
// fish's own sampler does.
class CCircleFunctor : public CTrajectoryFunctorInterface
{
public:
    // radius 0: straight.
    explicit CCircleFunctor(float radius) : m_Radius(radius) {}

    Ogre::Vector3 GetPosition(float offset) override
    {
        const float s = -offset / 2.0f;
        if (m_Radius == 0.0f)
            return Ogre::Vector3(0.0f, s, 0.0f);
        const float a = s / m_Radius;
        return Ogre::Vector3(m_Radius * (std::cos(a) - 1.0f), m_Radius * std::sin(a), 0.0f);
    }
    Ogre::Vector3 GetDirection(float offset) override
    {
        if (m_Radius == 0.0f)
            return Ogre::Vector3::UNIT_Y;
        const float a = -offset / 2.0f / m_Radius;
        return Ogre::Vector3(-std::sin(a), std::cos(a), 0.0f);
    }

private:
    float m_Radius;
};

// The fish's body chain: nine nodes along local +x (towards the tail), the
// first at the head; offsets of 6 after it add up to 48.
class FishBodyModifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pScene = m_Engine.GetRoot().createSceneManager();
        // Looking along +y with the back up: local x to the tail, y up.
        m_pHead = m_pScene->getRootSceneNode()->createChildSceneNode(
            Ogre::Vector3::ZERO, Ogre::Quaternion(Ogre::Vector3::NEGATIVE_UNIT_Y, Ogre::Vector3::UNIT_Z, Ogre::Vector3::NEGATIVE_UNIT_X));
    }

    // restTurn: the fourth bone's rest orientation about its z.
    std::vector<Ogre::SceneNode*> MakeChain(CFishBodyModifier& modifier, int count = 9, float restTurn = 0.0f)
    {
        std::vector<Ogre::SceneNode*> chain;
        Ogre::SceneNode* pParent = m_pHead;
        for (int i = 0; i < count; ++i) {
            Ogre::SceneNode* pNode = pParent->createChildSceneNode(Ogre::Vector3(i == 0 ? 0.0f : 6.0f, 0.0f, 0.0f));
            if (i == 3)
                pNode->setOrientation(Ogre::Quaternion(Ogre::Radian(restTurn), Ogre::Vector3::UNIT_Z));
            modifier.AddSegment(pNode);
            chain.push_back(pNode);
            pParent = pNode;
        }
        return chain;
    }

    std::vector<float> Angles(const CFishBodyModifier& modifier) const
    {
        std::vector<float> angles;
        for (const CFishBodyModifier::TBodySegment& segment : modifier.GetSegments())
            angles.push_back(segment.m_Angle);
        return angles;
    }

    CHeadlessEngine m_Engine{"FishBodyModifierTest.log"};
    Ogre::SceneManager* m_pScene = nullptr;
    Ogre::SceneNode* m_pHead = nullptr;
};
} // namespace

TEST_F(FishBodyModifierTest, OneSegmentNeitherBendsNorWaves)
{
    CFishBodyModifier modifier;
    MakeChain(modifier, 1);
    CCircleFunctor circle(150.0f);
    modifier.SetTrajectory(&circle);
    modifier.SetSpeed(300.0f);
    modifier.SetWaveParameters(9.0f, 0.01f, 1.0f, 8.0f);
    for (int frame = 0; frame < 10; ++frame) {
        modifier.Advance(0.05f);
        EXPECT_EQ(modifier.GetSegments()[0].m_Angle, 0.0f);
    }
}

TEST_F(FishBodyModifierTest, StraightPathGivesTheWaveAloneAndAmplitudeZeroKeepsTheRest)
{
    CFishBodyModifier waving;
    CFishBodyModifier still;
    // A bone turned at rest keeps that turn under a zero wave.
    const std::vector<Ogre::SceneNode*> chain = MakeChain(still, 9, 0.3f);
    MakeChain(waving);
    CCircleFunctor straight(0.0f);
    for (CFishBodyModifier* pModifier : {&waving, &still}) {
        pModifier->SetTrajectory(&straight);
        pModifier->SetSpeed(250.0f);
    }
    waving.SetWaveParameters(9.0f, 0.01f, 0.4f, 8.0f);
    still.SetWaveParameters(9.0f, 0.01f, 0.0f, 8.0f);
    for (int frame = 0; frame < 20; ++frame) {
        waving.Advance(0.03f);
        still.Advance(0.03f);
        for (Ogre::SceneNode* pNode : chain)
            still.Modify(pNode);
        const std::vector<float> angles = Angles(waving);
        // The wave grows towards the tail; the first segment has no slope
        // before it to turn from, the last none after it.
        EXPECT_EQ(angles.back(), 0.0f);
        float largest = 0.0f;
        for (float angle : angles)
            largest = std::max(largest, std::fabs(angle));
        if (frame > 0) {
            EXPECT_GT(largest, 0.001f) << frame;
        }
        for (float angle : Angles(still))
            EXPECT_EQ(angle, 0.0f);
    }
    EXPECT_TRUE(chain[3]->getOrientation().equals(Ogre::Quaternion(Ogre::Radian(0.3f), Ogre::Vector3::UNIT_Z), Ogre::Radian(1e-3f)));
    EXPECT_TRUE(chain[4]->getOrientation().equals(Ogre::Quaternion::IDENTITY, Ogre::Radian(1e-3f)));
}

TEST_F(FishBodyModifierTest, SharpTurnDampsTheNextFramesWaveAtTheFront)
{
    // Same phase in all three: a sharp turn waving, the same turn still (its
    // bend alone) and a straight path waving (its wave alone).
    CFishBodyModifier turning, bendOnly, straightWave;
    CCircleFunctor sharp(30.0f), straight(0.0f);
    for (CFishBodyModifier* pModifier : {&turning, &bendOnly, &straightWave}) {
        MakeChain(*pModifier);
        pModifier->SetTrajectory(pModifier == &straightWave ? static_cast<CTrajectoryFunctorInterface*>(&straight) : &sharp);
        pModifier->SetSpeed(250.0f);
        pModifier->SetWaveParameters(9.0f, 0.01f, pModifier == &bendOnly ? 0.0f : 0.5f, 8.0f);
        pModifier->Advance(0.02f);
    }
    // 48 of body on a radius of 30 turn by 1.6 rad, beyond 0.4 pi.
    EXPECT_EQ(turning.GetDamping(), 0.0f);
    EXPECT_EQ(straightWave.GetDamping(), 1.0f);
    for (CFishBodyModifier* pModifier : {&turning, &bendOnly, &straightWave})
        pModifier->Advance(0.02f);
    const std::vector<float> turned = Angles(turning), bend = Angles(bendOnly), wave = Angles(straightWave);
    for (size_t i = 0; i + 1 < turned.size(); ++i) {
        const float w = std::min(0.1f * static_cast<float>(i + 1), 1.0f);
        if (std::fabs(wave[i]) > 1e-4f) {
            EXPECT_NEAR((turned[i] - bend[i]) / wave[i], w * w, 1e-3f) << "segment " << i;
        }
    }
}

TEST_F(FishBodyModifierTest, PhaseStaysWithinOneTurn)
{
    CFishBodyModifier modifier;
    MakeChain(modifier);
    CCircleFunctor straight(0.0f);
    modifier.SetTrajectory(&straight);
    for (const float phaseSpeed : {9.0f, 1000.0f, -7.0f}) {
        modifier.SetWaveParameters(phaseSpeed, 0.01f, 0.4f, 8.0f);
        for (const float dt : {0.016f, 0.5f, 3.0f}) {
            modifier.Advance(dt);
            EXPECT_GE(modifier.GetPhase(), 0.0f) << phaseSpeed << " " << dt;
            EXPECT_LT(modifier.GetPhase(), 2.0f * Ogre::Math::PI) << phaseSpeed << " " << dt;
        }
    }
}

TEST_F(FishBodyModifierTest, BendsAddUpToTheHeadingChangeAndTheTailSwingsInTime)
{
    // A left turn at full speed: the bends follow the turn over the body.
    const float radius = 200.0f;
    CFishBodyModifier turning;
    const std::vector<Ogre::SceneNode*> chain = MakeChain(turning);
    CCircleFunctor circle(radius);
    turning.SetTrajectory(&circle);
    turning.SetSpeed(200.0f);
    turning.SetWaveParameters(9.0f, 0.01f, 0.0f, 8.0f);
    turning.Advance(0.02f);
    float sum = 0.0f;
    for (float angle : Angles(turning))
        sum += angle;
    // The body's length (48) along the circle.
    const float headingChange = 48.0f / radius;
    EXPECT_NEAR(sum, headingChange, 0.1f * headingChange);
    for (Ogre::SceneNode* pNode : chain)
        turning.Modify(pNode);
    m_pHead->_update(true, false);
    // The tail bends into the turn, to the left of the heading (-x).
    EXPECT_LT(chain.back()->_getDerivedPosition().x, -1.0f);

    // Straight on, the tail's sideways swing repeats every 2 pi / (9 x phase speed).
    CFishBodyModifier swimming;
    const std::vector<Ogre::SceneNode*> body = MakeChain(swimming);
    CCircleFunctor straight(0.0f);
    swimming.SetTrajectory(&straight);
    swimming.SetSpeed(200.0f);
    const float phaseSpeed = 1.1f;
    swimming.SetWaveParameters(phaseSpeed, 0.01f, 0.4f, 8.0f);
    const float dt = 0.002f;
    std::vector<float> upCrossings;
    float previous = 0.0f;
    for (int frame = 0; frame < 3000; ++frame) {
        swimming.Advance(dt);
        for (Ogre::SceneNode* pNode : body)
            swimming.Modify(pNode);
        m_pHead->_update(true, false);
        const float side = body.back()->_getDerivedPosition().x;
        if (frame > 0 && previous < 0.0f && side >= 0.0f)
            upCrossings.push_back(static_cast<float>(frame) * dt);
        previous = side;
    }
    ASSERT_GE(upCrossings.size(), 3u);
    const float period = (upCrossings.back() - upCrossings.front()) / static_cast<float>(upCrossings.size() - 1);
    const float expected = 2.0f * Ogre::Math::PI / (9.0f * phaseSpeed);
    EXPECT_NEAR(period, expected, 0.05f * expected);
}

TEST(FishEyesTest, PeriodsAreUniformAndAZeroRangeNeverTurns)
{
    CHeadlessEngine engine("FishEyesTest.log");
    Ogre::SceneNode* pEye = engine.GetRoot().createSceneManager()->getRootSceneNode()->createChildSceneNode();
    CScriptedFrameClock clock;
    CSRand(3);
    const float range = 20.0f * Ogre::Math::PI / 180.0f;
    CRandomRotationModifier eyes;
    eyes.SetRanges(range, 0.0f, range);
    eyes.SetPeriods(0.3f, 2.5f);
    std::vector<int> quarters(4, 0);
    int draws = 0;
    float lastPeriod = -1.0f;
    for (int frame = 0; frame < 40000; ++frame) {
        pEye->resetOrientation();
        eyes.Modify(pEye);
        if (eyes.GetPeriod() != lastPeriod) {
            lastPeriod = eyes.GetPeriod();
            ++draws;
            ASSERT_GE(lastPeriod, 0.3f);
            ASSERT_LE(lastPeriod, 2.5f);
            ++quarters[static_cast<size_t>(std::min(3.0f, (lastPeriod - 0.3f) / 0.55f))];
            Ogre::Matrix3 turn;
            eyes.GetRotation().ToRotationMatrix(turn);
            Ogre::Radian yaw, pitch, roll;
            turn.ToEulerAnglesYXZ(yaw, pitch, roll);
            EXPECT_NEAR(yaw.valueRadians(), 0.0f, 1e-5f);
            EXPECT_LE(std::fabs(pitch.valueRadians()), range + 1e-5f);
            EXPECT_LE(std::fabs(roll.valueRadians()), range + 1e-5f);
            // The node takes the rotation on top of its own orientation.
            EXPECT_TRUE(pEye->getOrientation().equals(eyes.GetRotation(), Ogre::Radian(1e-3f)));
        }
        clock.Advance(16);
    }
    ASSERT_GT(draws, 300);
    for (int count : quarters)
        EXPECT_NEAR(static_cast<float>(count) / static_cast<float>(draws), 0.25f, 0.07f);
}

// After thirty days of wallpaper the eyes still dart when their period ends,
// within a frame, not in the quarter-second steps of a float running time.
TEST(FishEyesTest, AfterThirtyDaysTheEyesDartOnTime)
{
    CHeadlessEngine engine("FishEyesTest.log");
    Ogre::SceneNode* pEye = engine.GetRoot().createSceneManager()->getRootSceneNode()->createChildSceneNode();
    CScriptedFrameClock clock;
    CSRand(5);
    CRandomRotationModifier eyes;
    eyes.SetRanges(0.3f, 0.0f, 0.3f);
    eyes.SetPeriods(0.3f, 2.5f);
    clock.Advance(30ull * 24 * 3600 * 1000);
    std::uint64_t lastDraw = 0;
    float period = -1.0f;
    int draws = 0;
    for (std::uint64_t ms = 0; ms < 60000; ms += 16) {
        pEye->resetOrientation();
        eyes.Modify(pEye);
        if (eyes.GetPeriod() != period) {
            if (draws > 0) {
                const double gap = static_cast<double>(ms - lastDraw) / 1000.0;
                ASSERT_GE(gap, period - 1e-6) << "draw " << draws;
                ASSERT_LT(gap, period + 0.017) << "draw " << draws;
            }
            period = eyes.GetPeriod();
            lastDraw = ms;
            ++draws;
        }
        clock.Advance(16);
    }
    EXPECT_GT(draws, 30);
}
