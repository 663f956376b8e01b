// The free-path search: which way a fish at the end of its plan can turn, and
// how far it can swim, without its body entering a solid cell or one another
// fish has reserved.
#include "pond/AquaVolume.h"
#include "pond/FishRandom.h"

#include "Engine/DirectionAngles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;

// v clamped into [lo, hi]; hi wins when the window is empty.
float Clamp(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

// An angle in degrees wrapped into (-180, 180].
float WrapDegrees(float angle)
{
    const float wrapped = std::remainder(angle, 360.0f);
    return wrapped == -180.0f ? 180.0f : wrapped;
}
} // namespace

Ogre::Vector3 CAquaVolume::FindOpenDirection(const TFishPose& start, const Ogre::Vector2& angles,
    const Ogre::Vector3& bodySize, float step, float segmentLength, float anchor) const
{
    const float yawRange = angles.x * kRadians;
    const float pitchOffset = angles.y * kRadians;
    if (!(yawRange >= 0.0f))
        return Ogre::Vector3::ZERO;
    // The turn at which a segment of this length moves sideways by one body
    // width; turning by less tries nothing new.
    const float s = segmentLength;
    const float delta = std::acos(Clamp(std::sqrt(s * s - bodySize.y * bodySize.y) / s, -1.0f, 1.0f));
    // A segment no longer than the body is wide has no such turn: only
    // straight on is tried. Beyond a half turn every heading has been tried.
    const bool bFan = delta > 1e-4f;
    const float range = std::min(yawRange, std::numbers::pi_v<float>);
    float yaw0 = 0.0f;
    float pitch0 = 0.0f;
    DirectionToAngles(start.m_Direction, yaw0, pitch0);
    for (float k = 0.0f; k <= range; k += delta) {
        // At k = 0 both sides are the same heading.
        for (float side = k > 0.0f ? -1.0f : 1.0f; side <= 1.0f; side += 2.0f) {
            const Ogre::Vector3 direction = AnglesToDirection(yaw0 + side * k, pitch0 + pitchOffset).normalisedCopy();
            const TAquaBox box = MakeBodyBox({start.m_Position, direction}, bodySize, anchor);
            if (FreeDistance(box, direction, step, s) >= s - 1.1920929e-7f)
                return direction;
        }
        if (!bFan)
            break;
    }
    return Ogre::Vector3::ZERO;
}

bool CAquaVolume::PlanSegment(const TFishPose& start, const Ogre::Vector3& bodySize, float anchor,
    const Ogre::Vector2& limits, const Ogre::Vector2& bias, float maxLength, bool bNoCentrePull, Ogre::Vector3& point,
    Ogre::Vector3& direction) const
{
    const Ogre::Vector3& p = start.m_Position;
    const float L = bodySize.x;
    const float yawRange = limits.x;
    const float pitchRange = limits.y;
    float yaw0 = 0.0f;
    float pitch0 = 0.0f;
    DirectionToAngles(start.m_Direction, yaw0, pitch0);
    const float startPitch = pitch0 * kDegrees;

    // Far from the middle the fish is drawn back to it: not at all within 100,
    // fully from 400 on.
    float pull = 0.0f;
    float centreYaw = 0.0f;
    if (!bNoCentrePull) {
        pull = Clamp((std::sqrt(p.x * p.x + p.y * p.y) - 100.0f) / 300.0f, 0.0f, 1.0f);
        float yawToCentre = yaw0;
        float pitchToCentre = 0.0f;
        DirectionToAngles(Ogre::Vector3(-p.x, -p.y, 0.0f), yawToCentre, pitchToCentre);
        // Yaws lie in [-90, 270] degrees: the turn is the shorter way round.
        centreYaw = WrapDegrees((yawToCentre - yaw0) * kDegrees);
    }
    const float length = RandomRange(2.0f * L, 2.2f * L);
    // The pitch changes within its range and the new pitch stays within 45
    // degrees of level.
    const float pitchLow = std::max(-pitchRange, -45.0f - startPitch);
    const float pitchHigh = std::min(pitchRange, 45.0f - startPitch);

    // Straight on, or failing that which way up or down there is room.
    const Ogre::Vector3 straight =
        FindOpenDirection(start, Ogre::Vector2(yawRange, 0.0f), bodySize, L, length, anchor);
    const bool bStraight = straight.squaredLength() >= 1e-12f;
    float pitchOffset = 0.0f;
    if (!bStraight) {
        if (FindOpenDirection(start, Ogre::Vector2(yawRange, -pitchRange), bodySize, L, length, anchor).squaredLength() >= 1e-12f)
            pitchOffset = -pitchRange;
        if (FindOpenDirection(start, Ogre::Vector2(yawRange, pitchRange), bodySize, L, length, anchor).squaredLength() >= 1e-12f)
            pitchOffset += pitchRange;
    }

    const auto tryDirection = [&](const Ogre::Vector3& candidate, Ogre::Vector3& end) {
        const float d = FreeDistance(MakeBodyBox({p, candidate}, bodySize, anchor), candidate, L, 2.2f * L);
        if (!(d >= length))
            return false;
        end = p + candidate * std::min({0.8f * d, length, maxLength});
        return true;
    };

    // Rings of turns ever further from the bias, each tried to both sides.
    const float yawLimit = yawRange * (1.0f + pull);
    for (int ring = 0; ring <= 10; ++ring) {
        const float theta = 0.5f + 0.1f * static_cast<float>(ring);
        const float offset = RandomRange((1.0f - std::cos(theta - 0.1f)) * (yawRange - bias.x),
            (1.0f - std::cos(theta)) * (yawRange - bias.x));
        Ogre::Vector3 points[2];
        Ogre::Vector3 directions[2];
        int found = 0;
        for (const float side : {-1.0f, 1.0f}) {
            const float yawTurn = (RandomGauss() * m_YawSpread + bias.x + side * offset) * (1.0f - pull) + centreYaw * pull;
            const float yaw = Clamp(yawTurn, -yawLimit, yawLimit);
            const float pitch = Clamp(RandomGauss() * m_PitchSpread + bias.y + pitchOffset, pitchLow, pitchHigh);
            const Ogre::Vector3 candidate =
                AnglesToDirection(yaw0 + yaw * kRadians, pitch0 + pitch * kRadians).normalisedCopy();
            if (tryDirection(candidate, points[found])) {
                directions[found] = candidate;
                ++found;
            }
        }
        if (found > 0) {
            const int chosen = CRand() % found;
            point = points[chosen];
            direction = directions[chosen];
            return true;
        }
    }
    if (bStraight && tryDirection(straight, point)) {
        direction = straight;
        return true;
    }
    return false;
}
