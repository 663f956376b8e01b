// A scene camera as the fish planners see it: its world position and its
// frustum's test for a point.
#pragma once

#include "pond/IFishCamera.h"

namespace Ogre
{
class Camera;
}

class COgreFishCamera final : public IFishCamera
{
public:
    explicit COgreFishCamera(Ogre::Camera* pCamera) : m_pCamera(pCamera) {}

    Ogre::Vector3 GetPosition() const override;
    bool IsVisible(const Ogre::Vector3& point) const override;

private:
    Ogre::Camera* m_pCamera;
};
