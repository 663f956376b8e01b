// The fair random choice: never the same item twice running, the least used first.
#include "pond/RandomPicker.h"

#include "platform/crand.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// For each case, every pick must lie in 0..items-1, and with two or more items it must differ from
// the one before. The spread of m_UseCounts must stay at one or less: with 3 items, 4 picks may
// leave counts 2, 1, 1 but never 3, 1, 0.
TEST(RandomPickerTest, PicksStayFairAndNeverRepeat)
{
    struct Case
    {
        int items;
        int picks;
    };
    for (const Case& c : {Case{1, 50}, Case{2, 100}, Case{3, 300}, Case{4, 3000}}) {
        SCOPED_TRACE(c.items);
        CSRand(7);
        CRandomPicker picker;
        picker.Reset(c.items);
        int previous = -1;
        for (int i = 0; i < c.picks; ++i) {
            const int chosen = picker.Choose();
            ASSERT_GE(chosen, 0);
            ASSERT_LT(chosen, c.items);
            // One item can only repeat itself, so the no-repeat check is skipped for it.
            if (c.items > 1) {
                ASSERT_NE(chosen, previous);
            }
            previous = chosen;
            const auto [least, most] = std::minmax_element(picker.m_UseCounts.begin(), picker.m_UseCounts.end());
            ASSERT_LE(*most - *least, 1) << "after pick " << i;
        }
    }
}

TEST(RandomPickerTest, EmptyListKeepsTheLastIndex)
{
    CRandomPicker picker;
    // Without Reset the picker has no items: Next returns m_LastIndex as it stands, -1 at first
    // and 5 once set, while Choose returns 0.
    EXPECT_EQ(picker.Next(), -1);
    picker.m_LastIndex = 5;
    EXPECT_EQ(picker.Next(), 5);
    EXPECT_EQ(picker.Choose(), 0);
}

TEST(RandomPickerTest, ExcludedIndicesAreNeverChosenUnlessAllAre)
{
    CSRand(3);
    CRandomPicker picker;
    picker.Reset(4);
    // Indices 0 and 2 are excluded, so only 1 and 3 may come back.
    picker.m_Excluded = {0, 2};
    for (int i = 0; i < 100; ++i) {
        const int chosen = picker.Choose();
        ASSERT_TRUE(chosen == 1 || chosen == 3);
    }
    // With every index excluded a pick still gives one of the items.
    picker.m_Excluded = {0, 1, 2, 3};
    const int chosen = picker.Next();
    EXPECT_GE(chosen, 0);
    EXPECT_LT(chosen, 4);
    // The pick leaves the exclusions in place: all four stay listed.
    EXPECT_EQ(picker.m_Excluded.size(), 4u);
}
} // namespace
