// A fish's planned route: Catmull-Rom segments laid end to end, walked by
// distance along the path from 0 to its length. Segments of discarded plans
// are kept for the next one: planning allocates nothing once warm.
#pragma once

#include "Engine/CatmullRomSegment.h"
#include "pond/FishPose.h"

#include <vector>

class CFishPath
{
public:
    CFishPath();

    // Discards the path and makes one short segment from p heading for the
    // pond's centre (along +x when p is over the centre).
    void Start(const Ogre::Vector3& p);
    // Appends a segment to q; nothing on an empty path.
    void AddPoint(const Ogre::Vector3& q);
    void Clear() { m_Count = 0; }
    bool IsEmpty() const { return m_Count == 0; }
    size_t GetSegmentCount() const { return m_Count; }

    // The last control point and the direction into it; (0, 0, 0) along +x
    // for an empty path.
    TFishPose GetEnd() const;
    // Position and direction of travel at distance d; a distance on a
    // boundary belongs to the later segment.
    TFishPose GetPose(float d);
    // The start of the segment holding d and of every later one, then the
    // length less 0.2, into distances; empty for an empty path.
    void GetSampleDistances(float d, std::vector<float>& distances) const;
    // The start of the segment holding d.
    float GetSegmentStart(float d) const;
    float GetLength() const { return m_Count == 0 ? 0.0f : m_Segments[m_Count - 1].m_End; }

    // Segments made ready up front: more than the longest plans need, so a
    // swimming school never allocates for its paths.
    static constexpr size_t kReadySegments = 128;

private:
    struct TSegment
    {
        CCatmullRomSegment m_Curve;
        float m_Start = 0.0f;
        float m_End = 0.0f;
    };

    size_t FindSegment(float d) const;
    Ogre::Vector3 PointAt(size_t index, float d);
    // The next free segment, reused when there is one.
    TSegment& Append();

    // The path's segments are the first m_Count.
    std::vector<TSegment> m_Segments;
    size_t m_Count = 0;
};
