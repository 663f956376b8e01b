// Where a fish is and which way it heads: the end of a planned path, the start
// of the next segment, the pose a body box is laid along.
#pragma once

#include <OgreVector.h>

struct TFishPose
{
    Ogre::Vector3 m_Position = Ogre::Vector3::ZERO;
    Ogre::Vector3 m_Direction = Ogre::Vector3::UNIT_X;
};
