// Before the engine's root exists there is no resource system to read from.
#include "Engine/util/ResourceText.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>

#include <gtest/gtest.h>

TEST(ResourceTextWithoutEngine, RaisesFileNotFound)
{
    ASSERT_EQ(Ogre::ResourceGroupManager::getSingletonPtr(), nullptr);
    try
    {
        LoadStringsFromFile("values.txt");
        FAIL();
    }
    catch (const Ogre::FileNotFoundException& e)
    {
        EXPECT_EQ(e.getSource(), "LoadStringsFromFile");
        EXPECT_NE(e.getDescription().find("Unable to find Ogre::ResourceGroupManager"), std::string::npos);
    }
    EXPECT_THROW(LoadTokensFromFile("values.txt", " ", 2), Ogre::FileNotFoundException);
}
