// A fish's animation arithmetic: curves over speed and acceleration, the
// playback rates and body wave they give, the roll during a stay at the
// surface and the one frame in which the fish gulps air.
#include "pond/FishAnimation.h"
#include "pond/FishGoals.h"
#include "platform/crand.h"

#include "FishLogLines.h"

#include <gtest/gtest.h>

#include <OgreMath.h>

#include <cmath>
#include <limits>

namespace
{
const float kPi = Ogre::Math::PI;

// The rates test reads the speed curve over speeds 0 to 1 and the acceleration curves over -1 to
// 1. Speed 0.5 gives 1.0 and acceleration -1 gives 0.8.
TFishAnimationParameters ShippedAnimation()
{
    TFishAnimationParameters p;
    p.m_BodySpeedBase = 1.0f;
    p.m_SpeedFactors = {0.4f, 1.0f, 1.8f};
    p.m_AccelTime = 0.5f;
    p.m_MaxAbsAccel = 1.0f;
    p.m_AccelFactors = {0.8f, 1.0f, 1.5f};
    p.m_GillsAirFactor = 1.5f;
    p.m_GillsAirNoiseFactor = 0.5f;
    p.m_GillsAirNoiseScale = 60.0f;
    p.m_BodyBaseAmplitude = 0.4f;
    p.m_AmplitudeSpeedFactors = {0.6f, 1.0f};
    p.m_AmplitudeAccelFactors = {1.0f, 1.0f, 1.3f};
    return p;
}
} // namespace

// The points sit evenly over [lo, hi], so three points over [0, 1] fall at 0, 0.5 and 1. For
// example, x 0.25 lies halfway from 0.4 to 1.0 and gives 0.7. Outside the domain the end
// interval's slope carries on. Over [-1, 1] with {0.8, 1, 1.5}, x -2 is one unit below -1 at slope
// 0.2 and gives 0.6; x 3 is two units above 1 at slope 0.5 and gives 2.5.
TEST(FishAnimationTest, CurveLooksUpBetweenItsPointsAndExtendsItsEnds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        std::vector<float> m_Values;
        float m_Lo, m_Hi, m_X, m_Expected;
    } cases[] = {
        {{}, 0.0f, 1.0f, 0.5f, 0.0f},                     // no points
        {{7.0f}, 0.0f, 1.0f, 5.0f, 7.0f},                 // one point, everywhere
        {{0.4f, 1.0f, 1.8f}, 0.0f, 1.0f, 0.25f, 0.7f},    // inside the first interval
        {{0.4f, 1.0f, 1.8f}, 0.0f, 1.0f, 0.75f, 1.4f},    // inside the last
        {{0.4f, 1.0f, 1.8f}, 0.0f, 1.0f, 1.0f, 1.8f},     // at the upper end
        {{0.8f, 1.0f, 1.5f}, -1.0f, 1.0f, -2.0f, 0.6f},   // below: the first interval extended
        {{0.8f, 1.0f, 1.5f}, -1.0f, 1.0f, 3.0f, 2.5f},    // above: the last extended
        {{0.8f, 1.0f, 1.5f}, 0.0f, 0.0f, 0.3f, 0.8f},     // a zero-width domain: the first value
        {{0.8f, 1.0f, 1.5f}, 1.0f, -1.0f, 0.3f, 0.8f},    // an upside-down domain likewise
        {{0.8f, 1.0f, 1.5f}, -1.0f, 1.0f, nan, nan},      // no number stays inside the list
    };
    for (const auto& c : cases) {
        const float value = FishCurveValue(c.m_Values, c.m_Lo, c.m_Hi, c.m_X);
        // A NaN position has no order against the points, so only "not a number" is checked and no
        // distance is measured.
        if (std::isnan(c.m_Expected))
            EXPECT_TRUE(std::isnan(value));
        else
            EXPECT_NEAR(value, c.m_Expected, 1e-5f) << "x " << c.m_X << " over [" << c.m_Lo << ", " << c.m_Hi << "]";
    }
}

