// Where a fish's face, body or fin touches the water surface this frame:
// written by the fish's dummies, read by the fish-made waves.
#pragma once

#include <OgreVector.h>

#include <cstdint>

struct TFishContact
{
    bool m_Active = false;
    // 0 face, 1 body, 2 fin.
    std::int32_t m_Kind = 0;
    Ogre::Vector3 m_Position = Ogre::Vector3::ZERO;
};
