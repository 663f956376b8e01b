// The shadows' arithmetic without an engine: the blur's shared offset table,
// how an iteration's samples are split into passes, which target holds the
// result, when new blur settings count as a change, and which shadow levels
// groups of casters and receivers build.
#include "pond/LevelShadow.h"
#include "pond/ShadowBlur.h"

#include "platform/crand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// After seeding, FillOffsets is expected to produce exactly 10000 offsets. Each axis is checked on
// its own, so the table must look like independent standard normal draws in x and in y.
TEST(ShadowPlanTest, OffsetTableIsStandardNormalInBothCoordinates)
{
    // A fixed seed makes the table the same on every run, so the statistical bounds below pass or
    // fail the same way each time.
    CSRand(7);
    CShadowBlur::FillOffsets();
    const std::vector<Ogre::Vector2>& offsets = CShadowBlur::GetOffsets();
    ASSERT_EQ(offsets.size(), 10000u);
    for (const int axis : {0, 1}) {
        double sum = 0.0, squares = 0.0;
        for (const Ogre::Vector2& offset : offsets) {
            sum += offset[axis];
            squares += offset[axis] * offset[axis];
        }
        const double mean = sum / offsets.size();
        // This is the population variance, E[x²] minus mean². With 10000 samples the mean's
        // standard error is 0.01 and the variance's is about 0.014, so the 0.05 tolerances allow
        // roughly five and three and a half standard errors.
        const double variance = squares / offsets.size() - mean * mean;
        EXPECT_NEAR(mean, 0.0, 0.05) << "axis " << axis;
        EXPECT_NEAR(variance, 1.0, 0.05) << "axis " << axis;
    }
    // Refilling replaces the table rather than growing it.
    CShadowBlur::FillOffsets();
    EXPECT_EQ(CShadowBlur::GetOffsets().size(), 10000u);
}

// PlanPasses(steps, 8) must cut the samples into consecutive passes of at most 8. For example, 17
// gives 8, 8, 1, and 0 gives no pass at all.
TEST(ShadowPlanTest, SamplesGoEightAPassAndALoneLastSampleGoesThroughTheUnits)
{
    const struct
    {
        int m_Steps;
        std::vector<int> m_Counts;
    } cases[] = {{1, {1}}, {8, {8}}, {9, {8, 1}}, {10, {8, 2}}, {16, {8, 8}}, {17, {8, 8, 1}}, {0, {}}};
    for (const auto& c : cases) {
        const std::vector<CShadowBlur::TPass> passes = CShadowBlur::PlanPasses(c.m_Steps, 8);
        std::vector<int> counts;
        // next is the running sum of earlier counts. Each pass must start exactly where the
        // previous one ended, beginning at 0, with no gap or overlap.
        int next = 0;
        for (const CShadowBlur::TPass& pass : passes) {
            EXPECT_EQ(pass.m_First, next) << c.m_Steps;
            next += pass.m_Count;
            counts.push_back(pass.m_Count);
        }
        EXPECT_EQ(counts, c.m_Counts) << c.m_Steps;
    }
}

TEST(ShadowPlanTest, ResultAlternatesBetweenTheTargetsAndSettingsCompareWithinFloatEpsilon)
{
    // The result lands in target 0 for odd counts and target 1 for even ones, so the index follows
    // the count's parity.
    EXPECT_EQ(CShadowBlur::ResultIndex(1), 0);
    EXPECT_EQ(CShadowBlur::ResultIndex(2), 1);
    EXPECT_EQ(CShadowBlur::ResultIndex(3), 0);

    // The last value's cases sit on either side of FLT_EPSILON (about 1.19e-7). A difference of
    // 1e-8 or 1.1e-7 counts as no change; 1e-6 or 1.3e-7 counts as a change.
    EXPECT_FALSE(CShadowBlur::ParametersDiffer(2, 8, 0.01f, 2, 8, 0.01f + 1e-8f));
    EXPECT_TRUE(CShadowBlur::ParametersDiffer(2, 8, 0.01f, 2, 8, 0.01f + 1e-6f));
    EXPECT_FALSE(CShadowBlur::ParametersDiffer(2, 8, 0.0f, 2, 8, 1.1e-7f));
    EXPECT_TRUE(CShadowBlur::ParametersDiffer(2, 8, 0.0f, 2, 8, 1.3e-7f));
    // Changing the first or the second value by one, with the float equal, is reported as a
    // change.
    EXPECT_TRUE(CShadowBlur::ParametersDiffer(2, 8, 0.01f, 3, 8, 0.01f));
    EXPECT_TRUE(CShadowBlur::ParametersDiffer(2, 8, 0.01f, 2, 9, 0.01f));
}

// The cases show that level i takes group i as casters and group i+1 as receivers. An empty
// receiver group gives no level. An empty caster group gives a dummy with mask 0. Otherwise the
// mask is 65536 << i, so level 1 gets 131072.
TEST(ShadowPlanTest, LevelsNeedReceiversAndTakeADummyWithoutCasters)
{
    struct TExpected
    {
        int m_Level;
        bool m_Dummy;
        Ogre::uint32 m_Mask;
    };
    const struct
    {
        const char* m_pName;
        std::vector<size_t> m_Sizes;
        std::vector<TExpected> m_Levels;
    } cases[] = {
        {"(A, B)", {3, 2}, {{0, false, 65536}}},
        {"(A, none)", {3, 0}, {}},
        {"(none, B)", {0, 2}, {{0, true, 0}}},
        {"(A, none, C)", {3, 0, 4}, {{1, true, 0}}},
        {"(A, B, C)", {3, 2, 4}, {{0, false, 65536}, {1, false, 131072}}},
        {"(A)", {3}, {}},
    };
    for (const auto& c : cases) {
        const std::vector<CLevelShadow::TLevel> levels = CLevelShadow::PlanLevels(c.m_Sizes);
        // ASSERT_EQ leaves the test on a size mismatch, so the loop below never indexes past the
        // end of either vector.
        ASSERT_EQ(levels.size(), c.m_Levels.size()) << c.m_pName;
        for (size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i].m_Level, c.m_Levels[i].m_Level) << c.m_pName;
            EXPECT_EQ(levels[i].m_Dummy, c.m_Levels[i].m_Dummy) << c.m_pName;
            EXPECT_EQ(levels[i].m_VisibilityMask, c.m_Levels[i].m_Mask) << c.m_pName;
        }
    }
}
