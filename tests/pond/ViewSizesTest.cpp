// The pond's render-target sizes by the renderer in use: today's small ones on
// software GL, the full view and a finer caustic on a GPU.
#include "pond/ViewSizes.h"

#include <gtest/gtest.h>

TEST(ViewSizesTest, SoftwareGlHalvesTheViewAndKeepsTheCausticAGpuTakesBothFull)
{
    struct TCase
    {
        bool m_bSoftware;
        std::uint32_t m_Window[2];
        std::uint32_t m_Caustic[2];
        TViewSizes m_Expected;
    } const cases[] = {
        {true, {1280, 720}, {256, 256}, {640, 360, 256, 256}},
        {false, {1280, 720}, {256, 256}, {1280, 720, 512, 512}},
        {true, {1921, 1081}, {256, 128}, {960, 540, 256, 128}},
        {false, {1920, 1080}, {256, 128}, {1920, 1080, 512, 256}},
        // No caustic stays none; a tiny window still has a pixel.
        {false, {1, 1}, {0, 0}, {1, 1, 0, 0}},
        {true, {1, 1}, {0, 0}, {1, 1, 0, 0}},
        // Never past the largest size the tuning allows, nor below the tuned one.
        {false, {800, 600}, {1500, 2048}, {800, 600, 2048, 2048}},
        {false, {800, 600}, {4096, 0xFFFFFFFFu}, {800, 600, 4096, 0xFFFFFFFFu}},
    };
    for (const TCase& c : cases) {
        const TViewSizes sizes = ChooseViewSizes(c.m_bSoftware, c.m_Window[0], c.m_Window[1], c.m_Caustic[0], c.m_Caustic[1]);
        const auto text = [](const TViewSizes& s) {
            return std::to_string(s.m_UnderwaterWidth) + "x" + std::to_string(s.m_UnderwaterHeight) + " caustic " +
                   std::to_string(s.m_CausticWidth) + "x" + std::to_string(s.m_CausticHeight);
        };
        EXPECT_EQ(text(sizes), text(c.m_Expected)) << (c.m_bSoftware ? "software " : "hardware ") << c.m_Window[0];
    }
}
