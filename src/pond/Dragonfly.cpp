/*
 * Flies one of several dragonfly nodes through a box. The insect stays hidden for a random delay;
 * then a random record appears on a side of the box, turns towards its first segment and flies it.
 * Flying alternates with resting, and the dragonfly disappears after being out of the camera's
 * view for too long. States are names whose start, do and stop handlers sit in a map and are run
 * by Update; each of them shares the segment, timers and current record index. A looping wing
 * sound is chosen by a picker, and its volume follows the insect's distance from the box centre.
 */
#include "pond/Dragonfly.h"

#include "audio/BASSSoundManager.h"
#include "pond/FishRandom.h"

#include <OgreCamera.h>
#include <OgreSceneNode.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The state names are built once and joined with start, do or stop to form the handler keys.
const std::string kFly = "Fly";
const std::string kFlyRotate = "FlyRotate";
const std::string kRotate = "Rotate";
const std::string kStay = "Stay";

// Returns from plus a random fraction of the span; a reversed range (from > to) works the same
// way.
float RandomIn(float from, float to)
{
    return from + RandomFraction() * (to - from);
}

// Inside these the wing sound plays at full volume; beyond the outer one it is silent.
constexpr float kFullVolumeDistance = 200.0f;
// Between the two distances the volume falls along a quarter sine.
constexpr float kSilentDistance = 350.0f;
} // namespace

// Turns the direction about Z by a random angle within plus or minus m_fMaxAngle and returns an
// offset of the given length. For example, direction (3, 0, 0) with angle 0 gives (length, 0, 0).
// A zero direction gives a zero offset.
Ogre::Vector3 CFlyForwardFunctor::SelectPoint(const Ogre::Vector3& direction, float length)
{
    const float angle = RandomIn(-m_fMaxAngle, m_fMaxAngle);
    Ogre::Vector3 turned = Ogre::Quaternion(Ogre::Radian(angle), Ogre::Vector3::UNIT_Z) * direction;
    if (turned.length() > 0.0f)
        turned.normalise();
    return turned * length;
}

CDragonfly::CDragonfly() : m_State(kStay)
{
    // Fills all four states' handlers; every stop handler does nothing.
    InitStates();
}

void CDragonfly::InitStates()
{
    const auto nothing = [] {};
    m_Handlers["start" + kFly] = [this] { StartFly(); };
    m_Handlers["do" + kFly] = [this] { DoFly(); };
    m_Handlers["stop" + kFly] = nothing;
    m_Handlers["start" + kStay] = [this] { StartStay(); };
    m_Handlers["do" + kStay] = nothing;
    m_Handlers["stop" + kStay] = nothing;
    m_Handlers["start" + kRotate] = [this] { StartRotate(); };
    m_Handlers["do" + kRotate] = [this] { DoRotate(); };
    m_Handlers["stop" + kRotate] = nothing;
    m_Handlers["start" + kFlyRotate] = [this] { StartFlyRotate(); };
    m_Handlers["do" + kFlyRotate] = [this] { DoFlyRotate(); };
    m_Handlers["stop" + kFlyRotate] = nothing;
}

void CDragonfly::AddSound(CBASSSound* pSound)
{
    // The index is taken before the push, so it equals the new sound's position, and Choose
    // returns a valid index into m_Sounds.
    m_SoundPicker.Add(static_cast<int>(m_Sounds.size()));
    m_Sounds.push_back(pSound);
}

DragonflyRecord* CDragonfly::GetDragonfly(unsigned index)
{
    // Returns null when the index is out of range.
    return index < m_Records.size() ? &m_Records[index] : nullptr;
}

DragonflyRecord* CDragonfly::GetCurrent()
{
    return GetDragonfly(static_cast<unsigned>(m_Current));
}

void CDragonfly::SetFlightArea(const Ogre::Vector3& min, const Ogre::Vector3& max)
{
    m_FlightMin = min;
    m_FlightMax = max;
}

void CDragonfly::SetMoveSpeed(float from, float to)
{
    m_fMoveSpeedFrom = from;
    m_fMoveSpeedTo = to;
}

void CDragonfly::SetSegmentLength(float from, float to)
{
    m_fSegmentLengthFrom = from;
    m_fSegmentLengthTo = to;
}

void CDragonfly::SetStayTime(float from, float to)
{
    m_fStayTimeFrom = from;
    m_fStayTimeTo = to;
}

void CDragonfly::SetAppearTime(float from, float to)
{
    m_fAppearTimeFrom = from;
    m_fAppearTimeTo = to;
    // Starts a new hidden wait drawn from the new range.
    Disappear();
}