// The expected rate is the base times the speed factor times the acceleration factor, kept within
// 0.01 to 3. Slowing hard, speed 0 gives 0.4 and acceleration -1 gives 0.8, so 0.32. An empty
// speed curve yields 0, which rises to 0.01. Flat factors of 5 times 1.5 give 7.5, which is held
// at 3. Outside the surface kind with weight, the phase speed equals the rate. At the surface with
// weight 1 and no noise, the mouth rate grows by 1 + 1.5, the gills air factor.
TEST(FishAnimationTest, RatesFollowSpeedAndAccelerationAndStayFinite)
{
    CFishLogLines log;
    const TFishAnimationParameters shipped = ShippedAnimation();
    TFishAnimationParameters noSpeedCurve = shipped;
    noSpeedCurve.m_SpeedFactors.clear();
    TFishAnimationParameters noMaxAccel = shipped;
    noMaxAccel.m_MaxAbsAccel = 0.0f;
    TFishAnimationParameters noNoiseScale = shipped;
    noNoiseScale.m_GillsAirNoiseScale = 0.0f;
    TFishAnimationParameters fast = shipped;
    fast.m_SpeedFactors = {5.0f, 5.0f};

    const struct
    {
        const char* m_Name;
        const TFishAnimationParameters& m_Parameters;
        int m_Kind;
        float m_W, m_S, m_R;
        float m_Rate, m_MouthRate, m_PhaseSpeed;
    } cases[] = {
        {"steady at half speed", shipped, FISH_GOAL_BOTTOM, 0.0f, 0.5f, 0.0f, 1.0f, 1.001f, 1.0f},
        {"slowing hard", shipped, FISH_GOAL_RESEARCH, 0.0f, 0.0f, -1.0f, 0.32f, 1.001f, 0.32f},
        {"an empty speed curve gives the slowest rate", noSpeedCurve, FISH_GOAL_BOTTOM, 0.0f, 0.5f, 0.0f, 0.01f,
            1.001f, 0.01f},
        {"the fastest rate is 3", fast, FISH_GOAL_BOTTOM, 0.0f, 1.0f, 1.0f, 3.0f, 1.001f, 3.0f},
        {"a zero maximum acceleration takes the curves' first values", noMaxAccel, FISH_GOAL_BOTTOM, 0.0f, 0.5f,
            0.3f, 0.8f, 1.001f, 0.8f},
        {"at the surface with no weight", shipped, FISH_GOAL_AIR, 0.0f, 0.5f, 0.0f, 1.0f, 1.001f, 1.0f},
        {"mid-stay at the surface, gills without noise", noNoiseScale, FISH_GOAL_AIR, 1.0f, 0.5f, 0.0f, 1.0f,
            1.001f * 2.5f, 2.3f},
    };
    for (const auto& c : cases) {
        // The arguments are the parameters, the goal kind, the surface weight, the speed and the
        // acceleration, with the last argument the same in every case.
        const TFishAnimationRates rates = ComputeFishAnimationRates(c.m_Parameters, c.m_Kind, c.m_W, c.m_S, c.m_R, 123.0f);
        EXPECT_NEAR(rates.m_Rate, c.m_Rate, 1e-5f) << c.m_Name;
        EXPECT_NEAR(rates.m_MouthRate, c.m_MouthRate, 1e-5f) << c.m_Name;
        EXPECT_NEAR(rates.m_PhaseSpeed, c.m_PhaseSpeed, 1e-5f) << c.m_Name;
        // The amplitude is only required to be finite, which catches a division by the zero
        // maximum acceleration or an empty curve.
        EXPECT_TRUE(std::isfinite(rates.m_Amplitude)) << c.m_Name;
    }
    // No case above may log; the error line below comes only from the unknown kind.
    EXPECT_FALSE(log.Contains("Error in Fish"));
    // A kind the school does not know swims as Bottom does, and says so.
    const TFishAnimationRates unknown = ComputeFishAnimationRates(shipped, 7, 1.0f, 0.5f, 0.0f, 0.0f);
    // The unknown kind gets weight 1, yet its mouth rate stays at the Bottom value 1.001, so the
    // surface weight is not applied to it.
    EXPECT_NEAR(unknown.m_MouthRate, 1.001f, 1e-6f);
    EXPECT_NEAR(unknown.m_PhaseSpeed, 1.0f, 1e-6f);
    EXPECT_TRUE(log.Contains("Error in Fish, line"));
}

