// The frame clock under a scripted millisecond source, and the per-frame work of
// the application base that needs no engine.
#include "Engine/BaseApplication.h"
#include "Engine/FrameTimer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
class FrameTimerTest : public ::testing::Test
{
protected:
    // Declared before m_Timer, so it is already zero should the timer's constructor read the
    // clock.
    std::uint64_t m_Now = 0;
    CFrameTimer m_Timer{[this] { return m_Now; }};

    void StepAfter(std::int64_t milliseconds)
    {
        // A negative gap wraps in unsigned arithmetic, so -5000 moves m_Now back by 5000.
        m_Now += static_cast<std::uint64_t>(milliseconds);
        m_Timer.Step();
    }
};

struct SStep
{
    std::int64_t m_Gap; // ms since the previous reading (negative: the timer went back)
    float m_Delta;      // the clock's delta after the step
    double m_Time;      // the running time after the step
};
} // namespace

TEST_F(FrameTimerTest, StepsAddTheirDeltaAndLongOrBackwardStepsAddNothing)
{
    // A gap from 1 to 1000 ms counts as gap / 1000 seconds; anything longer or negative counts 0,
    // but the new reading is still taken, so the step after a 1500 ms pause measures only its own
    // 16 ms.
    const std::vector<SStep> steps = {
        {16, 0.016f, 0.016},
        {16, 0.016f, 0.032},
        {1500, 0.0f, 0.032}, // a pause: nothing added
        {16, 0.016f, 0.048}, // measured from the fresh reading after the pause
        {1000, 1.0f, 1.048}, // exactly a second is accepted
        {1001, 0.0f, 1.048},
        {-5000, 0.0f, 1.048}, // the timer went back
        {16, 0.016f, 1.064},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        StepAfter(steps[i].m_Gap);
        EXPECT_FLOAT_EQ(m_Timer.GetDelta(), steps[i].m_Delta) << "step " << i;
        EXPECT_NEAR(m_Timer.GetPreciseTime(), steps[i].m_Time, 1e-9) << "step " << i;
    }
}

TEST_F(FrameTimerTest, ResumeLeavesTheTimeSinceTheLastStepOut)
{
    StepAfter(16);
    // A start that took most of a second behind the splash.
    m_Now += 700;
    // Resume discards the 700 ms since the last step, so the next step counts only its 16 ms:
    // 0.016 + 0.016 = 0.032 s.
    m_Timer.Resume();
    StepAfter(16);
    EXPECT_FLOAT_EQ(m_Timer.GetDelta(), 0.016f);
    EXPECT_DOUBLE_EQ(m_Timer.GetPreciseTime(), 0.032);
}

TEST_F(FrameTimerTest, SpeedScalesEveryStepAndTheLimitAppliesToTheScaledStep)
{
    m_Timer.SetSpeed(2.0f);
    StepAfter(16);
    EXPECT_FLOAT_EQ(m_Timer.GetDelta(), 0.032f);
    // 600 ms scaled by 2 is 1.2 s, over the one-second limit, so it adds 0 even though the raw gap
    // is under 1000 ms.
    StepAfter(600);
    EXPECT_FLOAT_EQ(m_Timer.GetDelta(), 0.0f);
    EXPECT_NEAR(m_Timer.GetPreciseTime(), 0.032, 1e-9);
}

TEST_F(FrameTimerTest, NoFreezeAfterThirtyDaysOnAMachineUpForSixtyDays)
{
    // Sixty days of uptime: past where 32-bit milliseconds wrap.
    const std::uint64_t day = 24ull * 3600 * 1000;
    // 60 days is 5,184,000,000 ms, more than 2^32 = 4,294,967,296.
    m_Now = 60 * day;
    CFrameTimer timer([this] { return m_Now; });
    // Each 1000 ms step sits exactly at the limit and is accepted: 2,592,000 steps of 1 s.
    for (std::uint64_t second = 0; second < 30 * 24 * 3600; ++second) {
        m_Now += 1000;
        timer.Step();
    }
    const double thirtyDays = 30.0 * 24 * 3600;
    ASSERT_NEAR(timer.GetPreciseTime(), thirtyDays, 1e-3);

    // A 60 Hz frame still moves everything on.
    const float before = timer.GetTime();
    for (int frame = 0; frame < 60; ++frame) {
        m_Now += 16;
        timer.Step();
        EXPECT_FLOAT_EQ(timer.GetDelta(), 0.016f);
    }
    EXPECT_NEAR(timer.GetPreciseTime(), thirtyDays + 0.96, 1e-6);
    EXPECT_GT(timer.GetTime(), before);
}

