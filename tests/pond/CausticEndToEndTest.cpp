// Caustics as a user sees them: a copy of the renderer on one still camera (no
// cuts, no camera noise), shots half a second apart, with caustics and
// without. Shots are kept in the test's output folder.
#include "ContentEngine.h"
#include "StillCameraRunTest.h"
#include "StillWater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
// under the ripples. The ripples' own shading and bending would hide that, so
// the water's normals are made gentle and the caustic bends them as much as
// the pond does (6 x 30); the fish and the fall make no rings.
TEST_F(CausticEndToEndTest, BrightLinesMoveOverTheBedAndNoneWithoutCaustics)
{
    const std::string calm = "Water.NormalScale 5 1 <0, 500>\nCaustic.NormalScale 36 0.05 <0, 100>\n" + NoRingValues();
    // The pond's waves come and go: the most over three half-second steps.
    size_t brightened[2] = {};
    for (const bool bCaustics : {true, false}) {
        Start(calm + (bCaustics ? "" : NoCausticValues()));
        const std::string name = Folder("CausticEndToEndTest") + (bCaustics ? "/caustics-" : "/no-caustics-");
        std::vector<unsigned char> before = Grab(0, 0, kWidth, kHeight);
        CContentEngine::SavePng(name + "0.png", before, kWidth, kHeight);
        for (int step = 1; step <= 3; ++step) {
            // Half a second for the water to move, and a frame drawn after it.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::vector<unsigned char> after = NextFrame(before, kWidth, kHeight);
            CContentEngine::SavePng(name + std::to_string(step) + ".png", after, kWidth, kHeight);
            size_t& most = brightened[bCaustics ? 0 : 1];
            most = std::max(most, BrightenedPixels(before, after));
            before = std::move(after);
        }
        Stop();
    }
    EXPECT_GT(brightened[0], 1000u);
    EXPECT_GT(brightened[0], 3 * brightened[1]) << brightened[1] << " without caustics";
}
