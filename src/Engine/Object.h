// Plays the node animation that a scene pack gives a named scene node
// ("<node name>_anim") on the frame clock, posing the node each Update. The
// node posed may be a skeleton's bone named like the scene node.
#pragma once

#include "Engine/ElapsedTimer.h"

#include <cstdint>

namespace Ogre
{
class Animation;
class Node;
class NodeAnimationTrack;
class SceneManager;
} // namespace Ogre

class Object
{
public:
    // A null scene manager means the engine's first one (by instance name). A
    // node without an animation gives an inert object.
    explicit Object(Ogre::Node* pNode, Ogre::SceneManager* pSceneManager = nullptr);

    // Plays keys first..last (-1: the animation's start or end; last < first
    // wraps past the end) from start + time offset. repeats: n > 0 plays the
    // range n times, 0 once, a negative count loops.
    void Play(float speed, int repeats, int firstKey = -1, int lastKey = -1, float timeOffset = 0.0f);
    void SetSpeed(float speed) { m_Clock.SetRate(speed); }
    // Advances the play position and poses the node; once per frame.
    virtual void Update();

    bool IsPlaying() const { return m_bPlaying; }
    bool HasAnimation() const { return m_pAnimation != nullptr; }
    float GetPosition() const { return m_Clock.GetElapsed(); }
    float GetStartTime() const { return m_fStartTime; }
    float GetEndTime() const { return m_fEndTime; }
    float GetFramePeriod() const { return m_fFramePeriod; }

protected:
    Ogre::Node* m_pNode;
    CElapsedTimer m_Clock;
    Ogre::Animation* m_pAnimation = nullptr;
    Ogre::NodeAnimationTrack* m_pTrack = nullptr;
    bool m_bPlaying = false;
    std::uint16_t m_KeyFrameCount = 0;
    std::int32_t m_iRepeats = 0;
    float m_fStartTime = 0.0f;
    float m_fEndTime = 0.0f;
    float m_fFramePeriod = 0.0f;
    Ogre::Node* m_pTargetNode = nullptr;
    Ogre::SceneManager* m_pSceneManager;
};