// The sound keeps playing here; Update pauses it on its next hidden frame.
void CDragonfly::Disappear()
{
    m_bVisible = false;
    m_fAppearDelay = RandomIn(m_fAppearTimeFrom, m_fAppearTimeTo);
    m_AppearTimer.Restart();
    SetVisible(false);
}

void CDragonfly::SetVisible(bool bVisible)
{
    DragonflyRecord* pRecord = GetCurrent();
    if (pRecord && pRecord->m_pNode)
        pRecord->m_pNode->setVisible(bVisible, true);
}

// Uniform inside the box. On the border, x or y (with equal chance) snaps to a min or max face
// while z stays random, so the point lies on a vertical side.
Ogre::Vector3 CDragonfly::RandomPoint(bool bOnBorder)
{
    const float fz = RandomFraction();
    const float fy = RandomFraction();
    const float fx = RandomFraction();
    const Ogre::Vector3 span = m_FlightMax - m_FlightMin;
    Ogre::Vector3 point(m_FlightMin.x + fx * span.x, m_FlightMin.y + fy * span.y, m_FlightMin.z + fz * span.z);
    if (bOnBorder) {
        if (CRand() % 2 == 0)
            point.x = CRand() % 2 == 0 ? m_FlightMax.x : m_FlightMin.x;
        else
            point.y = CRand() % 2 == 0 ? m_FlightMax.y : m_FlightMin.y;
    }
    return point;
}

// Full volume below 200, silent from 350 on. At 275: (75 / 150) x pi/2 = pi/4, and 1 - sin(pi/4)
// is about 0.29.
float CDragonfly::WingVolumeFactor(float distance)
{
    if (distance < kFullVolumeDistance)
        return 1.0f;
    if (distance < kSilentDistance)
        return 1.0f - std::sin((distance - kFullVolumeDistance) / (kSilentDistance - kFullVolumeDistance) * Ogre::Math::HALF_PI);
    return 0.0f;
}

void CDragonfly::Update(Ogre::Camera* pCamera)
{
    // Nothing to fly: no index to draw, no node to move.
    if (m_Records.empty())
        return;
    // While hidden, only the appear timer runs. When it expires, a random record is shown and
    // starts its turn, and a fresh sound replaces the old one.
    if (!m_bVisible) {
        m_AppearTimer.Update();
        if (m_AppearTimer.GetElapsed() > m_fAppearDelay) {
            m_bVisible = true;
            m_bFirstFlight = true;
            m_Current = CRand() % static_cast<int>(m_Records.size());
            StartFlyRotate();
            SetVisible(true);
            m_OutOfViewTimer.Restart();
            if (m_pCurrentSound)
                m_pCurrentSound->Pause();
            m_pCurrentSound = nullptr;
            StartWingSound();
        }
        if (!m_bVisible && m_pCurrentSound) {
            m_pCurrentSound->Pause();
            m_pCurrentSound = nullptr;
        }
    } else {
        m_StateTimer.Update();
        // The state ends when its duration has passed, and Update toggles between FlyRotate and
        // Stay. FlyRotate holds an endless duration while turning; DoFlyRotate then sets the
        // flight time. An untimed flight sets it to 0, which ends the state on the next frame.
        if (m_StateTimer.GetElapsed() >= m_fStateDuration) {
            m_StateTimer.Restart();
            RunHandler("stop" + m_State);
            m_State = m_State == kFlyRotate ? kStay : kFlyRotate;
            RunHandler("start" + m_State);
        } else {
            RunHandler("do" + m_State);
        }

        Ogre::SceneNode* pNode = m_Records[static_cast<size_t>(m_Current)].m_pNode;
        bool bSeen = false;
        if (pNode && pCamera) {
            // Bounds are refreshed first so that the visibility test uses this frame's position.
            pNode->_updateBounds();
            bSeen = pCamera->isVisible(pNode->_getWorldAABB());
        }
        if (bSeen) {
            m_OutOfViewTimer.Restart();
        } else {
            m_OutOfViewTimer.Update();
            if (m_OutOfViewTimer.GetElapsed() > m_fTimeToDisappear)
                Disappear();
        }
        // Updates every record's node and its children, visible or not.
        for (DragonflyRecord& record : m_Records) {
            if (record.m_pNode)
                record.m_pNode->_update(true, false);
        }
        // It came while the sounds were off, which are on again: heard from now on.
        if (m_bVisible && !m_pCurrentSound)
            StartWingSound();
        if (m_bVisible && m_pCurrentSound && pNode)
            m_pCurrentSound->SetPosition(pNode->_getDerivedPosition());
    }

    // Once a hidden frame has paused and cleared the sound, this returns before any volume is set.
    if (!m_pCurrentSound)
        return;
    Ogre::SceneNode* pNode = m_Records[static_cast<size_t>(m_Current)].m_pNode;
    const Ogre::Vector3 position = pNode ? pNode->_getDerivedPosition() : m_CurrentPosition;
    // Distance is measured from the box centre, not from the camera. The factor is scaled to 0 to
    // 100.
    const float distance = position.distance((m_FlightMin + m_FlightMax) * 0.5f);
    m_pCurrentSound->SetVolumeScale(WingVolumeFactor(distance) * 100.0f);
    if (!m_pCurrentSound->IsPlaying() && m_bSoundsEnabled)
        m_pCurrentSound->Play(true);
}

