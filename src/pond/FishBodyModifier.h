// Bends a fish's body bones along its path: each segment turns with the path
// behind the head, and a sine wave running down the body adds the swimming
// motion, growing towards the tail and damped after sharp turns.
#pragma once

#include "Engine/ObjectModifier.h"

#include <OgreQuaternion.h>

#include <vector>

namespace Ogre
{
class Node;
}
class CTrajectoryFunctorInterface;

class CFishBodyModifier : public ObjectModifier
{
public:
    struct TBodySegment
    {
        Ogre::Node* m_pBone = nullptr;
        // From the head, doubled: the functor halves its offsets.
        float m_Distance = 0.0f;
        float m_Angle = 0.0f;
        Ogre::Quaternion m_InitialOrientation;
    };

    // Head to tail; each bone hangs off the one before.
    void AddSegment(Ogre::Node* pBone);
    void SetTrajectory(CTrajectoryFunctorInterface* pFunctor) { m_pFunctor = pFunctor; }
    void SetSpeed(float speed) { m_Speed = speed; }
    void SetWaveParameters(float phaseSpeed, float waveNumber, float amplitude, float normaliser);

    // Every segment's angle for this frame.
    void Advance(float dt);
    // Poses one bone from its segment (bones are no scene nodes).
    void Modify(Ogre::Node* pBone);
    void Modify(Ogre::SceneNode* pNode) override;
    std::string GetName() override { return "FishBodyModifier"; }

    const std::vector<TBodySegment>& GetSegments() const { return m_Segments; }
    float GetPhase() const { return m_Phase; }
    float GetDamping() const { return m_Damping; }

private:
    float m_Phase = 0.0f;
    float m_PhaseSpeed = 10.0f;
    float m_WaveNumber = 0.015f;
    float m_Amplitude = 1.0f;
    float m_Normaliser = 10.0f;
    std::vector<TBodySegment> m_Segments;
    CTrajectoryFunctorInterface* m_pFunctor = nullptr;
    float m_Damping = 1.0f;
    float m_Speed = 0.0f;
};
