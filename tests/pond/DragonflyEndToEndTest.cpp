// The dragonflies and the swaying plants as a user sees them: a copy of the
// renderer on one still camera (no cuts, no camera noise), shots kept in the
// test's output folder.
#include "ContentEngine.h"
#include "StillCameraRunTest.h"
#include "StillWater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

const std::string kFlatWater = StillWaterValues();

bool Differs(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, size_t pixel)
{
    const size_t i = pixel * 3;
    return std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24;
}

class DragonflyEndToEndTest : public CStillCameraRunTest
{
protected:
    static std::string Folder() { return CStillCameraRunTest::Folder("DragonflyEndToEndTest"); }
};
} // namespace

// Plants and water held still, the fish lost in the fog, a dragonfly in the
// air from half a second on: what changes between shots is the dragonfly, a
// small patch over the water.
TEST_F(DragonflyEndToEndTest, ADragonflyFliesOverTheWater)
{
    Start("DragonflyAppearTimeFrom 0.5\nDragonflyAppearTimeTo 0.5\nFog.Fish.Start 10\nFog.Fish.End 20\n"
          "Branch.Rotation.Strength.x 0\nBranch.Rotation.Strength.y 0\nBranch.Rotation.Strength.z 0\n"
          "Leaf.Rotation.Strength.x 0\nLeaf.Rotation.Strength.y 0\nLeaf.Rotation.Strength.z 0\n" +
            kFlatWater + NoCausticValues(),
        {{"Water0.dat", ""}});
    std::vector<unsigned char> before = Grab(0, 0, kWidth, kHeight);
    CContentEngine::SavePng(Folder() + "/dragonfly-start.png", before, kWidth, kHeight);
    // It leaves the view now and then and comes back half a second (of the
    // renderer's clock) after vanishing: look until it has been seen.
    size_t most = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (most <= 40u && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const std::vector<unsigned char> after = Grab(0, 0, kWidth, kHeight);
        size_t changed = 0;
        for (size_t pixel = 0; pixel < static_cast<size_t>(kWidth * kHeight); ++pixel)
            changed += Differs(before, after, pixel);
        if (changed > most) {
            CContentEngine::SavePng(Folder() + "/dragonfly-before.png", before, kWidth, kHeight);
            CContentEngine::SavePng(Folder() + "/dragonfly-after.png", after, kWidth, kHeight);
            most = changed;
        }
        before = after;
    }
    // Something the size of a dragonfly moved (two of its pictures), never
    // a whole region.
    RecordProperty("MostChangedPixels", std::to_string(most));
    EXPECT_GT(most, 40u);
    EXPECT_LT(most, static_cast<size_t>(kWidth * kHeight / 20));
    Stop();
}

// No dragonfly for a long while, flat water without caustics and the fish lost
// in the fog (one may swim along the banks): between a shot and a frame drawn
// once the plants have swayed only the plants move; the banks beside them stay
// as they were.
TEST_F(DragonflyEndToEndTest, TheReedsSwayAndTheBanksHoldStill)
{
    Start("DragonflyAppearTimeFrom 1000\nDragonflyAppearTimeTo 1000\nFog.Fish.Start 10\nFog.Fish.End 20\n" + kFlatWater +
            NoCausticValues(),
        {{"Water0.dat", ""}});
    const std::vector<unsigned char> before = Grab(0, 0, kWidth, kHeight);
    const auto changedPixels = [&](const std::vector<unsigned char>& shot) {
        size_t count = 0;
        for (size_t pixel = 0; pixel < static_cast<size_t>(kWidth * kHeight); ++pixel)
            count += Differs(before, shot, pixel);
        return count;
    };
    // New frames until the plants have swayed about as far as a second takes
    // them (two seconds change some 4500 pixels): the pond's clock, not the
    // wall's, moves them.
    const std::vector<unsigned char> after = NextFrameUntil(
        before, kWidth, kHeight, [&](const std::vector<unsigned char>& shot) { return changedPixels(shot) > 2000u; });
    CContentEngine::SavePng(Folder() + "/plants-before.png", before, kWidth, kHeight);
    CContentEngine::SavePng(Folder() + "/plants-after.png", after, kWidth, kHeight);
    std::vector<unsigned char> difference(before.size(), 0);
    size_t changed = 0;
    for (size_t pixel = 0; pixel < static_cast<size_t>(kWidth * kHeight); ++pixel) {
        if (Differs(before, after, pixel)) {
            ++changed;
            difference[pixel * 3] = difference[pixel * 3 + 1] = difference[pixel * 3 + 2] = 255;
        }
    }
    CContentEngine::SavePng(Folder() + "/plants-difference.png", difference, kWidth, kHeight);
    RecordProperty("ChangedPixels", std::to_string(changed));
    EXPECT_GT(changed, 200u);
    // The flat water in the middle holds still; the bank's rock beside the fall
    // at the top right holds still below the falling water and its spray (the
    // floating plants along the top edge ride the water). The sheet's lower
    // edge reaches y 137 over the rock, and its streaks flicker there.
    const auto changedIn = [&](int x0, int y0, int x1, int y1) {
        size_t count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += difference[static_cast<size_t>(y * kWidth + x) * 3] != 0;
        return count;
    };
    EXPECT_LT(changedIn(160, 120, 480, 360), 320u * 240u / 20u);
    EXPECT_EQ(changedIn(510, 140, 600, 175), 0u);
    Stop();
}
