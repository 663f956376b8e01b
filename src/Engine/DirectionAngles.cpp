/*
 * Converts between a direction vector and a yaw and pitch pair, where yaw turns about Z and pitch
 * about Y.
 */
#include "Engine/DirectionAngles.h"

#include <OgreQuaternion.h>

#include <algorithm>
#include <cmath>

void DirectionToAngles(const Ogre::Vector3& direction, float& yaw, float& pitch)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // A near-vertical direction leaves the caller's yaw and pitch untouched.
    if (length < 1.1920929e-7f)
        return;
    yaw = std::asin(std::clamp(direction.y / length, -1.0f, 1.0f));
    // asin only covers -pi/2 to pi/2. For a direction such as (-1, 0, 0), asin(0) = 0 becomes a
    // yaw of pi.
    if (direction.x < 0.0f)
        yaw = static_cast<float>(M_PI) - yaw;
    // A direction a rounding step longer than 1 must not give NaN.
    pitch = -std::asin(std::clamp(direction.z, -1.0f, 1.0f));
}

const Ogre::Vector3& AnglesToDirection(float yaw, float pitch)
{
    static Ogre::Vector3 s_Direction;
    const Ogre::Quaternion yawRotation(Ogre::Radian(yaw), Ogre::Vector3::UNIT_Z);
    const Ogre::Quaternion pitchRotation(Ogre::Radian(pitch), Ogre::Vector3::UNIT_Y);
    s_Direction = (yawRotation * pitchRotation) * Ogre::Vector3::UNIT_X;
    return s_Direction;
}
