// Noise channels and the two noise modifiers on a scripted frame clock; a root
// without a render system carries the nodes.
#include "Engine/FrameTimer.h"
#include "Engine/NoiseCoord.h"
#include "Engine/NoiseRotation.h"
#include "Engine/NoiseTranslation.h"
#include "Engine/PerlinNoise.h"

#include "HeadlessEngine.h"

#include <gtest/gtest.h>

#include <Ogre.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// A frame clock whose milliseconds the test sets; installed as the process's clock.
class CScriptedClock
{
public:
    CScriptedClock() { g_pFrameTimer = &m_Timer; }
    ~CScriptedClock() { g_pFrameTimer = nullptr; }
    void Advance(std::uint64_t milliseconds)
    {
        m_Now += milliseconds;
        m_Timer.Step();
    }

private:
    std::uint64_t m_Now = 0;
    CFrameTimer m_Timer{[this] { return m_Now; }};
};

class NoiseModifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pEngine = std::make_unique<CHeadlessEngine>("noise-test.log");
        m_pSceneManager = m_pEngine->GetRoot().createSceneManager();
        m_pNode = m_pSceneManager->getRootSceneNode()->createChildSceneNode("Wing", Ogre::Vector3(3, 4, 5));
    }
    void TearDown() override
    {
        m_pEngine->GetRoot().destroySceneManager(m_pSceneManager);
        m_pEngine.reset();
    }

    std::unique_ptr<CHeadlessEngine> m_pEngine;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    Ogre::SceneNode* m_pNode = nullptr;
};
} // namespace

TEST(PerlinNoiseTest, ZeroOnTheLatticeBoundedAndContinuousBetween)
{
    for (const Ogre::Vector3& p : {Ogre::Vector3(1, 2, 3), Ogre::Vector3(0, 0, 0), Ogre::Vector3(-7, 300, 12)})
        EXPECT_EQ(PerlinNoise(p.x, p.y, p.z), 0.0f) << p;

    // Fine steps along a line: values stay in range, neighbours stay close,
    // and the function is not flat.
    float previous = PerlinNoise(0.3f, 0.7f, -20.0f);
    float lowest = previous;
    float highest = previous;
    for (int i = 1; i <= 40000; ++i) {
        const float value = PerlinNoise(0.3f, 0.7f, -20.0f + i * 0.001f);
        ASSERT_LE(std::fabs(value), 1.05f) << i;
        ASSERT_LT(std::fabs(value - previous), 0.01f) << i;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        previous = value;
    }
    EXPECT_GT(highest - lowest, 0.5f);

    // Coordinates far outside the int range still give a defined, bounded value.
    EXPECT_LE(std::fabs(PerlinNoise(3.0e10f, -4.5e12f, 1.0e30f)), 1.05f);
}

