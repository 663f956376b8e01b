/*
 * Turns a fish's distance along its path into the pose its body modifier samples, half an offset
 * behind the current distance and kept on the path.
 */
#include "pond/FishTrajectoryFunctor.h"

#include "pond/FishPath.h"

#include <algorithm>

float CFishTrajectoryFunctor::SampleDistance(float offset) const
{
    // The sample stays between 0 and 0.2 short of the path's end, and max keeps that bound at 0
    // for shorter paths: distance 10, offset 4 and length 7 give 8, clamped to 6.8.
    return std::clamp(m_Distance - offset / 2.0f, 0.0f, std::max(0.0f, m_pPath->GetLength() - 0.2f));
}

Ogre::Vector3 CFishTrajectoryFunctor::GetPosition(float offset)
{
    if (m_pPath->IsEmpty())
        return Ogre::Vector3(1e20f, 1e20f, 1e20f);
    return m_pPath->GetPose(SampleDistance(offset)).m_Position;
}

Ogre::Vector3 CFishTrajectoryFunctor::GetDirection(float offset)
{
    if (m_pPath->IsEmpty())
        return Ogre::Vector3::UNIT_Z;
    return m_pPath->GetPose(SampleDistance(offset)).m_Direction;
}
