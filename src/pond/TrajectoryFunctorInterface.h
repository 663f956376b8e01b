// Samples a path around a moving object by an offset along it: what a body
// modifier bends the body along.
#pragma once

#include <OgreVector.h>

class CTrajectoryFunctorInterface
{
public:
    virtual ~CTrajectoryFunctorInterface() = default;
    virtual Ogre::Vector3 GetPosition(float offset) = 0;
    virtual Ogre::Vector3 GetDirection(float offset) = 0;
};
