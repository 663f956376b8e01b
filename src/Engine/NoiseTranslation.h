// A drift of a node's position in its parent's space, driven by noise over
// the modifier's own clock. Relative to the current position: the owner
// restores the base position each frame.
#pragma once

#include "Engine/ElapsedTimer.h"
#include "Engine/NoiseCoord.h"
#include "Engine/ObjectModifier.h"

class CNoiseTranslation : public ObjectModifier, public CNoiseCoord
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
