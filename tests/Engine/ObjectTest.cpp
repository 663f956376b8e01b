// Node animations played by Object on a scripted frame clock, in a root without
// a render system.
#include "Engine/FrameTimer.h"
#include "Engine/Object.h"

#include "HeadlessEngine.h"

#include <gtest/gtest.h>

#include <Ogre.h>

#include <cstdint>
#include <memory>

namespace
{
class ObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pEngine = std::make_unique<CHeadlessEngine>("object-test.log");
        m_pSceneManager = m_pEngine->GetRoot().createSceneManager();
        m_pNode = m_pSceneManager->getRootSceneNode()->createChildSceneNode("Fly");
        g_pFrameTimer = &m_Timer;
    }
    void TearDown() override
    {
        g_pFrameTimer = nullptr;
        m_pEngine->GetRoot().destroySceneManager(m_pSceneManager);
        m_pEngine.reset();
    }

    // "Fly_anim": keyCount keys one second apart; key k at x = 10 k.
    void MakeAnimation(int keyCount, float length)
    {
        Ogre::Animation* pAnimation = m_pSceneManager->createAnimation("Fly_anim", length);
        pAnimation->setInterpolationMode(Ogre::Animation::IM_LINEAR);
        Ogre::NodeAnimationTrack* pTrack = pAnimation->createNodeTrack(0, m_pNode);
        for (int k = 0; k < keyCount; ++k)
            pTrack->createNodeKeyFrame(static_cast<float>(k))->setTranslate(Ogre::Vector3(10.0f * k, 0, 0));
    }

    void Frame(std::uint64_t milliseconds, Object& object)
    {
        m_Now += milliseconds;
        m_Timer.Step();
        object.Update();
    }

    float X() const { return m_pNode->getPosition().x; }

    std::uint64_t m_Now = 0;
    CFrameTimer m_Timer{[this] { return m_Now; }};
    std::unique_ptr<CHeadlessEngine> m_pEngine;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    Ogre::SceneNode* m_pNode = nullptr;
};
} // namespace

TEST_F(ObjectTest, PosesAtKeysAndBetweenThemAndWrapsUntilTheRepeatsAreDone)
{
    MakeAnimation(5, 4.0f);
    Object object(m_pNode); // the engine's first scene manager
    ASSERT_TRUE(object.HasAnimation());
    EXPECT_FLOAT_EQ(object.GetFramePeriod(), 1.0f);

    object.Play(1.0f, 2);
    Frame(500, object);
    EXPECT_NEAR(X(), 5.0f, 1e-4f); // between keys 0 and 1
    Frame(500, object);
    EXPECT_NEAR(X(), 10.0f, 1e-4f); // on key 1
    Frame(1000, object);
    Frame(1000, object);
    Frame(750, object);
    EXPECT_NEAR(X(), 37.5f, 1e-4f);
    // Past the end once: wraps to the start (4.25 s -> 0.25 s).
    Frame(500, object);
    EXPECT_TRUE(object.IsPlaying());
    EXPECT_NEAR(X(), 2.5f, 1e-4f);
    // Past the end the second time: stops in the end pose.
    for (int i = 0; i < 5; ++i)
        Frame(1000, object);
    EXPECT_FALSE(object.IsPlaying());
    EXPECT_NEAR(X(), 40.0f, 1e-4f);
    EXPECT_FLOAT_EQ(object.GetPosition(), 4.0f);
    // A finished play stays put.
    m_pNode->setPosition(Ogre::Vector3(-1, 0, 0));
    Frame(100, object);
    EXPECT_EQ(X(), -1.0f);
}

TEST_F(ObjectTest, KeyRangesSpeedAndLooping)
{
    MakeAnimation(10, 9.0f);
    Object object(m_pNode, m_pSceneManager);

    // last < first wraps past the end: keys 2 .. 1 + 9 play from 2 s to 10 s.
    object.Play(1.0f, -1, 2, 1, 0.0f);
    EXPECT_FLOAT_EQ(object.GetStartTime(), 2.0f);
    EXPECT_FLOAT_EQ(object.GetEndTime(), 10.0f);

    // Keys 3..5 at double speed with an offset, looping for ever.
    object.Play(2.0f, -1, 3, 5, 0.5f);
    Frame(250, object);
    EXPECT_NEAR(X(), 40.0f, 1e-4f); // 3.5 + 0.5
    Frame(1000, object);
    EXPECT_NEAR(X(), 40.0f, 1e-4f); // 6.0 -> wraps to 4.0
    for (int i = 0; i < 50; ++i)
        Frame(330, object);
    EXPECT_TRUE(object.IsPlaying());
    EXPECT_GE(X(), 30.0f);
    EXPECT_LE(X(), 50.0f);
}

TEST_F(ObjectTest, OneKeyOrEmptyTracksAreStillAndNodesWithoutAnimationAreInert)
{
    struct SCase
    {
        int m_Keys;
        float m_Length;
    };
    for (const SCase& c : {SCase{1, 0.0f}, SCase{1, 2.0f}, SCase{0, 0.0f}, SCase{2, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.m_Keys << " keys, length " << c.m_Length);
        m_pSceneManager->destroyAllAnimations();
        MakeAnimation(c.m_Keys, c.m_Length);
        m_pNode->setPosition(Ogre::Vector3(7, 0, 0));
        Object object(m_pNode, m_pSceneManager);
        EXPECT_EQ(object.GetFramePeriod(), c.m_Keys >= 2 ? 1.0f : 0.0f);
        object.Play(1.0f, -1);
        for (int i = 0; i < 20; ++i)
            Frame(333, object);
        const Ogre::Vector3 position = m_pNode->getPosition();
        EXPECT_FALSE(std::isnan(position.x) || std::isnan(position.y) || std::isnan(position.z));
        EXPECT_FALSE(std::isnan(object.GetPosition()));
        if (c.m_Keys == 0)
            EXPECT_EQ(position.x, 7.0f); // nothing to pose with
        else
            EXPECT_EQ(position.x, 0.0f); // the first key's pose
    }

    // No "<name>_anim": Play and Update do nothing.
    Ogre::SceneNode* pOther = m_pSceneManager->getRootSceneNode()->createChildSceneNode("Other", Ogre::Vector3(1, 2, 3));
    Object inert(pOther, m_pSceneManager);
    EXPECT_FALSE(inert.HasAnimation());
    inert.Play(1.0f, -1);
    Frame(100, inert);
    EXPECT_FALSE(inert.IsPlaying());
    EXPECT_EQ(pOther->getPosition(), Ogre::Vector3(1, 2, 3));
}

TEST_F(ObjectTest, WaitsForTheFrameClock)
{
    MakeAnimation(3, 2.0f);
    g_pFrameTimer = nullptr;
    Object object(m_pNode, m_pSceneManager);
    object.Play(1.0f, -1);
    object.Update();
    EXPECT_EQ(object.GetPosition(), 0.0f);
    g_pFrameTimer = &m_Timer;
    Frame(500, object); // starts here
    Frame(500, object);
    EXPECT_NEAR(X(), 5.0f, 1e-4f);
}
