/*
 * Turns a distance along a fish's plan into a speed, reading the goal, the phase and the path's
 * shape from the trajectory it is given. GetSpeed scales the factor from GetSpeedFactor between
 * the minimum and maximum speed. It uses the unvisible speed instead when a camera exists and the
 * fish lies outside its rectangle.
 */
#include "pond/FishSpeedProfile.h"

#include "Engine/PerlinNoise.h"
#include "Engine/util/EngineLog.h"
#include "pond/FishTrajectory.h"

#include <algorithm>
#include <cmath>

float CFishSpeedProfile::GetSpeed(float distance)
{
    const TFishPose pose = m_pTrajectory->GetPose(distance, false);
    float speed = m_Parameters.m_UnvisibleSpeed;
    // With no camera the fish counts as seen. For example, a minimum of 10, a maximum of 30 and a
    // factor of 0.5 give 20.
    if (!m_pTrajectory->GetCamera() || m_pTrajectory->IsInsideVisibleRect(pose.m_Position))
        speed = m_Parameters.m_MinSpeed +
            GetSpeedFactor(distance) * (m_Parameters.m_MaxSpeed - m_Parameters.m_MinSpeed);
    // A NaN speed would freeze the fish for ever with its cells reserved.
    if (!std::isfinite(speed)) {
        if (!m_BadSpeedLogged)
            EngineLog("Fish speed is not a number: the fish stands still");
        m_BadSpeedLogged = true;
        return 0.0f;
    }
    return speed;
}

float CFishSpeedProfile::GetSpeedFactor(float distance)
{
    CFishPath& path = m_pTrajectory->GetPath();
    const float x = std::min(distance, path.GetLength());
    const auto [pGoal, w] = m_pTrajectory->GetGoalAt(x, true);
    // s is the fraction of the stay and is 0 on the approach; a also counts the approach's own
    // fraction.
    const float s = m_pTrajectory->GetPhaseFraction(x, false);
    const float a = m_pTrajectory->GetPhaseFraction(x, true);
    const int goalIndex = m_pTrajectory->GetPhaseAt(x).first;
    const auto& lengths = m_pTrajectory->GetPhaseLengths();
    float stay = 0.0f;
    if (goalIndex >= 0 && goalIndex < static_cast<int>(lengths.size())) {
        stay = lengths[static_cast<size_t>(goalIndex)].second;
        // An unrecorded stay counts as none.
        if (stay > 1e24f)
            stay = 0.0f;
    } else {
        LogFishError(__LINE__);
    }

    const TFishSpeedParameters& p = m_Parameters;
    float f = 0.5f;
    switch (pGoal ? pGoal->m_Kind : -1) {
    case FISH_GOAL_RESEARCH: {
        // A scale of (nearly) 0 would feed the noise infinity: no wavering.
        const float n =
            p.m_ResearchNoiseScale < 1e-6f ? 0.0f : PerlinNoise(0.4f, 0.3f, x / p.m_ResearchNoiseScale);
        f = 0.5f * (1.0f + p.m_ResearchNoiseFactor * std::fabs(n));
        break;
    }
    case FISH_GOAL_BOTTOM:
        // With smoothing, w rises from 0 to 1 toward the stay's middle, where the factor falls to
        // half the bottom factor.
        f = 0.5f * (1.0f + (p.m_BottomMinFactor - 1.0f) * w);
        break;
    case FISH_GOAL_AIR: {
        float g = 1.0f;
        if (s < 0.00001f) {
            // The second half of the way up slows to the pre factor.
            if (stay > 0.00001f && a > 0.5f)
                g = 1.0f + (p.m_AirPreFactor - 1.0f) * (2.0f * a - 1.0f);
        } else if (s < 0.3f) {
            // The factor runs from the pre factor at the stay's start to the minimum at s = 0.3.
            // The later pieces join on from there: linear up to the accelerate factor at 0.75,
            // then up to 1 at s = 1.
            g = p.m_AirPreFactor +
                (p.m_AirMinFactor - p.m_AirPreFactor) * std::pow(s / 0.3f, 1.0f - 2.9999998f * s);
        } else if (s < 0.75f) {
            g = p.m_AirMinFactor + (p.m_AirAccelerateFactor - p.m_AirMinFactor) * (s - 0.3f) / 0.45f;
        } else {
            g = p.m_AirAccelerateFactor +
                (1.0f - p.m_AirAccelerateFactor) * std::pow(4.0f * (s - 0.75f), 2.1f - 1.5999999f * s);
        }
        f = 0.5f * g;
        break;
    }
    default:
        break;
    }

    // The noise fades out in the middle of a stay.
    f *= 1.0f + 0.1f * PerlinNoise(0.4f, 0.3f, x / 117.0f) * std::pow(1.0f - w, 6.0f);

    const float length = path.GetLength();
    const float z1 = path.GetPose(std::min(length - 0.2f, x + m_HalfLength)).m_Position.z;
    const float z0 = path.GetPose(std::max(0.0f, x - m_HalfLength)).m_Position.z;
    // The slope is taken over halfLength either side of x, with both ends kept on the path. A
    // factor up of 2 and k = 0.5 give a lift of 1.25.
    const float k = (z1 - z0) / m_HalfLength;
    const float lift =
        k < 0.0f ? 1.0f + k * (1.0f - p.m_LiftingFactorDown) / 2.0f : 1.0f + k * (p.m_LiftingFactorUp - 1.0f) / 2.0f;
    return std::clamp(f * lift, 0.0f, 1.0f);
}
