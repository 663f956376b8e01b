/*
 * Poses a fish's body bones in two passes: Advance computes every segment's angle once a frame
 * from the trajectory functor and the wave settings, and Modify then sets each bone from its
 * stored angle. Without a functor, both return at once. The damping that Advance derives from a
 * frame's total bend only takes effect in the following frame.
 */
#include "pond/FishBodyModifier.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "pond/TrajectoryFunctorInterface.h"

#include <OgreMath.h>
#include <OgreNode.h>
#include <OgreSceneNode.h>

#include <algorithm>
#include <cmath>

namespace
{
const float kTwoPi = Ogre::Math::TWO_PI;

Ogre::Vector2 Normalised(Ogre::Vector2 v)
{
    const float length = v.length();
    // A zero vector comes back unchanged instead of being divided by zero, and its cross product
    // with anything is then 0.
    return length > 0.0f ? v / length : v;
}

// In the water's plane.
Ogre::Vector2 Flat(const Ogre::Vector3& v)
{
    return Ogre::Vector2(v.x, v.y);
}

// The sine of the turn from a to b.
float Cross(const Ogre::Vector2& a, const Ogre::Vector2& b)
{
    return std::clamp(b.y * a.x - b.x * a.y, -1.0f, 1.0f);
}
} // namespace

void CFishBodyModifier::AddSegment(Ogre::Node* pBone)
{
    TBodySegment segment;
    segment.m_pBone = pBone;
    segment.m_InitialOrientation = pBone->getOrientation();
    // The first segment sits at distance 0, and each later one adds twice its bone's offset from
    // its parent; later bones with offsets of 10 and 12 get 20 and 44.
    if (!m_Segments.empty())
        segment.m_Distance = m_Segments.back().m_Distance + 2.0f * pBone->getPosition().length();
    m_Segments.push_back(segment);
}

void CFishBodyModifier::SetWaveParameters(float phaseSpeed, float waveNumber, float amplitude, float normaliser)
{
    m_PhaseSpeed = phaseSpeed;
    m_WaveNumber = waveNumber;
    m_Amplitude = amplitude;
    m_Normaliser = normaliser;
}

void CFishBodyModifier::Advance(float dt)
{
    if (!m_pFunctor)
        return;
    const size_t n = m_Segments.size();
    const float speedShare = std::min(m_Speed / 200.0f, 1.0f);
    const auto u = [this](size_t j) { return m_WaveNumber * m_Segments[j].m_Distance - m_Phase; };
    float bendSum = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        TBodySegment& segment = m_Segments[i];
        // The weight climbs by 0.1 per segment and stays at 1 from the tenth segment on; at speed
        // 100 the fifth segment (w = 0.5) takes 0.5 * 0.5 + 0.5 = 0.75 of the path's bend.
        const float w = std::min(0.1f * static_cast<float>(i + 1), 1.0f);

        // The turn of the path at this segment, both sides pointing tailwards.
        const Ogre::Vector3 here = m_pFunctor->GetPosition(segment.m_Distance);
        // The end segments use the path direction in place of a missing neighbour.
        const Ogre::Vector2 d = Normalised(i > 0 ? Flat(here - m_pFunctor->GetPosition(m_Segments[i - 1].m_Distance))
                                                 : -Flat(m_pFunctor->GetDirection(segment.m_Distance)));
        const Ogre::Vector2 e = Normalised(i + 1 < n ? Flat(m_pFunctor->GetPosition(m_Segments[i + 1].m_Distance) - here)
                                                     : -Flat(m_pFunctor->GetDirection(segment.m_Distance)));
        // Slow fish follow the path with their front only.
        const float bend = -std::atan2(Cross(d, e), std::clamp(e.x * d.x + e.y * d.y, -1.0f, 1.0f)) *
                           (w * speedShare + (1.0f - w));
        segment.m_Angle = bend;
        bendSum += bend;

        m_Phase = std::fmod(m_Phase + dt * m_PhaseSpeed, kTwoPi);
        if (m_Phase < 0.0f)
            m_Phase += kTwoPi;

        // The turn between the sine's slopes on both sides of the segment.
        const float ui = u(i);
        // The last segment has no next slope: b is the zero vector, so its wave bend is 0.
        const float uNext = i + 1 < n ? u(i + 1) : ui;
        const Ogre::Vector2 a =
            i > 0 ? Normalised(Ogre::Vector2(ui - u(i - 1), m_Amplitude * (std::sin(ui) - std::sin(u(i - 1)))))
                  : Ogre::Vector2(1.0f, 0.0f);
        const Ogre::Vector2 b = Normalised(Ogre::Vector2(uNext - ui, m_Amplitude * (std::sin(uNext) - std::sin(ui))));
        // The bend grows with the index over the normaliser (i = 4 with a normaliser of 10 gives
        // 0.5); front segments take the damping, while segments with w = 1 ignore it.
        const float wave = -std::asin(Cross(a, b)) * (static_cast<float>(i + 1) / m_Normaliser) *
                           ((1.0f - w * w) * m_Damping + w * w);
        segment.m_Angle += wave;
    }
    // A sharply bent body swims the next frame with a calmer front.
    m_Damping = std::max(0.0f, 1.0f - std::fabs(bendSum) / (0.4f * Ogre::Math::PI));
}

void CFishBodyModifier::Modify(Ogre::Node* pBone)
{
    if (!m_pFunctor)
        return;
    for (const TBodySegment& segment : m_Segments) {
        // A linear search; the turn about -Y is applied to the orientation captured in AddSegment,
        // so angles never build up from frame to frame.
        if (segment.m_pBone == pBone) {
            pBone->setOrientation(
                Ogre::Quaternion(Ogre::Radian(segment.m_Angle), Ogre::Vector3::NEGATIVE_UNIT_Y) *
                segment.m_InitialOrientation);
            return;
        }
    }
    EngineLog(FormatString("%s: Cannot find segment for object %s", "CFishBodyModifier::Modify", pBone->getName().c_str()));
}

void CFishBodyModifier::Modify(Ogre::SceneNode* pNode)
{
    Modify(static_cast<Ogre::Node*>(pNode));
}
