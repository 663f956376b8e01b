/*
 * Each frame, shifts the node in parent space by the noise sampled at its clock's elapsed time.
 */
#include "Engine/NoiseTranslation.h"

#include <OgreSceneNode.h>

void CNoiseTranslation::Modify(Ogre::SceneNode* pNode)
{
    if (!m_bEnabled || !pNode)
        return;
    m_Timer.Update();
    const Ogre::Vector3 v = Evaluate(m_Timer.GetElapsed());
    pNode->translate(v, Ogre::Node::TS_PARENT);
}
