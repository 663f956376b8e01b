/*
 * Turns a fish's speed factor, acceleration and goal into playback rates and a body wave, and
 * steps its roll during a stay at the surface. Every curve is read by linear interpolation between
 * evenly spaced samples. The body wave is scaled by the clamped front-fin rate. CFishRoll is drawn
 * once per swim and then stepped once per frame.
 */
#include "pond/FishAnimation.h"

#include "Engine/PerlinNoise.h"
#include "pond/FishGoals.h"
#include "pond/FishRandom.h"
#include "pond/FishTrajectory.h"

#include <OgreMath.h>

#include <algorithm>
#include <cmath>

namespace
{
const float kPi = Ogre::Math::PI;
// Jaw, gills and rear fins run a hair above their authored rate.
constexpr float kMouthRate = 1.001f;
} // namespace

float FishCurveValue(const std::vector<float>& values, float lo, float hi, float x)
{
    const size_t n = values.size();
    if (n == 0)
        return 0.0f;
    // A domain that is no interval (a zero maximum acceleration) has no step.
    if (n == 1 || !(hi > lo))
        return values[0];
    // Example: three values over [0, 1] give a step of 0.5, so x = 0.75 is position 1.5, which
    // goes to the last interval i = 1 and yields values[1] + (values[2] - values[1]) * 0.5.
    const float step = (hi - lo) / static_cast<float>(n - 1);
    const float position = (x - lo) / step;
    const size_t last = n - 2;
    // Truncated toward zero, then held to the intervals there are; a position
    // that is no number takes the first.
    size_t i = 0;
    // Positions below 1, negative ones included, use interval 0, and those past the last interval
    // use the last one, which is what extends the lines beyond lo and hi; with two values, last is
    // 0 and every x uses interval 0.
    if (position >= 1.0f)
        i = position < static_cast<float>(last) ? static_cast<size_t>(position) : last;
    const float x0 = lo + static_cast<float>(i) * step;
    return values[i] + (values[i + 1] - values[i]) * (x - x0) / step;
}

float FishAcceleration(float s, float sAhead, float accelTime)
{
    if (!(accelTime > 0.0f))
        return 0.0f;
    return (sAhead - s) / accelTime;
}

TFishAnimationRates ComputeFishAnimationRates(
    const TFishAnimationParameters& parameters, int kind, float w, float s, float r, float d)
{
    const float maxAccel = parameters.m_MaxAbsAccel;
    const float a = FishCurveValue(parameters.m_SpeedFactors, 0.0f, 1.0f, s);
    const float b = FishCurveValue(parameters.m_AccelFactors, -maxAccel, maxAccel, r);
    const float c = FishCurveValue(parameters.m_AmplitudeSpeedFactors, 0.0f, 1.0f, s);
    const float g = FishCurveValue(parameters.m_AmplitudeAccelFactors, -maxAccel, maxAccel, r);

    TFishAnimationRates rates;
    rates.m_Rate = std::clamp(a * b, 0.01f, 3.0f);
    float waveSpeed = parameters.m_BodySpeedBase;
    switch (kind) {
    case FISH_GOAL_AIR:
        // The wave speeds up with the goal weight: w = 1 gives 2.3 times the base, and w of 0 or
        // less gives the base itself.
        waveSpeed = parameters.m_BodySpeedBase * (1.0f + 1.3f * std::pow(std::max(w, 0.0f), 0.3f));
        if (w > 0.001f) {
            // A noise scale of 0 means gills without noise.
            const float scale = parameters.m_GillsAirNoiseScale;
            const float noise = scale != 0.0f ? PerlinNoise(0.4f, 0.5f, d / scale) : 0.0f;
            rates.m_MouthRate =
                kMouthRate * (1.0f + parameters.m_GillsAirFactor * std::max(0.0f, w + parameters.m_GillsAirNoiseFactor * noise));
        }
        break;
    // These kinds keep the base wave speed and the struct's default mouth rate.
    case FISH_GOAL_BOTTOM:
    case FISH_GOAL_RESEARCH:
        break;
    default:
        LogFishError(__LINE__);
        break;
    }
    // Both wave values scale with the clamped rate, so a fish whose fins are slowed down also
    // undulates more slowly and with less amplitude.
    rates.m_PhaseSpeed = rates.m_Rate * waveSpeed;
    rates.m_Amplitude = rates.m_Rate * c * parameters.m_BodyBaseAmplitude * g;
    return rates;
}

void CFishRoll::Draw()
{
    m_Roll = 0.0f;
    const float at70 = RandomRange(0.1f * kPi, 0.2f * kPi);
    const float atEnd = RandomRange(0.4f * kPi, 0.5f * kPi);
    if (RandomFraction() < 0.5f)
        SetTargets(-at70, -atEnd);
    else
        SetTargets(at70, atEnd);
}

void CFishRoll::SetTargets(float rollAt70, float rollAtEnd)
{
    m_RollAt70 = rollAt70;
    m_RollAtEnd = rollAtEnd;
}

float CFishRoll::GetTarget(float f) const
{
    if (f < 0.02f)
        return 0.0f;
    // A linear ramp from 0 at 2 % to the 70 % roll, then on to the end roll at 100 %; f = 0.36
    // gives half the 70 % roll, and f past 1 keeps extending the second line.
    if (f < 0.7f)
        return m_RollAt70 * (f - 0.02f) / 0.68f;
    return m_RollAt70 + (m_RollAtEnd - m_RollAt70) * (f - 0.7f) / 0.3f;
}

void CFishRoll::Step(bool bAir, float f, float w, float d, float dt)
{
    if (bAir && f > 0.01f) {
        const float roll = GetTarget(f) + PerlinNoise(0.3f, 0.5f, d / 80.0f) * 0.05f * kPi * w;
        m_Roll = std::clamp(roll, -kPi / 2.0f, kPi / 2.0f);
    } else {
        // Capping the step at the remaining roll lands it on zero instead of overshooting: a roll
        // of 0.1 with dt = 0.5 is set straight to 0.
        const float step = std::min(std::fabs(m_Roll), dt * 0.3f * kPi);
        m_Roll += m_Roll > 0.0f ? -step : step;
    }
    const bool bPast85 = bAir && f > 0.85f;
    m_bAirTrigger = bPast85 && !m_bPast85;
    m_bPast85 = bPast85;
}
