// Caustics as a user sees them: a copy of the renderer on one still camera (no
// cuts, no camera noise), two shots half a second apart, with caustics and
// without. Shots are kept in the test's output folder.
#include "ContentEngine.h"
#include "StillCameraRunTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

class CausticEndToEndTest : public CStillCameraRunTest
{
protected:
    // Pixels of the picture's middle (the bed under the water) that grew
    // brighter between the shots by more than a trace; the sun's glints on
    // the ripples (near white in either shot) are the water's, not the bed's.
    static size_t BrightenedPixels(const std::vector<unsigned char>& before, const std::vector<unsigned char>& after)
    {
        size_t count = 0;
        for (int y = kHeight / 4; y < kHeight * 3 / 4; ++y)
            for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x) {
                const size_t i = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 3;
                const int grown = (after[i] - before[i]) + (after[i + 1] - before[i + 1]) + (after[i + 2] - before[i + 2]);
                const bool glint = std::min({before[i], before[i + 1], before[i + 2]}) > 150
                    || std::min({after[i], after[i + 1], after[i + 2]}) > 150;
                count += grown > 24 && !glint;
            }
        return count;
    }
};
} // namespace

// The light lines on the bed move with the water, so the second shot is
// brighter than the first along them; without caustics the bed only shifts
// under the ripples.
TEST_F(CausticEndToEndTest, BrightLinesMoveOverTheBedAndNoneWithoutCaustics)
{
    size_t brightened[2] = {};
    for (const bool bCaustics : {true, false}) {
        Start(bCaustics ? "" : "Caustic.TextureWidth 0 1 <0, 2048> (int)\n");
        const std::vector<unsigned char> first = Grab(0, 0, kWidth, kHeight);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::vector<unsigned char> second = Grab(0, 0, kWidth, kHeight);
        const std::string name = bCaustics ? "/caustics-" : "/no-caustics-";
        CContentEngine::SavePng(Folder("CausticEndToEndTest") + name + "first.png", first, kWidth, kHeight);
        CContentEngine::SavePng(Folder("CausticEndToEndTest") + name + "second.png", second, kWidth, kHeight);
        brightened[bCaustics ? 0 : 1] = BrightenedPixels(first, second);
        Stop();
    }
    EXPECT_GT(brightened[0], 1000u);
    EXPECT_GT(brightened[0], 3 * brightened[1]) << brightened[1] << " without caustics";
}
