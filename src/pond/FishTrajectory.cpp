/*
 * Plans a fish's swim one segment at a time through a list of goals, each passed through as an
 * approach phase and then a stay phase, and maps distances along the plan back to goal and phase.
 * Each Update extends the path by one segment from the volume and records a phase's length when
 * the phase ends. After the last goal, the fish swims on until a point falls outside the camera's
 * visible rectangle, which completes the plan. Validate then tests the plan against solids and
 * other fish and reserves its cells; Reset releases them and starts over. The recorded approach
 * and stay lengths per goal are what turn a distance into a goal, a phase and a fraction.
 */
#include "pond/FishTrajectory.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "platform/crand.h"
#include "pond/AquaVolume.h"
#include "pond/FishRandom.h"
#include "pond/IFishCamera.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A length not recorded yet; anything above 1e24 counts as 0 in a sum.
constexpr float kUnrecorded = 1e25f;
// GetUnvisible gives up after this many start points on other fish: a taken
// border or a rectangle too close to the volume's wall would spin for ever.
constexpr int kStartTries = 64;

float Counted(float length)
{
    return length > 1e24f ? 0.0f : length;
}

float Degrees(float radians)
{
    return radians * 180.0f / static_cast<float>(M_PI);
}
} // namespace

void LogFishError(unsigned line)
{
    EngineLog(FormatString("Error in %s, line %u", "Fish", line));
}

CFishTrajectory::CFishTrajectory(CAquaVolume* pVolume, std::vector<TFishGoal>& goals, const Ogre::Vector3& bodySize,
    int ownerId, float anchor, float maxPlanLength)
    : m_Anchor(anchor), m_Goals(goals), m_pVolume(pVolume), m_BodySize(bodySize), m_MaxPlanLength(maxPlanLength),
      m_OwnerId(ownerId)
{
    // A path's sample distances are one per segment and its end: a longer plan
    // never grows the list in a frame.
    m_SampleDistances.reserve(CFishPath::kReadySegments + 1);
}

TAquaBox CFishTrajectory::MakeBox(const TFishPose& pose) const
{
    return MakeBodyBox(pose, m_BodySize, m_Anchor);
}

bool CFishTrajectory::IsInsideVisibleRect(const Ogre::Vector3& point) const
{
    if (!m_pCamera)
        return false;
    const Ogre::Vector3 c = m_pCamera->GetPosition();
    // The bounds are strict and measured from the camera's x and y. A point exactly on the border
    // counts as outside, and without a camera nothing is inside.
    return c.x - static_cast<float>(m_Parameters.m_Left) < point.x &&
        point.x < c.x + static_cast<float>(m_Parameters.m_Right) &&
        c.y - static_cast<float>(m_Parameters.m_Bottom) < point.y &&
        point.y < c.y + static_cast<float>(m_Parameters.m_Top);
}

