// How fast a fish swims at a distance along its plan: a factor in [0, 1]
// shaped by the goal's kind and phase (slowing and speeding up around the
// surface, dawdling at the bottom, wavering while exploring), a little noise
// and climbing or diving, scaled between the minimum and maximum speed; a
// fixed speed outside the camera's visible rectangle.
#pragma once

class CFishTrajectory;

// The speed block of the fish settings, in the tuning tree's order.
struct TFishSpeedParameters
{
    float m_MaxSpeed = 0.0f;
    float m_MinSpeed = 0.0f;
    float m_UnvisibleSpeed = 0.0f;
    float m_AirPreFactor = 0.0f;
    float m_AirMinFactor = 0.0f;
    float m_AirAccelerateFactor = 0.0f;
    float m_ResearchNoiseScale = 0.0f;
    float m_ResearchNoiseFactor = 0.0f;
    float m_BottomMinFactor = 0.0f;
    float m_LiftingFactorDown = 0.0f;
    float m_LiftingFactorUp = 0.0f;
};

class CFishSpeedProfile
{
public:
    CFishSpeedProfile(CFishTrajectory* pTrajectory, float halfLength)
        : m_pTrajectory(pTrajectory), m_HalfLength(halfLength)
    {
    }

    void SetParameters(const TFishSpeedParameters& parameters) { m_Parameters = parameters; }
    // Scene units per second; 0 (logged once) when the settings make it no number.
    float GetSpeed(float distance);
    float GetSpeedFactor(float distance);

private:
    TFishSpeedParameters m_Parameters;
    CFishTrajectory* m_pTrajectory;
    float m_HalfLength;
    bool m_BadSpeedLogged = false;
};
