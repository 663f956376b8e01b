// The fish's path as its body modifier samples it: around the fish's current
// distance, half an offset behind.
#pragma once

#include "pond/TrajectoryFunctorInterface.h"

class CFishPath;

class CFishTrajectoryFunctor : public CTrajectoryFunctorInterface
{
public:
    explicit CFishTrajectoryFunctor(CFishPath* pPath) : m_pPath(pPath) {}

    // Far away (1e20 on each axis) on an empty path.
    Ogre::Vector3 GetPosition(float offset) override;
    // Up on an empty path.
    Ogre::Vector3 GetDirection(float offset) override;

    void SetDistance(float distance) { m_Distance = distance; }
    float GetDistance() const { return m_Distance; }

private:
    float SampleDistance(float offset) const;

    CFishPath* m_pPath;
    float m_Distance = 0.0f;
};