namespace
{
// Has no scene, so the frame methods run without an engine.
class CEmptyScene : public BaseApplication
{
protected:
    void CreateScene() override {}
};

class CRecordingHandler : public IFrameHandler
{
public:
    explicit CRecordingHandler(std::vector<int>& calls) : m_Calls(calls) {}
    // Records the tag the handler was registered under.
    void OnFrame(int tag) override { m_Calls.push_back(tag); }

private:
    std::vector<int>& m_Calls;
};

Ogre::FrameEvent EventAfter(float seconds)
{
    Ogre::FrameEvent evt;
    evt.timeSinceLastEvent = seconds;
    evt.timeSinceLastFrame = seconds;
    return evt;
}
} // namespace

TEST(BaseApplicationFrameTest, FrameDeltaFollowsTheEventUpToOneSecondThenResets)
{
    CEmptyScene scene;
    // An event longer than one second gives a delta of 0.1, not its own length.
    for (const auto& [seconds, expected] : {std::pair{0.9f, 0.9f}, {1.0f, 1.0f}, {1.2f, 0.1f}, {0.016f, 0.016f}}) {
        scene.UpdateClock(EventAfter(seconds));
        EXPECT_FLOAT_EQ(scene.GetFrameDelta(), expected) << seconds;
    }
}

TEST(BaseApplicationFrameTest, FrameHandlersRunInOrderAndRemovalTakesEveryPairOfAHandler)
{
    std::vector<int> calls;
    CRecordingHandler a(calls), b(calls), c(calls);
    CEmptyScene scene;
    // Handler a is registered twice, under tags 1 and 3.
    scene.AddFrameHandler(1, &a);
    scene.AddFrameHandler(2, &b);
    scene.AddFrameHandler(3, &a);
    scene.AddFrameHandler(4, &c);
    EXPECT_TRUE(scene.frameStarted(EventAfter(0.016f)));
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 4}));

    calls.clear();
    scene.RemoveFrameHandler(&a);
    // A single removal took both pairs of a; the second removal finds nothing and leaves b and c
    // untouched.
    scene.RemoveFrameHandler(&a);
    scene.frameStarted(EventAfter(0.016f));
    EXPECT_EQ(calls, (std::vector<int>{2, 4}));
}

TEST(BaseApplicationFrameTest, WithoutEngineOrSoundsTheOperationsDoNothing)
{
    CEmptyScene scene;
    EXPECT_EQ(scene.SyncCameras(), 0);
    EXPECT_TRUE(scene.frameRenderingQueued(EventAfter(0.016f)));
    EXPECT_FALSE(scene.IsSoundEnabled());
    scene.PauseSounds();
    scene.ResumeSounds();
    scene.SetSoundVolume(40);
    // With sound disabled, the volume set above is not kept.
    EXPECT_EQ(scene.GetSoundVolume(), 0);
    EXPECT_FALSE(scene.IsSoundEnabled());

    scene.AddWindow(nullptr, 640, 480, false);
    // With one window added, even a null one, the count returned is 1.
    EXPECT_EQ(scene.SyncCameras(), 1);
}

TEST(BaseApplicationFrameTest, TextScaleByMainWindowWidth)
{
    // The boundaries are inclusive: up to 640 gives 1.5, up to 800 gives 1.35, 1024 gives 1.2, up
    // to 1280 gives 1.1, and wider gives 1.0.
    for (const auto& [width, scale] :
        {std::pair{640u, 1.5f}, {641u, 1.35f}, {800u, 1.35f}, {1024u, 1.2f}, {1280u, 1.1f}, {1281u, 1.0f}})
        EXPECT_FLOAT_EQ(BaseApplication::TextScaleForWidth(width), scale) << width;
}
