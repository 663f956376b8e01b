/*
 * Looks up the node's "<name>_anim" animation, keeps its first node track, and replays key ranges
 * of it on a private clock. Play turns key indices into start and end times through the frame
 * period and sets the clock to the start. Update then advances the clock, wraps or stops it past
 * the end, and writes the interpolated pose into the node.
 */
#include "Engine/Object.h"

#include <Ogre.h>

#include <cmath>

Object::Object(Ogre::Node* pNode, Ogre::SceneManager* pSceneManager)
    : m_pNode(pNode), m_pSceneManager(pSceneManager)
{
    // With no manager given, takes the first entry of the engine's name-ordered map, if there is
    // one.
    if (!m_pSceneManager && Ogre::Root::getSingletonPtr()) {
        const Ogre::SceneManagerEnumerator::Instances& managers = Ogre::Root::getSingleton().getSceneManagers();
        if (!managers.empty())
            m_pSceneManager = managers.begin()->second;
    }
    if (!m_pNode || !m_pSceneManager)
        return;
    const std::string name = m_pNode->getName() + "_anim";
    if (!m_pSceneManager->hasAnimation(name))
        return;

    Ogre::Animation* pAnimation = m_pSceneManager->getAnimation(name);
    // Raises the engine's item-not-found exception without a track 0.
    m_pTrack = pAnimation->getNodeTrack(0);
    m_pAnimation = pAnimation;
    const size_t keys = m_pTrack->getNumKeyFrames();
    // Key times are taken as evenly spaced: 5 keys with the last at 2.0 s give a 0.5 s frame
    // period.
    m_KeyFrameCount = static_cast<std::uint16_t>(keys > 0xFFFF ? 0xFFFF : keys);
    // One key (or none) has no period between keys: the pose is still.
    if (m_KeyFrameCount >= 2)
        m_fFramePeriod = m_pTrack->getKeyFrame(m_KeyFrameCount - 1)->getTime() / (m_KeyFrameCount - 1);
    m_pTargetNode = m_pNode;
}

void Object::Play(float speed, int repeats, int firstKey, int lastKey, float timeOffset)
{
    if (!m_pAnimation)
        return;
    // E.g. 5 keys, firstKey 3, lastKey 1: lastKey becomes 5, an end time of 2.5 s at a 0.5 s
    // period.
    if (lastKey < firstKey)
        lastKey += m_KeyFrameCount - 1;
    m_fStartTime = firstKey == -1 ? 0.0f : static_cast<float>(firstKey) * m_fFramePeriod;
    m_fEndTime = lastKey == -1 ? m_pAnimation->getLength() : static_cast<float>(lastKey) * m_fFramePeriod;
    m_Clock.SetRate(speed);
    m_bPlaying = true;
    m_Clock.Restart();
    m_Clock.SetElapsed(m_fStartTime + timeOffset);
    m_iRepeats = repeats;
}

void Object::Update()
{
    if (!m_pAnimation || !m_pTargetNode || !m_bPlaying)
        return;
    m_Clock.Update();

    float position = m_Clock.GetElapsed();
    // E.g. start 1.0, end 2.0 and position 2.3 with repeats left wraps to fmod(1.3, 1.0) + 1.0 =
    // 1.3.
    if (position > m_fEndTime) {
        bool bFinished = false;
        if (m_iRepeats > 0)
            bFinished = --m_iRepeats == 0;
        else if (m_iRepeats == 0)
            bFinished = true;

        if (bFinished) {
            m_bPlaying = false;
            // A finished play holds the pose at the end time.
            position = m_fEndTime;
        } else if (m_fEndTime > m_fStartTime) {
            position = static_cast<float>(
                std::fmod(static_cast<double>(position) - m_fStartTime, static_cast<double>(m_fEndTime) - m_fStartTime) +
                m_fStartTime);
        } else {
            // An empty range has nowhere to wrap to.
            position = m_fStartTime;
        }
        m_Clock.SetElapsed(position);
    }

    // An empty track has no pose to give.
    if (m_pTrack->getNumKeyFrames() == 0)
        return;
    Ogre::TransformKeyFrame key(nullptr, 0.0f);
    m_pTrack->getInterpolatedKeyFrame(m_pAnimation->_getTimeIndex(position), &key);
    // All three are set outright, so each Update replaces the node's pose with the keyed one.
    m_pTargetNode->setPosition(key.getTranslate());
    m_pTargetNode->setOrientation(key.getRotation());
    m_pTargetNode->setScale(key.getScale());
}