void CFishTrajectory::Update()
{
    const TFishPose end = m_Path.GetEnd();
    Ogre::Vector2 limits(m_Parameters.m_YawRange, m_Parameters.m_PitchRange);
    float maxLength = kUnrecorded;
    float extraPitch = 0.0f;
    const TFishGoal* pGoal = IsAfterGoals() ? nullptr : &m_Goals[static_cast<size_t>(m_GoalIndex)];
    // Past half the surface stay, a pitch bias of 35 to 55 degrees replaces the pitch toward the
    // goal point.
    if (pGoal && m_Stay && pGoal->m_Kind == FISH_GOAL_AIR && GetLengthInPhase() > 0.5f * pGoal->m_StayLength)
        extraPitch = RandomRange(35.0f, 55.0f);

    Ogre::Vector3 q, e;
    if (!pGoal) {
        // Leaving the surface: straight on until a body length away from it.
        if (m_SavedGoalKind == FISH_GOAL_AIR && end.m_Position.distance(m_SavedGoalPoint) < m_BodySize.x)
            limits.x = 0.0f;
        if (!m_pVolume->PlanSegment(end, m_BodySize, m_Anchor, limits, Ogre::Vector2::ZERO,
                std::numeric_limits<float>::max(), true, q, e)) {
            Reset();
            return;
        }
    } else {
        Ogre::Vector3 toGoal = m_GoalPoint - end.m_Position;
        toGoal.normalise();
        const Ogre::Vector3& d = end.m_Direction;
        // c is the vertical part of heading × goal direction: heading along +x toward a goal along
        // +y gives 90 degrees of yaw bias. The pitch bias is the heading's pitch less the goal's.
        const float c = d.x * toGoal.y - d.y * toGoal.x;
        Ogre::Vector2 bias(Degrees(std::asin(std::clamp(c, -1.0f, 1.0f))),
            Degrees(std::asin(std::clamp(d.z, -1.0f, 1.0f)) - std::asin(std::clamp(toGoal.z, -1.0f, 1.0f))));
        // In the second half of a stay at the surface the fish dives away.
        if (extraPitch > 0.001f)
            bias.y = extraPitch;
        if (m_Stay && pGoal->m_Kind == FISH_GOAL_AIR) {
            // At the surface, each segment is at most 0.45 of the stay and goes straight on.
            maxLength = 0.45f * pGoal->m_StayLength;
            limits.x = 0.0f;
            bias.x = 0.0f;
        }
        if (!m_pVolume->PlanSegment(end, m_BodySize, m_Anchor, limits, bias, maxLength, false, q, e)) {
            Reset();
            return;
        }
    }

    m_Path.AddPoint(q);
    const float length = GetLengthInPhase();
    if (!pGoal) {
        // After the last goal, the plan ends once a point falls outside the visible rectangle,
        // with one more segment along e beyond it. A plan that grows past m_MaxPlanLength before
        // that is dropped.
        if (m_pCamera && !IsInsideVisibleRect(q)) {
            m_Path.AddPoint(q + e);
            m_Complete = true;
        } else if (length > m_MaxPlanLength) {
            Reset();
        }
        return;
    }
    if (!m_Stay) {
        if (IsGoalReached()) {
            // When the goal is reached on the way, the approach's length is recorded and the stay
            // begins. Otherwise the fish keeps steering for the same point.
            SetPhaseLength(length);
            Advance();
        } else if (length > pGoal->m_ApproachCap) {
            // Too long on the way: no stay.
            SetPhaseLength(length);
            Advance();
            SetPhaseLength(0.0f);
            Advance();
        } else {
            return;
        }
    } else {
        // A long enough stay records its length and keeps the goal's kind and point, so the fish
        // can leave it straight, then the next goal's approach starts.
        if (length > pGoal->m_StayLength) {
            SetPhaseLength(length);
            m_SavedGoalKind = pGoal->m_Kind;
            m_SavedGoalPoint = m_GoalPoint;
            Advance();
        } else if (!IsGoalReached()) {
            return;
        }
        // A reached point during the stay gives way to another one of the
        // same goal, so the fish roams around it.
    }
    // This is reached after any phase change or a point reached mid-stay. Past the last goal it
    // gives the origin.
    m_GoalPoint = PickGoalPoint();
}

void CFishTrajectory::Advance()
{
    // An approach turns into a stay of the same goal, and a stay moves on to the next goal's
    // approach.
    if (m_Stay)
        ++m_GoalIndex;
    m_Stay = !m_Stay;
}

bool CFishTrajectory::Validate()
{
    float inView = 0.0f;
    float outOfView = 0.0f;
    float previous = 0.0f;
    m_Path.GetSampleDistances(0.0f, m_SampleDistances);
    for (const float t : m_SampleDistances) {
        // Other fish are tested on the boxes MarkCells reserves, leaning by
        // the goal's bias (upright at the surface): a reservation never takes
        // a cell from another fish, so an untested box could run through it.
        // Solids on the body along the path: the free-path search tested each
        // segment along its chord, but at a joint the body lies along the
        // curve, half-way into the next turn, and its tail swings out.
        const TFishPose pose = m_Path.GetPose(t);
        if (m_pVolume->TestBox(MakeBox(GetPose(t, false)), false, true) ||
            m_pVolume->TestBox(MakeBox(pose), true, false)) {
            Reset();
            return false;
        }
        if (!m_pCamera || m_pCamera->IsVisible(pose.m_Position))
            inView += t - previous;
        else
            outOfView += t - previous;
        previous = t;
    }
    // Mostly out of view: nobody would see the swim.
    if (outOfView > 3.0f * inView) {
        Reset();
        return false;
    }
    // Cells are reserved only for a plan that passed, at the same sample distances MarkCells later
    // releases.
    MarkCells(true);
    return true;
}

void CFishTrajectory::MarkCells(bool bMark)
{
    m_Path.GetSampleDistances(0.0f, m_SampleDistances);
    for (const float t : m_SampleDistances)
        m_pVolume->MarkBox(MakeBox(GetPose(t, false)), bMark, false, m_OwnerId);
}

