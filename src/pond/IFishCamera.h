// What a fish's planner needs of the camera its volume was built for: where it
// stands and whether it sees a point. The renderer answers with a scene camera
// (COgreFishCamera); tests answer without an engine.
#pragma once

#include <OgreVector.h>

class IFishCamera
{
public:
    virtual Ogre::Vector3 GetPosition() const = 0;
    virtual bool IsVisible(const Ogre::Vector3& point) const = 0;

protected:
    ~IFishCamera() = default;
};