// Starts at volume 0; the rest of the same Update call sets the real volume from the distance.
void CDragonfly::StartWingSound()
{
    if (m_Sounds.empty() || !m_bSoundsEnabled)
        return;
    m_pCurrentSound = m_Sounds[static_cast<size_t>(m_SoundPicker.Choose())];
    m_pCurrentSound->SetVolumeScale(0.0f);
    m_pCurrentSound->Play(true);
}

void CDragonfly::RunHandler(const std::string& name)
{
    // Names without a handler are ignored.
    const auto found = m_Handlers.find(name);
    if (found != m_Handlers.end())
        found->second();
}

Ogre::Quaternion CDragonfly::NodeOrientation() const
{
    const Ogre::SceneNode* pNode = m_Records[static_cast<size_t>(m_Current)].m_pNode;
    return pNode ? pNode->getOrientation() : Ogre::Quaternion::IDENTITY;
}

void CDragonfly::TurnNode(float angle)
{
    Ogre::SceneNode* pNode = m_Records[static_cast<size_t>(m_Current)].m_pNode;
    // The rotation is applied to the orientation saved at the start of the turn, so partial turns
    // are absolute and never add up.
    if (pNode)
        pNode->setOrientation(Ogre::Quaternion(Ogre::Radian(angle), Ogre::Vector3::UNIT_Z) * m_BaseOrientation);
}

// On the first flight after appearing, it places the segment itself: it starts on the box border
// and heads roughly towards the centre. It returns false, so callers do not replace that segment.
bool CDragonfly::BeginSegment(float& length)
{
    // A flag, not a length out of range: any length drawn flies a new segment.
    length = RandomIn(m_fSegmentLengthFrom, m_fSegmentLengthTo);
    if (m_bFirstFlight) {
        m_bFirstFlight = false;
        m_SegmentStart = RandomPoint(true);
        const Ogre::Vector3 centre = (m_FlightMin + m_FlightMax) * 0.5f;
        // With no selector, the segment has zero length.
        m_SegmentEnd = m_SegmentStart + (m_pSelector ? m_pSelector->SelectPoint(centre - m_SegmentStart, length) : Ogre::Vector3::ZERO);
        return false;
    }
    return true;
}

void CDragonfly::NextSegmentFrom(const Ogre::Vector3& start, const Ogre::Vector3& direction, float length)
{
    m_SegmentStart = start;
    // The new segment continues roughly along the given direction, turned by the selector.
    m_SegmentEnd = m_SegmentStart + (m_pSelector ? m_pSelector->SelectPoint(direction, length) : Ogre::Vector3::ZERO);
}

void CDragonfly::TimeFlight()
{
    const float speed = RandomIn(m_fMoveSpeedFrom, m_fMoveSpeedTo);
    // For example, 300 units at speed 150 take 2. A speed of 0 gives an infinite or NaN duration,
    // which FlightStep treats as untimed.
    m_fStateDuration = (m_SegmentEnd - m_SegmentStart).length() / speed;
}