void CFishTrajectory::Reset()
{
    m_Complete = false;
    // The cells are released before Clear, while the path still holds the boxes that were
    // reserved.
    MarkCells(false);
    m_Path.Clear();
    m_GoalIndex = 0;
    m_Stay = false;
    m_PhaseLengths.resize(m_Goals.size(), {kUnrecorded, kUnrecorded});
    m_GoalPoint = PickGoalPoint();
    m_SavedGoalKind = -1;
}

bool CFishTrajectory::GetUnvisible(Ogre::Vector3& point)
{
    if (!m_pCamera)
        return false;
    const Ogre::Vector3 c = m_pCamera->GetPosition();
    const auto left = static_cast<float>(m_Parameters.m_Left);
    const auto right = static_cast<float>(m_Parameters.m_Right);
    const auto top = static_cast<float>(m_Parameters.m_Top);
    const auto bottom = static_cast<float>(m_Parameters.m_Bottom);
    Ogre::Vector3 minimum, maximum;
    m_pVolume->GetBounds(minimum, maximum);
    for (int i = 0; i < kStartTries; ++i) {
        Ogre::Vector3 p;
        // Half the draws land on the top or bottom edge at a random x, and half on the left or
        // right edge at a random y.
        if (CRand() % 2 == 0) {
            p.x = RandomRange(c.x - left, c.x + right);
            p.y = CRand() % 2 == 0 ? c.y + top : c.y - bottom;
        } else {
            p.x = CRand() % 2 == 0 ? c.x + right : c.x - left;
            p.y = RandomRange(c.y - bottom, c.y + top);
        }
        // The height lies a body's height above the free height at that spot and a body's height
        // below the volume's top.
        p.z = RandomRange(m_pVolume->GetFreeHeight(p.x, p.y) + m_BodySize.z, maximum.z - m_BodySize.z);
        TFishPose pose;
        pose.m_Position = p;
        pose.m_Direction = Ogre::Vector3(-p.x, -p.y, 0.0f);
        if (pose.m_Direction.squaredLength() > 0.0f)
            pose.m_Direction.normalise();
        else
            pose.m_Direction = Ogre::Vector3::UNIT_X;
        // The free-path search never tests where a plan starts: a body
        // whose tail reaches back into a bank would swim out of it.
        if (!m_pVolume->TestBox(MakeBox(pose), true, true)) {
            point = p;
            // A border point fails the strict tests in IsInsideVisibleRect, so a found point
            // counts as out of view.
            return !IsInsideVisibleRect(p);
        }
    }
    return false;
}

bool CFishTrajectory::IsGoalReached()
{
    if (IsAfterGoals())
        return false;
    const TFishGoal& goal = m_Goals[static_cast<size_t>(m_GoalIndex)];
    Ogre::Vector3 minimum, maximum;
    m_pVolume->GetBounds(minimum, maximum);
    const Ogre::Vector3 extent = maximum - minimum;
    const Ogre::Vector3 d = m_Path.GetEnd().m_Position - m_GoalPoint;
    // Tolerances are fractions of the volume's extent: with an extent of 1000 and a tolerance of
    // 0.05, the end must lie within 50. A NaN ratio fails the negated test.
    for (int axis = 0; axis < 3; ++axis)
        if (!(goal.m_Tolerance[axis] > std::fabs(d[axis]) / extent[axis]))
            return false;
    return true;
}

Ogre::Vector3 CFishTrajectory::PickGoalPoint()
{
    if (IsAfterGoals())
        return Ogre::Vector3::ZERO;
    TFishGoal& goal = m_Goals[static_cast<size_t>(m_GoalIndex)];
    Ogre::Vector3 minimum, maximum;
    m_pVolume->GetBounds(minimum, maximum);
    Ogre::Vector3 p;
    for (int axis = 0; axis < 3; ++axis) {
        // Centre and spread are fractions of the bounds, clamped to [0, 1]. A centre of 0.5 and a
        // spread of 0.2 over 0 to 1000 give 300 to 700.
        const float value = goal.m_Centre[axis] + (2.0f * RandomFraction() - 1.0f) * goal.m_Spread[axis];
        p[axis] = minimum[axis] + std::clamp(value, 0.0f, 1.0f) * (maximum[axis] - minimum[axis]);
    }
    goal.m_ChosenPoint = p;
    return p;
}

float CFishTrajectory::RecordedLength(int goalIndex, bool bStay) const
{
    if (goalIndex < 0 || goalIndex >= static_cast<int>(m_PhaseLengths.size())) {
        LogFishError(__LINE__);
        return 0.0f;
    }
    const std::pair<float, float>& lengths = m_PhaseLengths[static_cast<size_t>(goalIndex)];
    return Counted(bStay ? lengths.second : lengths.first);
}

