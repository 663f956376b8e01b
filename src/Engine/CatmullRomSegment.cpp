/*
 * Holds the four control points of one Catmull-Rom segment and walks it by fraction of arc length
 * rather than by curve parameter. SetPoints stores the points and rebuilds a total chord length
 * and a table of cumulative length fractions. Evaluate searches that table to turn a length
 * fraction into a parameter, samples CurvePoint there and keeps the travel direction for
 * GetDirection. Evaluate therefore needs SetPoints first.
 */
#include "Engine/CatmullRomSegment.h"

void CCatmullRomSegment::SetPoints(
    const Ogre::Vector3& p0, const Ogre::Vector3& p1, const Ogre::Vector3& p2, const Ogre::Vector3& p3)
{
    m_Points[0] = p0;
    m_Points[1] = p1;
    m_Points[2] = p2;
    m_Points[3] = p3;
    BuildLengthTable();
}

const Ogre::Vector3& CCatmullRomSegment::GetPoint(unsigned index) const
{
    return index > 3 ? m_Points[0] : m_Points[index];
}

Ogre::Vector3 CCatmullRomSegment::CurvePoint(float t) const
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    // These are the Catmull-Rom weights, doubled. At t = 0 only b1 = 2 is left, so the halved sum
    // is P1. At t = 1 only b2 = 2 is left, giving P2.
    const float b0 = -t3 + 2.0f * t2 - t;
    const float b1 = 3.0f * t3 - 5.0f * t2 + 2.0f;
    const float b2 = -3.0f * t3 + 4.0f * t2 + t;
    const float b3 = t3 - t2;
    Ogre::Vector3 point;
    for (int i = 0; i < 3; ++i)
        point[i] = 0.5f * (b0 * m_Points[0][i] + b1 * m_Points[1][i] + b2 * m_Points[2][i] + b3 * m_Points[3][i]);
    return point;
}

void CCatmullRomSegment::BuildLengthTable()
{
    m_fLength = 0.0f;
    Ogre::Vector3 previous = m_Points[1];
    // The bound sits a little above 1 so that rounding in the repeated 0.05 steps still lets the
    // sample at t = 1 in.
    for (float t = 0.1f; t < 1.000001f; t += 0.05f) {
        const Ogre::Vector3 point = CurvePoint(t);
        m_fLength += previous.distance(point);
        previous = point;
    }

    // Entry i is the chord length up to t = i / m_SampleCount, as a fraction of m_fLength. The two
    // sums sample differently, so the last entry is forced to 1 and any d up to 1 is found.
    m_LengthTable.assign(m_SampleCount + 1, 0.0f);
    float sum = 0.0f;
    previous = m_Points[1];
    for (std::uint32_t i = 1; i <= m_SampleCount; ++i) {
        const Ogre::Vector3 point = CurvePoint(static_cast<float>(i) / static_cast<float>(m_SampleCount));
        sum += previous.distance(point);
        previous = point;
        // A segment of no length (coincident points) has nothing to normalise by.
        m_LengthTable[i] = m_fLength > 0.0f ? sum / m_fLength : 0.0f;
    }
    if (m_SampleCount > 0)
        m_LengthTable[m_SampleCount] = 1.0f;
}

const Ogre::Vector3& CCatmullRomSegment::Evaluate(float d, bool* pFound)
{
    static Ogre::Vector3 s_Point;
    for (std::uint32_t i = 1; i < m_LengthTable.size(); ++i) {
        if (!(d <= m_LengthTable[i]))
            continue;
        if (!(m_fLength > 0.0f)) {
            // Coincident points: the curve is the start point.
            s_Point = m_Points[1];
            m_Direction = Ogre::Vector3::ZERO;
        } else {
            const float span = m_LengthTable[i] - m_LengthTable[i - 1];
            const float fraction = span > 0.0f ? (d - m_LengthTable[i - 1]) / span : 0.0f;
            // With 10 samples, d = 0.13 lies between entries 0.08 and 0.18 at i = 2. That gives
            // fraction 0.5 and t = 1.5 / 10 = 0.15.
            const float t = (fraction + static_cast<float>(i - 1)) / static_cast<float>(m_SampleCount);
            s_Point = CurvePoint(t);
            m_Direction = s_Point - CurvePoint(t - 0.01f);
            if (m_Direction.length() > 0.0f)
                m_Direction.normalise();
        }
        if (pFound)
            *pFound = true;
        return s_Point;
    }
    // This is also reached when the table is still empty, before any SetPoints, and when d is NaN.
    s_Point = m_Points[2];
    if (pFound)
        *pFound = false;
    return s_Point;
}
