// Which nodes sway and under which keys, and the modifiers' key bindings
// across a rebuild (run under the sanitizers to see a stale binding).
#include "pond/SwayingPlants.h"

#include "Engine/FrameTimer.h"
#include "platform/crand.h"

#include "HeadlessEngine.h"

#include <gtest/gtest.h>

// SwayingKeyPrefix reports whether a node sways and writes its key prefix. The prefix keeps the
// case as written in the name, so BRANCH gives BRANCH.Rotation. and Stem_leaf_03 gives
// leaf.Rotation.
TEST(SwayingPlantsTest, SelectionAndKeyPrefix)
{
    const struct
    {
        const char* m_pName;
        bool m_bRootChild;
        bool m_bSelected;
        const char* m_pPrefix;
    } cases[] = {
        {"Branch01", true, true, "Branch.Rotation."},
        {"Branch01", false, false, ""},
        {"Branch01_Leaf03", true, true, "Leaf.Rotation."},
        {"Branch01_Leaf03", false, true, "Leaf.Rotation."},
        {"Stem_leaf_03", true, true, "leaf.Rotation."},
        {"Stem_leaf_03", false, false, ""},
        {"BranchyLeafBranch", true, true, "Branch.Rotation."},
        {"BRANCH", true, true, "BRANCH.Rotation."},
        {"Waterlily01", true, false, ""},
        {"Leaf", false, true, "Leaf.Rotation."},
    };
    for (const auto& c : cases) {
        std::string prefix;
        EXPECT_EQ(SwayingKeyPrefix(c.m_pName, c.m_bRootChild, prefix), c.m_bSelected) << c.m_pName << " " << c.m_bRootChild;
        // The prefix is compared only for selected names; for the others only the returned false
        // is checked.
        if (c.m_bSelected) {
            EXPECT_EQ(prefix, c.m_pPrefix) << c.m_pName;
        }
    }
}

class SwayingPlantsNodesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The timer reads m_Now through the captured this, so Frame controls time exactly. The
        // global is deleted and set to null in TearDown so the next test cannot reach a freed
        // timer.
        g_pFrameTimer = new CFrameTimer([this] { return m_Now; });
        m_pScene = m_Engine.GetRoot().createSceneManager();
        // The fixed seed makes any random phases or choices in the modifiers repeat from run to
        // run.
        CSRand(3);
    }
    void TearDown() override
    {
        delete g_pFrameTimer;
        g_pFrameTimer = nullptr;
    }
    void Frame()
    {
        // Each frame moves the clock by 20, so a 50-frame loop spans 1000 clock units.
        m_Now += 20;
        g_pFrameTimer->Step();
    }
    Ogre::SceneNode* Node(const std::string& name, const Ogre::Quaternion& rest)
    {
        Ogre::SceneNode* pNode = m_pScene->getRootSceneNode()->createChildSceneNode(name);
        pNode->setOrientation(rest);
        // setInitialState stores the rest orientation as the node's initial state, and the
        // equality checks below compare against it.
        pNode->setInitialState();
        return pNode;
    }

    CHeadlessEngine m_Engine{"SwayingPlantsTest.log"};
    Ogre::SceneManager* m_pScene = nullptr;
    TuningControl m_Tuning;
    std::uint64_t m_Now = 1000;
};

TEST_F(SwayingPlantsNodesTest, ZeroKeysLeaveTheRestOrientationAndKeysMoveItAfterARebuild)
{
    const Ogre::Quaternion rest(Ogre::Radian(0.3f), Ogre::Vector3::UNIT_Z);
    Ogre::SceneNode* pBranch = Node("Branch01", rest);
    Ogre::SceneNode* pLeaf = Node("Branch01_Leaf01", rest);
    CSwayingPlants plants(m_Tuning);
    const std::vector<std::pair<Ogre::SceneNode*, std::string>> nodes{
        {pBranch, "Branch.Rotation."}, {pLeaf, "Leaf.Rotation."}};
    plants.Build(nodes);
    // With every key at its default, both orientations must equal rest exactly, not just
    // approximately, on every one of the 50 frames.
    for (int i = 0; i < 50; ++i) {
        Frame();
        plants.Update();
        ASSERT_EQ(pBranch->getOrientation(), rest);
        ASSERT_EQ(pLeaf->getOrientation(), rest);
    }
    // A second load builds anew; a key change then reaches only the new
    // modifiers (a binding left to an old one writes into freed memory).
    plants.Build(nodes);
    // Each value is set first and only then announced through NotifyChanged, so the bound
    // modifiers read the new numbers.
    m_Tuning.GetParameter("Leaf.Rotation.Strength.y").Set(0.2f);
    m_Tuning.GetParameter("Leaf.Rotation.Frequency.y").Set(0.5f);
    m_Tuning.NotifyChanged("Leaf.Rotation.Strength.y");
    m_Tuning.NotifyChanged("Leaf.Rotation.Frequency.y");
    // Building twice over the same two nodes still leaves two records, so the second Build
    // replaces the first rather than adding to it.
    ASSERT_EQ(plants.GetRecords().size(), 2u);
    bool bMoved = false;
    for (int i = 0; i < 50; ++i) {
        Frame();
        plants.Update();
        // Only Leaf keys changed, so the branch must stay exactly at rest. One frame with the leaf
        // off rest is enough to set bMoved.
        ASSERT_EQ(pBranch->getOrientation(), rest);
        bMoved = bMoved || !(pLeaf->getOrientation() == rest);
    }
    EXPECT_TRUE(bMoved);
}