float CFishTrajectory::GetLengthInPhase()
{
    float before = 0.0f;
    // This is the path length less every recorded phase before the current one. With goal 0's
    // approach at 40 and stay at 20 and a path of 75, goal 1's approach has 15.
    for (int g = 0; g < m_GoalIndex; ++g)
        before += RecordedLength(g, false) + RecordedLength(g, true);
    if (m_Stay)
        before += RecordedLength(m_GoalIndex, false);
    const float length = m_Path.GetLength() - before;
    if (length < 0.0f)
        LogFishError(__LINE__);
    return length;
}

void CFishTrajectory::SetPhaseLength(float length)
{
    if (m_GoalIndex < 0 || m_GoalIndex >= static_cast<int>(m_PhaseLengths.size())) {
        LogFishError(__LINE__);
        return;
    }
    std::pair<float, float>& lengths = m_PhaseLengths[static_cast<size_t>(m_GoalIndex)];
    (m_Stay ? lengths.second : lengths.first) = length;
}

std::pair<const TFishGoal*, float> CFishTrajectory::GetGoalAt(float t, bool bSmooth)
{
    if (m_Goals.empty()) {
        LogFishError(__LINE__);
        return {nullptr, 0.0f};
    }
    const size_t count = std::min(m_Goals.size(), m_PhaseLengths.size());
    float sum = 0.0f;
    for (size_t g = 0; g < count; ++g) {
        for (const bool bStay : {false, true}) {
            const float recorded = bStay ? m_PhaseLengths[g].second : m_PhaseLengths[g].first;
            // The first unrecorded phase is where planning is: weight 0 on an approach, 1 in a
            // stay.
            if (recorded > 1e24f)
                return {&m_Goals[g], bStay ? 1.0f : 0.0f};
            sum += recorded;
            if (sum > t) {
                if (!bStay)
                    return {&m_Goals[g], 0.0f};
                if (!bSmooth || !(recorded > 0.0f))
                    return {&m_Goals[g], 1.0f};
                // The weight is a triangle peaking at the stay's middle: a stay of 20 ending at 80
                // gives t = 65 a weight of 1 - 2 × 5 / 20 = 0.5.
                return {&m_Goals[g], 1.0f - 2.0f * std::fabs(sum - recorded / 2.0f - t) / recorded};
            }
        }
    }
    return {&m_Goals.back(), 0.0f};
}

std::pair<int, bool> CFishTrajectory::GetPhaseAt(float t)
{
    if (m_Goals.empty()) {
        LogFishError(__LINE__);
        return {0, false};
    }
    float sum = 0.0f;
    for (size_t g = 0; g < m_PhaseLengths.size(); ++g)
        for (const bool bStay : {false, true}) {
            // Unrecorded phases count as 0 here, so t lies in the first phase whose end passes it.
            // Past them all, the result is the last goal's approach.
            sum += Counted(bStay ? m_PhaseLengths[g].second : m_PhaseLengths[g].first);
            if (sum > t)
                return {static_cast<int>(g), bStay};
        }
    return {static_cast<int>(m_Goals.size()) - 1, false};
}

float CFishTrajectory::GetPhaseFraction(float t, bool bIncludeApproach)
{
    if (m_Goals.empty()) {
        LogFishError(__LINE__);
        return 0.0f;
    }
    float sum = 0.0f;
    for (const std::pair<float, float>& lengths : m_PhaseLengths)
        for (const bool bStay : {false, true}) {
            const float recorded = bStay ? lengths.second : lengths.first;
            if (recorded > 1e24f)
                return 0.0f;
            sum += recorded;
            if (sum > t) {
                if (!bStay && !bIncludeApproach)
                    return 0.0f;
                // This is the share of the phase behind t: an approach of 40 starting at 20 gives
                // t = 30 a fraction of 0.25.
                return (t - (sum - recorded)) / recorded;
            }
        }
    return 0.0f;
}

TFishPose CFishTrajectory::GetPose(float t, bool bSmooth)
{
    TFishPose pose = m_Path.GetPose(t);
    const auto [pGoal, weight] = GetGoalAt(t, bSmooth);
    if (pGoal) {
        // The goal's bias is added in proportion to its weight, so smoothing fades it in and out
        // across a stay.
        pose.m_Direction += pGoal->m_DirectionBias * weight;
        pose.m_Direction.normalise();
    }
    return pose;
}