void CDragonfly::StartFlyRotate()
{
    m_bFlying = false;
    float length = 0.0f;
    // A later flight starts where the insect is, continuing the direction it came from.
    if (BeginSegment(length))
        NextSegmentFrom(m_CurrentPosition, m_CurrentPosition - m_SegmentStart, length);

    DragonflyRecord& record = m_Records[static_cast<size_t>(m_Current)];
    m_CurrentPosition = m_SegmentStart;
    record.m_Position = m_SegmentStart;
    if (record.m_pNode)
        record.m_pNode->setPosition(m_SegmentStart);

    // The node's local Y is its forward direction.
    Ogre::Vector3 forward = NodeOrientation() * Ogre::Vector3::UNIT_Y;
    if (forward.length() > 0.0f)
        forward.normalise();
    Ogre::Vector3 d = m_SegmentEnd - m_SegmentStart;
    if (d.length() > 0.0f)
        d.normalise();
    // The 1e-6 floor keeps the division finite. A zero segment gives a cosine of 0, and so a
    // quarter turn.
    const float cosine = std::clamp(d.dotProduct(forward) / std::max(1e-6f, forward.length() * d.length()), -1.0f, 1.0f);
    const float angle = std::acos(cosine);
    // The sign is the Z part of forward x d. Forward (0, 1, 0) and d (-1, 0, 0) give +1, so the
    // turn is +pi/2, which is anticlockwise about Z.
    m_fTurnAngle = d.y * forward.x - d.x * forward.y < 0.0f ? -angle : angle;

    // Keeps Update from ending the state during the turn; DoFlyRotate sets the real flight time.
    m_fStateDuration = std::numeric_limits<float>::max();
    // No turn takes no time even at speed 0 (0 / 0 would never end it).
    m_fTurnDuration = m_fTurnAngle == 0.0f ? 0.0f : std::fabs(m_fTurnAngle) / m_fRotationSpeed;
    m_State = kFlyRotate;
    // Saved so that TurnNode rotates from where the turn began.
    m_BaseOrientation = NodeOrientation();
    m_StateTimer.Restart();
}

// Turns first, interpolating the angle over the turn duration. After that, the flight time is set,
// the timer restarts, and later calls fly the segment.
void CDragonfly::DoFlyRotate()
{
    if (m_bFlying) {
        FlightStep();
        return;
    }
    m_StateTimer.Update();
    const float elapsed = static_cast<float>(m_StateTimer.GetElapsed());
    // A turn of no time ends here (0 / 0 would turn the node by NaN).
    if (elapsed <= m_fTurnDuration && m_fTurnDuration > 0.0f) {
        TurnNode(m_fTurnAngle * elapsed / m_fTurnDuration);
        return;
    }
    // Lands exactly on the full angle, whatever the last partial step was.
    TurnNode(m_fTurnAngle);
    TimeFlight();
    m_StateTimer.Restart();
    m_bFlying = true;
}

void CDragonfly::FlightStep()
{
    m_StateTimer.Update();
    // A flight that takes no time (length or speed 0) or forever ends at once:
    // its end is where it starts, and no NaN reaches the node or the sound.
    const bool bTimed = m_fStateDuration > 0.0f && std::isfinite(m_fStateDuration);
    // Linear in time: 0.5 s of a 2 s flight gives t = 0.25, a quarter of the way.
    const float t = bTimed ? static_cast<float>(m_StateTimer.GetElapsed()) / m_fStateDuration : 1.0f;
    m_CurrentPosition = m_SegmentStart + (m_SegmentEnd - m_SegmentStart) * t;
    DragonflyRecord& record = m_Records[static_cast<size_t>(m_Current)];
    record.m_Position = m_CurrentPosition;
    if (record.m_pNode)
        record.m_pNode->setPosition(m_CurrentPosition);
    // A duration of 0 makes Update end the state on its next frame.
    if (!bTimed)
        m_fStateDuration = 0.0f;
}

void CDragonfly::DoFly()
{
    FlightStep();
}

void CDragonfly::StartStay()
{
    // The node stays where its flight ended.
    m_fStateDuration = RandomIn(m_fStayTimeFrom, m_fStayTimeTo);
    m_State = kStay;
}

void CDragonfly::StartFly()
{
    float length = 0.0f;
    // Continues from the last segment's end, roughly along its direction.
    if (BeginSegment(length))
        NextSegmentFrom(m_SegmentEnd, m_SegmentEnd - m_SegmentStart, length);
    TimeFlight();
    m_State = kFly;
    m_StateTimer.Restart();
    // Places the node at the segment start at once.
    FlightStep();
}

void CDragonfly::StartRotate()
{
    m_fStateDuration = 1.0f;
    m_State = kRotate;
    // Turns by up to one radian either way over the 1 second set above.
    m_fTurnAngle = RandomIn(-1.0f, 1.0f);
    m_BaseOrientation = NodeOrientation();
}

void CDragonfly::DoRotate()
{
    m_StateTimer.Update();
    // The turn grows linearly from the saved orientation over the state's duration.
    TurnNode(m_fTurnAngle * static_cast<float>(m_StateTimer.GetElapsed()) / m_fStateDuration);
}
