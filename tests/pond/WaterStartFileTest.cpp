// Which water state file the pond starts from: the names drawn, the give-up
// after ten failed loads, and counts that leave nothing to draw.
#include "platform/crand.h"
#include "pond/WaterStartFile.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

TEST(WaterStartFileTest, TheStartFileIsOneOfTheCountedNamesAndTheSearchEndsAfterTenFailures)
{
    // Seeded so the 200 draws in each case repeat from run to run.
    CSRand(7);
    const struct
    {
        int m_Count;
        bool m_bLoads;
        std::set<std::string> m_Names; // every name tried over the draws
        int m_MaxAttempts;             // per call
    } cases[] = {
        {4, true, {"Water1.dat", "Water2.dat", "Water3.dat", "Water4.dat"}, 1},
        {1, true, {"Water1.dat"}, 1},
        {4, false, {"Water1.dat", "Water2.dat", "Water3.dat", "Water4.dat"}, 10},
        {0, true, {}, 0},
        {-1, true, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.m_Count << (c.m_bLoads ? ", loads" : ", fails"));
        std::set<std::string> tried;
        for (int call = 0; call < 200; ++call) {
            int attempts = 0;
            std::string last;
            // The callback stands in for the file load: it counts each try, keeps every name and
            // the last one, and answers with the case's success flag.
            const int chosen = LoadRandomWaterFile(c.m_Count, [&](const std::string& name) {
                ++attempts;
                tried.insert(name);
                last = name;
                return c.m_bLoads;
            });
            // A file that loads takes one try. A count of 4 whose loads all fail takes exactly ten
            // tries before giving up. A count of 0 or less tries nothing.
            ASSERT_EQ(attempts, c.m_MaxAttempts);
            // The result is zero-based: a returned 2 must come from loading Water3.dat.
            if (c.m_bLoads && c.m_Count > 0)
                EXPECT_EQ("Water" + std::to_string(chosen + 1) + ".dat", last);
            else
                EXPECT_EQ(chosen, -1);
        }
        // Across 200 calls, the names tried are exactly Water1 up to Water<count>, never Water0.
        EXPECT_EQ(tried, c.m_Names);
    }
}

TEST(WaterStartFileTest, TheSceneLoadAddsOneOfWaterZeroUpToTheCount)
{
    CSRand(7);
    // Unlike the start file, the scene draw includes Water0. So a count of 3 gives four names, and
    // any count below 1 leaves only Water0.
    const std::map<int, std::set<std::string>> cases = {
        {3, {"Water0.dat", "Water1.dat", "Water2.dat", "Water3.dat"}},
        {0, {"Water0.dat"}},
        // Counted as 0, not a division by zero.
        {-1, {"Water0.dat"}},
        {-5, {"Water0.dat"}},
    };
    for (const auto& [count, names] : cases) {
        std::set<std::string> drawn;
        for (int i = 0; i < 200; ++i)
            drawn.insert(SceneWaterFileName(count));
        EXPECT_EQ(drawn, names) << "count " << count;
    }
}
