// How a swimming fish moves its body and fins: the tuning of its animation,
// the curves that turn its speed and acceleration into playback rates and a
// body wave, and the roll onto its side during a stay at the surface. Plain
// arithmetic, so that the object control's choices can be checked alone.
#pragma once

#include <vector>

// The animation block of the fish settings.
struct TFishAnimationParameters
{
    // Phase speed of the body wave.
    float m_BodySpeedBase = 0.0f;
    // Over the speed factor in [0, 1].
    std::vector<float> m_SpeedFactors;
    // Seconds ahead at which the acceleration is judged.
    float m_AccelTime = 0.0f;
    float m_MaxAbsAccel = 0.0f;
    // Over the acceleration in [-max, +max].
    std::vector<float> m_AccelFactors;
    float m_GillsAirFactor = 0.0f;
    float m_GillsAirNoiseFactor = 0.0f;
    float m_GillsAirNoiseScale = 0.0f;
    float m_BodyBaseAmplitude = 0.0f;
    std::vector<float> m_AmplitudeSpeedFactors;
    std::vector<float> m_AmplitudeAccelFactors;
    // Kept with the block; the pose does not use them.
    float m_NoiseRotationAmplitude = 0.0f;
    float m_NoiseRotationScale = 0.0f;
};

// Values at evenly spaced points of [lo, hi], joined by straight lines and
// extended beyond both ends. No values give 0, one value is held everywhere,
// and so is the first value of a domain that is no interval.
float FishCurveValue(const std::vector<float>& values, float lo, float hi, float x);

// The change of the speed factor per second: from the factor now (s) to the
// factor after the acceleration time (sAhead); 0 without such a time.
float FishAcceleration(float s, float sAhead, float accelTime);

struct TFishAnimationRates
{
    // Playback rate of the front fins, clamped to [0.01, 3].
    float m_Rate = 0.01f;
    // Jaw and gills.
    float m_MouthRate = 1.001f;
    // The body wave handed to the body modifier.
    float m_PhaseSpeed = 0.0f;
    float m_Amplitude = 0.0f;
};

// kind: the goal kind the fish swims for, w its weight there (1 mid-stay);
// s and r: the speed factor and the acceleration; d: the distance swum, which
// drives the gills' noise. An unknown kind is logged and swims as Bottom does.
TFishAnimationRates ComputeFishAnimationRates(
    const TFishAnimationParameters& parameters, int kind, float w, float s, float r, float d);

// The roll onto the side while a fish stays at the surface: from level to a
// drawn roll at 70 % of the stay and a steeper one at its end, wavering a
// little; elsewhere it returns to level at 0.3 pi radians a second. Also the
// frame in which the stay passes 85 %, when the fish gulps air.
class CFishRoll
{
public:
    // A new swim: level, with new targets on a random side.
    void Draw();
    void SetTargets(float rollAt70, float rollAtEnd);

    // One frame: bAir whether the goal is Air, f the progress through the
    // stay, w the goal weight, d the distance swum, dt the scaled frame time.
    void Step(bool bAir, float f, float w, float d, float dt);
    // The roll the stay asks for at progress f (no wavering).
    float GetTarget(float f) const;

    float GetRoll() const { return m_Roll; }
    // Set in the one frame in which the stay passes 85 %.
    bool IsAirTriggered() const { return m_bAirTrigger; }

private:
    float m_Roll = 0.0f;
    float m_RollAt70 = 0.0f;
    float m_RollAtEnd = 0.0f;
    bool m_bPast85 = false;
    bool m_bAirTrigger = false;
};
