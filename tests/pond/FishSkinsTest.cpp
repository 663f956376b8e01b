// The school's fish skins: capacities, the draw among free skins, and fish
// giving their skins back on every new swim.
#include "pond/FishSkins.h"
#include "platform/crand.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

TEST(FishSkinsTest, AddingAKeyAgainSetsItsCapacity)
{
    CFishSkins skins;
    skins.Add("kohaku.png", "kohaku_fins.png", 1);
    skins.Add("kohaku.png", "other_fins.png", 2);
    EXPECT_EQ(skins.GetAvailable(), 2);
    ASSERT_EQ(skins.GetSkins().size(), 1u);
    EXPECT_EQ(skins.GetSkins().at("kohaku.png").m_Capacity, 2);
    // The fins stay those the key came with.
    EXPECT_EQ(skins.GetSkins().at("kohaku.png").m_Second, "kohaku_fins.png");

    // Lowered while worn: the worn one still counts.
    std::string skin, second;
    ASSERT_TRUE(skins.Exchange(skin, second));
    skins.Add("kohaku.png", "kohaku_fins.png", 1);
    EXPECT_EQ(skins.GetAvailable(), 0);
    EXPECT_TRUE(skins.Pick().empty());
}

TEST(FishSkinsTest, AThirdFishWaitsForOneOfTwoSkinsUntilASwimEnds)
{
    CSRand(11);
    CFishSkins skins;
    skins.Add("a.png", "a_fins.png", 1);
    skins.Add("b.png", "b_fins.png", 1);
    std::string worn[3], fins[3];
    EXPECT_TRUE(skins.Exchange(worn[0], fins[0]));
    EXPECT_TRUE(skins.Exchange(worn[1], fins[1]));
    EXPECT_NE(worn[0], worn[1]);
    EXPECT_EQ(fins[0], worn[0].substr(0, 1) + "_fins.png");
    // The third fish tries on every frame and gets nothing.
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_FALSE(skins.Exchange(worn[2], fins[2]));
        EXPECT_TRUE(worn[2].empty());
        EXPECT_TRUE(fins[2].empty());
    }
    // Fish 0 ends its swim and draws again: its old skin was free for it too,
    // so one of the two waiting draws gets a skin and the other waits.
    const std::string given = worn[0];
    EXPECT_TRUE(skins.Exchange(worn[0], fins[0]));
    EXPECT_EQ(worn[0], given);
    EXPECT_FALSE(skins.Exchange(worn[2], fins[2]));
    EXPECT_EQ(skins.GetAvailable(), 0);
    for (const auto& [key, entry] : skins.GetSkins())
        EXPECT_EQ(entry.m_InUse, 1) << key;
}

TEST(FishSkinsTest, PickIsUniformAmongFreeSkins)
{
    CSRand(7);
    // "b" is taken before the others come: they share the draws.
    CFishSkins skins;
    skins.Add("b", "b_fins", 1);
    std::string worn, fins;
    ASSERT_TRUE(skins.Exchange(worn, fins));
    for (const char* pKey : {"a", "c", "d"})
        skins.Add(pKey, std::string(pKey) + "_fins", 1);
    std::map<std::string, int> counts;
    for (int i = 0; i < 3000; ++i)
        ++counts[skins.Pick()];
    EXPECT_EQ(counts.count("b"), 0u);
    for (const char* pKey : {"a", "c", "d"})
        EXPECT_NEAR(counts[pKey], 1000, 100) << pKey;
}

TEST(FishSkinsTest, EveryFishWearsADifferentSkinWhenThereAreEnough)
{
    CSRand(2);
    const int kinds[] = {8, 9, 12};
    for (const int skinCount : kinds) {
        CFishSkins skins;
        for (int i = 0; i < skinCount; ++i)
            skins.Add("skin" + std::to_string(i), "fins" + std::to_string(i), 1);
        std::string worn[8], fins[8];
        for (int n = 0; n < 8; ++n)
            ASSERT_TRUE(skins.Exchange(worn[n], fins[n]));
        // Many new swims in any order: the eight skins worn stay distinct.
        for (int swim = 0; swim < 2000; ++swim) {
            const int n = CRand() % 8;
            ASSERT_TRUE(skins.Exchange(worn[n], fins[n]));
            const std::set<std::string> distinct(std::begin(worn), std::end(worn));
            ASSERT_EQ(distinct.size(), 8u) << skinCount << " skins, swim " << swim;
        }
    }
}
