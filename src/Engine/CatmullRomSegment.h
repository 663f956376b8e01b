// One Catmull-Rom spline segment from P1 to P2 (P0 and P3 shape its ends),
// walked by normalised arc length: the flight paths of the pond.
#pragma once

#include <OgreVector.h>

#include <cstdint>
#include <vector>

class CCatmullRomSegment
{
public:
    void SetPoints(const Ogre::Vector3& p0, const Ogre::Vector3& p1, const Ogre::Vector3& p2, const Ogre::Vector3& p3);
    // Control point 0..3; a larger index gives P0.
    const Ogre::Vector3& GetPoint(unsigned index) const;
    float GetLength() const { return m_fLength; }
    // The point at arc length d (0 at P1, 1 at P2). Past the end: P2 and
    // found = false. The result lives in a process-wide vector that the next
    // call overwrites.
    const Ogre::Vector3& Evaluate(float d, bool* pFound = nullptr);
    // Unit direction of travel at the last evaluated point.
    const Ogre::Vector3& GetDirection() const { return m_Direction; }

    // The curve at parameter t (0 at P1, 1 at P2).
    Ogre::Vector3 CurvePoint(float t) const;

private:
    void BuildLengthTable();

    std::uint32_t m_SampleCount = 10;
    Ogre::Vector3 m_Points[4] = {Ogre::Vector3::ZERO, Ogre::Vector3::ZERO, Ogre::Vector3::ZERO, Ogre::Vector3::ZERO};
    float m_fLength = 0.0f;
    std::vector<float> m_LengthTable;
    Ogre::Vector3 m_Direction = Ogre::Vector3::ZERO;
};
