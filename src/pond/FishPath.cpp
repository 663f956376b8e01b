/*
 * Keeps a fish's route as a chain of Catmull-Rom segments in a reused pool, each tagged with the
 * range of distances it covers along the route. Start seeds the chain with one short segment, and
 * AddPoint appends segments whose first three control points are the last three of the previous
 * one, so the curve carries on and the ranges abut. Queries turn a distance into a segment by
 * scanning back from the last one, then into a fraction of that segment's range. Only the first
 * m_Count pool entries belong to the path, so Clear and Start just reset the count.
 */
#include "pond/FishPath.h"

#include <algorithm>

CFishPath::CFishPath() : m_Segments(kReadySegments)
{
    for (TSegment& segment : m_Segments)
        segment.m_Curve.SetPoints(
            Ogre::Vector3::ZERO, Ogre::Vector3::ZERO, Ogre::Vector3::ZERO, Ogre::Vector3::ZERO);
}

CFishPath::TSegment& CFishPath::Append()
{
    // The pool grows only when every slot is in use, and that growth can invalidate references
    // handed out before.
    if (m_Count == m_Segments.size())
        m_Segments.emplace_back();
    return m_Segments[m_Count++];
}

void CFishPath::Start(const Ogre::Vector3& p)
{
    m_Count = 0;
    // This is the direction toward the centre in the horizontal plane: from (300, -400, z) it is
    // (-0.6, 0.8, 0).
    Ogre::Vector3 d(-p.x, -p.y, 0.0f);
    // Over the centre there is no way to it: a segment of no length would
    // make every pose NaN.
    if (d.squaredLength() > 0.0f)
        d.normalise();
    else
        d = Ogre::Vector3::UNIT_X;
    TSegment& segment = Append();
    segment.m_Curve.SetPoints(p, p, p + d, p + 2.0f * d);
    segment.m_Start = 0.0f;
    segment.m_End = segment.m_Curve.GetLength();
}

void CFishPath::AddPoint(const Ogre::Vector3& q)
{
    if (m_Count == 0)
        return;
    // Copied first: appending may move the segments.
    const CCatmullRomSegment& last = m_Segments[m_Count - 1].m_Curve;
    const Ogre::Vector3 p1 = last.GetPoint(1);
    const Ogre::Vector3 p2 = last.GetPoint(2);
    const Ogre::Vector3 p3 = last.GetPoint(3);
    // The new range starts where the last one ended: after [0, 3], a segment of length 5 covers
    // [3, 8].
    const float start = m_Segments[m_Count - 1].m_End;
    TSegment& segment = Append();
    segment.m_Curve.SetPoints(p1, p2, p3, q);
    segment.m_Start = start;
    segment.m_End = start + segment.m_Curve.GetLength();
}

TFishPose CFishPath::GetEnd() const
{
    TFishPose pose;
    if (m_Count == 0)
        return pose;
    const CCatmullRomSegment& last = m_Segments[m_Count - 1].m_Curve;
    pose.m_Position = last.GetPoint(3);
    pose.m_Direction = last.GetPoint(3) - last.GetPoint(2);
    pose.m_Direction.normalise();
    return pose;
}

size_t CFishPath::FindSegment(float d) const
{
    // Scanning from the last segment back gives a boundary distance to the later segment. With [0,
    // 3] and [3, 8], d = 3 gives index 1, and a d outside every range gives 0.
    for (size_t i = m_Count; i-- > 0;)
        if (m_Segments[i].m_Start <= d && d <= m_Segments[i].m_End)
            return i;
    return 0;
}

Ogre::Vector3 CFishPath::PointAt(size_t index, float d)
{
    TSegment& segment = m_Segments[index];
    const float span = segment.m_End - segment.m_Start;
    // The fraction is linear in distance: d = 5 in [3, 8] evaluates the curve at 0.4, and a
    // segment of no length evaluates at 0.
    return segment.m_Curve.Evaluate(span > 0.0f ? (d - segment.m_Start) / span : 0.0f);
}

TFishPose CFishPath::GetPose(float d)
{
    TFishPose pose;
    if (m_Count == 0)
        return pose;
    const size_t index = FindSegment(d);
    pose.m_Position = PointAt(index, d);
    const Ogre::Vector3 tangent = m_Segments[index].m_Curve.GetDirection();
    // The point ahead lies in its own segment: within the same one its
    // fraction could pass 1.
    const float ahead = std::min(d + 0.1f, GetLength());
    pose.m_Direction = PointAt(FindSegment(ahead), ahead) - pose.m_Position;
    // At the very end there is nothing ahead: the curve's own direction.
    if (pose.m_Direction.squaredLength() <= 0.0f)
        pose.m_Direction = tangent;
    pose.m_Direction.normalise();
    return pose;
}

void CFishPath::GetSampleDistances(float d, std::vector<float>& distances) const
{
    distances.clear();
    if (m_Count == 0)
        return;
    for (size_t i = FindSegment(d); i < m_Count; ++i)
        distances.push_back(m_Segments[i].m_Start);
    // The final sample stops 0.2 short of the end, the same margin GetSpeedFactor keeps when it
    // looks ahead on the path.
    distances.push_back(GetLength() - 0.2f);
}

float CFishPath::GetSegmentStart(float d) const
{
    return m_Count == 0 ? 0.0f : m_Segments[FindSegment(d)].m_Start;
}