TEST(NoiseCoordTest, ChannelsFollowAmplitudesAndTheOriginIsTakenOnce)
{
    CNoiseCoord a;
    a.SetSpeed3(1.0f, 2.0f, 0.5f);
    a.SetStart3(0.25f, 10.5f, 3.75f);
    // Never set amplitudes: every channel 0.
    EXPECT_EQ(a.Evaluate(1.3f), Ogre::Vector3::ZERO);

    a.SetAmplitude3(2.0f, 0.0f, 0.5f);
    const Ogre::Vector3 first = a.Evaluate(1.3f);
    EXPECT_FLOAT_EQ(first.x, 2.0f * PerlinNoise(0, 0, 0.25f + 1.3f));
    EXPECT_EQ(first.y, 0.0f);
    EXPECT_FLOAT_EQ(first.z, 0.5f * PerlinNoise(0, 0, 3.75f + 1.3f * 0.5f));

    // The same settings give the same values (deterministic), and a later start
    // does not move the origin taken at the first evaluation.
    CNoiseCoord b;
    b.SetSpeed3(1.0f, 2.0f, 0.5f);
    b.SetStart3(0.25f, 10.5f, 3.75f);
    b.SetAmplitude3(2.0f, 0.0f, 0.5f);
    b.Evaluate(0.0f);
    b.SetStart3(100.0f, 100.0f, 100.0f);
    EXPECT_EQ(b.Evaluate(1.3f), first);

    // A zero amplitude set later keeps the axis enabled with output 0.
    b.SetAmplitude3(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(b.Evaluate(2.0f), Ogre::Vector3::ZERO);
}

TEST_F(NoiseModifierTest, RotationWobblesBoundedAndContinuouslyOverTheClock)
{
    CScriptedClock clock;
    CNoiseRotation rotation;
    rotation.SetSpeed(1.5f);
    rotation.SetAmplitude3(0.2f, 0.3f, 0.1f);
    rotation.SetStart3(0.5f, 1.5f, 2.5f);

    // The owner restores the base orientation each frame; the wobble is then a
    // small rotation that changes smoothly from frame to frame.
    Ogre::Quaternion previous = Ogre::Quaternion::IDENTITY;
    bool bMoved = false;
    for (int frame = 0; frame < 600; ++frame) {
        clock.Advance(16);
        m_pNode->setOrientation(Ogre::Quaternion::IDENTITY);
        rotation.Modify(m_pNode);
        const Ogre::Quaternion q = m_pNode->getOrientation();
        Ogre::Radian angle;
        Ogre::Vector3 axis;
        q.ToAngleAxis(angle, axis);
        ASSERT_LE(angle.valueRadians(), 0.2f + 0.3f + 0.1f + 1e-3f) << frame;
        if (frame > 0) {
            ASSERT_LT((q - previous).Norm(), 0.05f) << frame;
            bMoved |= !q.equals(previous, Ogre::Radian(1e-4f));
        }
        previous = q;
    }
    EXPECT_TRUE(bMoved);
    EXPECT_NEAR(rotation.GetTimer().GetElapsed(), 600 * 0.016f, 1e-3f);
}

TEST_F(NoiseModifierTest, StillOrDisabledModifiersLeaveTheNodeAndTheirClock)
{
    CScriptedClock clock;
    m_pNode->setOrientation(Ogre::Quaternion(Ogre::Degree(30), Ogre::Vector3::UNIT_Z));
    const Ogre::Quaternion base = m_pNode->getOrientation();

    // All channels 0: no rotation composed, the orientation is bit for bit the same.
    CNoiseRotation still;
    clock.Advance(16);
    still.Modify(m_pNode);
    EXPECT_EQ(m_pNode->getOrientation(), base);

    // A channel below float resolution (about 1e-8 here) adds nothing for its axis.
    CNoiseRotation tiny;
    tiny.SetAmplitude3(0.0f, 1e-5f, 0.0f);
    tiny.SetSpeed(0.0f);
    tiny.SetStart3(0.0f, 0.001f, 0.0f);
    CNoiseCoord probe = tiny;
    const float channel = probe.Evaluate(0.0f).y;
    ASSERT_NE(channel, 0.0f);
    ASSERT_LT(std::fabs(channel), 1.1920929e-7f);
    tiny.Modify(m_pNode);
    EXPECT_EQ(m_pNode->getOrientation(), base);

    CNoiseTranslation drift;
    drift.SetAmplitude3(1.0f, 1.0f, 1.0f);
    drift.SetSpeed(1.0f);
    drift.SetStart3(0.5f, 0.5f, 0.5f);
    drift.SetEnabled(false);
    clock.Advance(500);
    drift.Modify(m_pNode);
    EXPECT_EQ(m_pNode->getPosition(), Ogre::Vector3(3, 4, 5));
    EXPECT_EQ(drift.GetTimer().GetElapsed(), 0.0f);

    // Enabled again, its clock catches up with the frame clock and it moves the
    // node by exactly the channel values.
    drift.SetEnabled(true);
    clock.Advance(250);
    drift.Modify(m_pNode);
    const float t = drift.GetTimer().GetElapsed();
    EXPECT_NEAR(t, 0.75f, 1e-5f);
    const Ogre::Vector3 expected(PerlinNoise(0, 0, 0.5f + t), PerlinNoise(0, 0, 0.5f + t), PerlinNoise(0, 0, 0.5f + t));
    EXPECT_TRUE(m_pNode->getPosition().positionEquals(Ogre::Vector3(3, 4, 5) + expected, 1e-5f));
}

TEST_F(NoiseModifierTest, DriftAfterThirtyDaysMovesAsOnTheFirstDay)
{
    CScriptedClock clock;
    CNoiseTranslation drift;
    drift.SetAmplitude3(1.0f, 1.0f, 1.0f);
    drift.SetStart3(0.5f, 10.25f, 100.75f);
    drift.SetSpeed(1.0f);

    // One second of 60 Hz frames: where the drift puts the node, frame by frame.
    auto second = [&] {
        std::vector<Ogre::Vector3> path;
        for (int frame = 0; frame < 60; ++frame) {
            clock.Advance(16);
            m_pNode->setPosition(Ogre::Vector3::ZERO);
            drift.Modify(m_pNode);
            path.push_back(m_pNode->getPosition());
        }
        return path;
    };
    const std::vector<Ogre::Vector3> firstDay = second();
    // On to thirty days after the start, in steps the clock accepts. The noise
    // repeats every 256 s at speed 1 and thirty days are a whole number of
    // those: the drift must retrace the same path, not freeze or step.
    clock.Advance(40);
    for (int s = 1; s < 30 * 24 * 3600; ++s)
        clock.Advance(1000);
    const std::vector<Ogre::Vector3> later = second();
    EXPECT_NEAR(drift.GetTimer().GetElapsed(), 30.0 * 24 * 3600 + 0.96, 1e-6);
    for (size_t frame = 0; frame < firstDay.size(); ++frame)
        ASSERT_TRUE(later[frame].positionEquals(firstDay[frame], 1e-4f))
            << "frame " << frame << ": " << later[frame] << " on the first day " << firstDay[frame];
    EXPECT_FALSE(later.front().positionEquals(later.back(), 1e-3f));
}

TEST_F(NoiseModifierTest, ModifiersWaitForTheFrameClock)
{
    // Built and applied before the engine has a clock: nothing moves and nothing
    // reads a missing clock.
    CNoiseTranslation drift;
    drift.SetAmplitude3(1.0f, 1.0f, 1.0f);
    drift.SetStart3(0.5f, 0.5f, 0.5f);
    drift.SetSpeed(1.0f);
    drift.Modify(m_pNode);
    EXPECT_FALSE(drift.GetTimer().IsStarted());
    EXPECT_EQ(drift.GetTimer().GetElapsed(), 0.0f);

    // Once the clock exists the modifier starts from its current time.
    CScriptedClock clock;
    clock.Advance(100);
    drift.Modify(m_pNode);
    EXPECT_TRUE(drift.GetTimer().IsStarted());
    EXPECT_EQ(drift.GetTimer().GetElapsed(), 0.0f);
    clock.Advance(100);
    drift.Modify(m_pNode);
    EXPECT_NEAR(drift.GetTimer().GetElapsed(), 0.1f, 1e-6f);
}
