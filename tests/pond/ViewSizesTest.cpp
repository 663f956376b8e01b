// The view under the water by the renderer in use: half size on software GL,
// full on a GPU.
#include "pond/ViewSizes.h"

#include <gtest/gtest.h>

#include <string>

TEST(ViewSizesTest, SoftwareGlHalvesTheViewAGpuTakesItFull)
{
    struct TCase
    {
        bool m_bSoftware;
        std::uint32_t m_Window[2];
        std::uint32_t m_Expected[2];
    } const cases[] = {
        {true, {1280, 720}, {640, 360}},
        {false, {1280, 720}, {1280, 720}},
        {true, {1921, 1081}, {960, 540}},
        // A tiny window still has a pixel.
        {true, {1, 1}, {1, 1}},
        {false, {1, 1}, {1, 1}},
    };
    for (const TCase& c : cases) {
        const TViewSizes sizes = ChooseViewSizes(c.m_bSoftware, c.m_Window[0], c.m_Window[1]);
        EXPECT_EQ(std::to_string(sizes.m_UnderwaterWidth) + "x" + std::to_string(sizes.m_UnderwaterHeight),
            std::to_string(c.m_Expected[0]) + "x" + std::to_string(c.m_Expected[1]))
            << (c.m_bSoftware ? "software " : "hardware ") << c.m_Window[0];
    }
}
