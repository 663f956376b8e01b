#include "Engine/NoiseRotation.h"

#include <OgreSceneNode.h>

#include <cmath>

void CNoiseRotation::Modify(Ogre::SceneNode* pNode)
{
    if (!m_bEnabled || !pNode)
        return;
    m_Timer.Update();
    // The world position shapes the noise only through a position scale; its
    // look-up brings the node's whole chain of transforms up to date.
    if (m_PositionScale != Ogre::Vector3::ZERO)
        m_Position = pNode->_getFullTransform().getTrans();
    const Ogre::Vector3 v = Evaluate(m_Timer.GetElapsed());

    // Channels below float resolution compose nothing, so a still modifier
    // leaves the orientation bit for bit as it was.
    constexpr float kEpsilon = 1.1920929e-7f;
    // (The engine renormalises whatever it is given, so nothing is set then.)
    Ogre::Quaternion r = Ogre::Quaternion::IDENTITY;
    bool bComposed = false;
    if (std::fabs(v.y) > kEpsilon) {
        r = r * Ogre::Quaternion(Ogre::Radian(v.y), Ogre::Vector3::UNIT_Y);
        bComposed = true;
    }
    if (std::fabs(v.x) > kEpsilon) {
        r = r * Ogre::Quaternion(Ogre::Radian(v.x), Ogre::Vector3::UNIT_X);
        bComposed = true;
    }
    if (std::fabs(v.z) > kEpsilon) {
        r = r * Ogre::Quaternion(Ogre::Radian(v.z), Ogre::Vector3::UNIT_Z);
        bComposed = true;
    }
    if (bComposed)
        pNode->setOrientation(pNode->getOrientation() * r);
}