TEST(FishAnimationTest, AccelerationNeedsAnAccelerationTime)
{
    // The change of 0.5 in speed, from 0.2 to 0.7, over an acceleration time of 0.5 gives 1.0.
    EXPECT_FLOAT_EQ(FishAcceleration(0.2f, 0.7f, 0.5f), 1.0f);
    // A zero, negative or NaN time would divide into an infinite or NaN acceleration, so each of
    // them must give 0.
    for (const float time : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(FishAcceleration(0.2f, 0.7f, time), 0.0f) << time;
}

TEST(FishAnimationTest, RollFollowsTheStayAndReturnsToLevelAfterIt)
{
    CFishRoll roll;
    // The first argument is the target at f 0.7 and the second the target at the stay's end.
    roll.SetTargets(0.15f * kPi, 0.45f * kPi);
    const struct
    {
        float m_F, m_Target;
    } schedule[] = {
        {0.0f, 0.0f},
        {0.019f, 0.0f},
        {0.02f, 0.0f},
        {0.36f, 0.075f * kPi},
        {0.7f, 0.15f * kPi},
        {0.85f, 0.3f * kPi},
        {1.0f, 0.45f * kPi},
    };
    // The target is level up to f 0.02, then rises linearly to the first target at 0.7. At 0.36,
    // halfway from 0.02 to 0.7, it is 0.075 pi. From there it rises linearly to the end target, so
    // 0.85 gives 0.3 pi.
    for (const auto& s : schedule)
        EXPECT_NEAR(roll.GetTarget(s.m_F), s.m_Target, 1e-5f) << "f " << s.m_F;

    // Along a stay the roll stays near its target (the wavering is at most
    // 0.05 pi) and never beyond a quarter turn.
    CFishRoll steep;
    // An end target of exactly 0.5 pi plus wavering could pass a quarter turn, so the check holds
    // the roll to the target clamped at pi / 2.
    steep.SetTargets(0.2f * kPi, 0.5f * kPi);
    for (int i = 0; i <= 100; ++i) {
        const float f = static_cast<float>(i) / 100.0f;
        steep.Step(true, f, 1.0f, 10.0f * static_cast<float>(i), 0.02f);
        // The first step starts from level, so the roll is compared with its target only after
        // that step.
        if (f > 0.01f) {
            EXPECT_NEAR(steep.GetRoll(), std::min(steep.GetTarget(f), kPi / 2.0f), 0.05f * kPi + 1e-5f) << f;
        }
        EXPECT_LE(std::fabs(steep.GetRoll()), kPi / 2.0f) << f;
    }
    // Leaving the stay: 0.3 pi a second back to level, then level.
    const float start = steep.GetRoll();
    // Outside a stay, one 1 s step takes 0.3 pi off the roll.
    steep.Step(false, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(steep.GetRoll(), start - 0.3f * kPi, 1e-5f);
    // A 10 s step would take off 3 pi, but the roll stops at exactly level and does not pass it.
    steep.Step(false, 0.0f, 0.0f, 0.0f, 10.0f);
    EXPECT_EQ(steep.GetRoll(), 0.0f);
}

TEST(FishAnimationTest, DrawnRollTargetsLieInTheirRangesOnEitherSide)
{
    // The seed is fixed so that the 200 draws and the side counts repeat from run to run.
    CSRand(5);
    int left = 0;
    for (int i = 0; i < 200; ++i) {
        CFishRoll roll;
        roll.Draw();
        const float end = roll.GetTarget(1.0f);
        const float at70 = roll.GetTarget(0.7f);
        EXPECT_GE(std::fabs(at70), 0.1f * kPi - 1e-5f);
        EXPECT_LE(std::fabs(at70), 0.2f * kPi + 1e-5f);
        EXPECT_GE(std::fabs(end), 0.4f * kPi - 1e-5f);
        EXPECT_LE(std::fabs(end), 0.5f * kPi + 1e-5f);
        // The midway and end targets share one side.
        EXPECT_EQ(at70 > 0.0f, end > 0.0f);
        left += end > 0.0f;
    }
    // About half of the 200 draws should land on each side; bounds of 70 and 130 allow for chance.
    EXPECT_GT(left, 70);
    EXPECT_LT(left, 130);
}

// The trigger fires only in the step whose f passes 0.85 during a stay. Staying at 0.86 or going
// on to 0.95 does not fire it again. A frame away from the surface ends the stay. The next stay
// fires at 0.851.
TEST(FishAnimationTest, AirTriggerFiresInTheOneFrameThatPasses85Percent)
{
    CFishRoll roll;
    int fired = 0;
    float firedAt = -1.0f;
    // Two stays at the surface, a swim elsewhere between them; a pause after 85 %.
    const std::vector<std::pair<bool, float>> frames = {{true, 0.5f}, {true, 0.84f}, {true, 0.86f}, {true, 0.86f},
        {true, 0.95f}, {false, 0.9f}, {false, 0.0f}, {true, 0.1f}, {true, 0.851f}, {true, 0.99f}};
    std::vector<bool> triggers;
    for (const auto& [bAir, f] : frames) {
        roll.Step(bAir, f, 1.0f, 0.0f, 0.02f);
        triggers.push_back(roll.IsAirTriggered());
        if (roll.IsAirTriggered() && firedAt < 0.0f)
            firedAt = f;
        fired += roll.IsAirTriggered();
    }
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(triggers, (std::vector<bool>{false, false, true, false, false, false, false, false, true, false}));
    EXPECT_FLOAT_EQ(firedAt, 0.86f);
    // A stay that never gets past 85 % never fires.
    CFishRoll shortStay;
    // std::min keeps float steps that add up past 0.85 from giving a value above 0.85, so f
    // reaches 0.85 at most and never passes it.
    for (float f = 0.0f; f <= 0.85f; f += 0.01f) {
        shortStay.Step(true, std::min(f, 0.85f), 1.0f, 0.0f, 0.02f);
        EXPECT_FALSE(shortStay.IsAirTriggered()) << f;
    }
}
