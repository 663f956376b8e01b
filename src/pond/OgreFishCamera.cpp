/*
 * Answers the fish planners' camera questions from the wrapped scene camera's derived position and
 * frustum.
 */
#include "pond/OgreFishCamera.h"

#include <OgreCamera.h>

Ogre::Vector3 COgreFishCamera::GetPosition() const
{
    return m_pCamera->getDerivedPosition();
}

bool COgreFishCamera::IsVisible(const Ogre::Vector3& point) const
{
    return m_pCamera->isVisible(point);
}
