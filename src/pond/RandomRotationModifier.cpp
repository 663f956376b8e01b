/*
 * Each Modify advances the timer. Once the drawn period has run out, it restarts the timer and
 * draws a new period and three angles. These form the rotation that every call then applies to the
 * node.
 */
#include "pond/RandomRotationModifier.h"

#include "pond/FishRandom.h"

#include <OgreSceneNode.h>

void CRandomRotationModifier::SetRanges(float x, float y, float z)
{
    m_RangeX = x;
    m_RangeY = y;
    m_RangeZ = z;
}

void CRandomRotationModifier::SetPeriods(float minimum, float maximum)
{
    m_MinPeriod = minimum;
    m_MaxPeriod = maximum;
}

void CRandomRotationModifier::Modify(Ogre::SceneNode* pNode)
{
    m_Timer.Update();
    if (m_Timer.GetElapsed() >= static_cast<double>(m_Period)) {
        m_Timer.SetElapsed(0.0);
        m_Period = RandomRange(m_MinPeriod, m_MaxPeriod);
        const float ay = RandomRange(-m_RangeY, m_RangeY);
        const float ax = RandomRange(-m_RangeX, m_RangeX);
        const float az = RandomRange(-m_RangeZ, m_RangeZ);
        // Composed as Y·X·Z and placed to the left of the node's orientation, so the turn acts in
        // the parent's frame.
        m_Rotation = Ogre::Quaternion(Ogre::Radian(ay), Ogre::Vector3::UNIT_Y) *
                     Ogre::Quaternion(Ogre::Radian(ax), Ogre::Vector3::UNIT_X) *
                     Ogre::Quaternion(Ogre::Radian(az), Ogre::Vector3::UNIT_Z);
    }
    pNode->setOrientation(m_Rotation * pNode->getOrientation());
}
