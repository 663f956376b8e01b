// Before the engine's root exists there is no resource system to read from.
#include "Engine/TuningControl/TuningControl.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>

#include <gtest/gtest.h>

TEST(TuningFilesWithoutEngine, LoadRaisesAndReloadReturnsFalse)
{
    ASSERT_EQ(Ogre::ResourceGroupManager::getSingletonPtr(), nullptr);
    TuningControl tree;
    try
    {
        tree.LoadFromFile("values.txt", 2);
        FAIL();
    }
    catch (const Ogre::FileNotFoundException& e)
    {
        EXPECT_EQ(e.getSource(), "TuningControl::LoadFromFile");
        EXPECT_NE(e.getDescription().find("Unable to find Ogre::ResourceGroupManager"), std::string::npos);
    }
    EXPECT_FALSE(tree.ReloadMatching("values.txt", {".*"}, 2));
    EXPECT_FALSE(tree.GetRoot().IsExpanded());
}
