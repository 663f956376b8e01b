// A slow wobble of a node's orientation, driven by noise over the modifier's
// own clock. Applied on top of the node's current orientation: the owner
// restores the base orientation each frame (the node's animation does).
#pragma once

#include "Engine/ElapsedTimer.h"
#include "Engine/NoiseCoord.h"
#include "Engine/ObjectModifier.h"

class CNoiseRotation : public ObjectModifier, public CNoiseCoord
{
public:
    void Modify(Ogre::SceneNode* pNode) override;

    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    bool IsEnabled() const { return m_bEnabled; }
    const CElapsedTimer& GetTimer() const { return m_Timer; }

private:
    bool m_bEnabled = true;
    CElapsedTimer m_Timer;
};
