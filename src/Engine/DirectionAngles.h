// Yaw (about Z, from +X towards +Y) and pitch (about Y) of a direction, and back.
#pragma once

#include <OgreVector.h>

// Writes nothing for a direction without horizontal length.
void DirectionToAngles(const Ogre::Vector3& direction, float& yaw, float& pitch);
// The unit X axis pitched about Y, then yawed about Z. The result lives in a
// process-wide vector that the next call overwrites.
const Ogre::Vector3& AnglesToDirection(float yaw, float pitch);
