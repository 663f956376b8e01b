// Darting eyes: at random intervals a new small rotation is drawn, and every
// call turns the node by it on top of its current orientation. The owner
// resets the node to its rest orientation first; calls in the same frame turn
// alike, so both eyes look the same way.
#pragma once

#include "Engine/ElapsedTimer.h"
#include "Engine/ObjectModifier.h"

#include <OgreQuaternion.h>

class CRandomRotationModifier : public ObjectModifier
{
public:
    // Ranges in radians: the largest turn about each local axis.
    void SetRanges(float x, float y, float z);
    void SetPeriods(float minimum, float maximum);

    void Modify(Ogre::SceneNode* pNode) override;

    const Ogre::Quaternion& GetRotation() const { return m_Rotation; }
    float GetPeriod() const { return m_Period; }

private:
    float m_RangeX = 0.0f;
    float m_RangeY = 0.0f;
    float m_RangeZ = 0.0f;
    float m_MinPeriod = 0.0f;
    float m_MaxPeriod = 0.0f;
    // 0: the first call draws.
    float m_Period = 0.0f;
    // In double, as the other clocks: a float running time moves in 0.25 s
    // steps after weeks of wallpaper.
    CElapsedTimer m_Timer;
    Ogre::Quaternion m_Rotation = Ogre::Quaternion::IDENTITY;
};
