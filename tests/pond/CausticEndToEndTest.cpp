// Caustics as a user sees them on the shipped pond: a copy of the renderer on
// one still camera (no cuts, no camera noise) in one 1280x720 window, a series
// of frames with caustics and without. Shots are kept in the test's output
// folder.
#include "ContentEngine.h"
#include "StillCameraRunTest.h"
#include "StillWater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Frames drawn between two looks: the water has moved on by then.
constexpr int kFramesApart = 3;
constexpr int kLooks = 16;

// Rec. 709 luminance, 0 .. 255 a pixel.
std::vector<float> Luminance(const std::vector<unsigned char>& rgb)
{
    std::vector<float> y(rgb.size() / 3);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = 0.2126f * rgb[3 * i] + 0.7152f * rgb[3 * i + 1] + 0.0722f * rgb[3 * i + 2];
    return y;
}

double Mean(const std::vector<float>& y)
{
    double sum = 0.0;
    for (const float v : y)
        sum += v;
    return y.empty() ? 0.0 : sum / static_cast<double>(y.size());
}

// The share of the picture in bright thin lines: pixels far brighter than the
// 33 x 33 square round them, which a broad wash of light is not. The sun's
// glints on the ripples (near white) are the water's, not the bed's.
double LineShare(const std::vector<unsigned char>& rgb)
{
    const std::vector<float> y = Luminance(rgb);
    // Sums over every rectangle from the top left, one row and column extra.
    std::vector<double> sums(static_cast<size_t>(kWidth + 1) * (kHeight + 1), 0.0);
    const auto at = [](int x, int yy) { return static_cast<size_t>(yy) * (kWidth + 1) + static_cast<size_t>(x); };
    for (int row = 0; row < kHeight; ++row)
        for (int column = 0; column < kWidth; ++column)
            sums[at(column + 1, row + 1)] = y[static_cast<size_t>(row) * kWidth + column] + sums[at(column, row + 1)]
                + sums[at(column + 1, row)] - sums[at(column, row)];
    constexpr int kHalf = 16;
    size_t lines = 0;
    size_t looked = 0;
    for (int row = kHalf; row < kHeight - kHalf; ++row)
        for (int column = kHalf; column < kWidth - kHalf; ++column) {
            const size_t i = static_cast<size_t>(row) * kWidth + column;
            if (std::min({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}) > 150)
                continue;
            const double around = (sums[at(column + kHalf + 1, row + kHalf + 1)] - sums[at(column - kHalf, row + kHalf + 1)]
                                      - sums[at(column + kHalf + 1, row - kHalf)] + sums[at(column - kHalf, row - kHalf)])
                / ((2 * kHalf + 1) * (2 * kHalf + 1));
            ++looked;
            lines += y[i] > 1.4 * around;
        }
    return looked == 0 ? 0.0 : static_cast<double>(lines) / static_cast<double>(looked);
}

class CausticEndToEndTest : public CStillCameraRunTest
{
protected:
    void SetUp() override
    {
        CStillCameraRunTest::SetUp();
        // One window the size of the screen, as a user's.
        setenv("MIREL_FAKE_MONITORS", "1280x720+0+0", 1);
    }

    struct TRun
    {
        // The lowest and highest mean luminance of the window, and the most
        // of the picture in bright lines.
        double m_Darkest = 1e9;
        double m_Brightest = 0.0;
        double m_LineShare = 0.0;
    };

    // Looks at the window kLooks times, kFramesApart frames apart.
    TRun Look(const std::string& values, const std::string& name)
    {
        TRun run;
        Start(values, {}, 1);
        if (HasFatalFailure())
            return run;
        std::vector<unsigned char> shot = Grab(0, 0, kWidth, kHeight);
        for (int look = 0; look < kLooks; ++look) {
            for (int frame = 0; frame < kFramesApart; ++frame)
                shot = NextFrame(shot, kWidth, kHeight);
            const double mean = Mean(Luminance(shot));
            run.m_Darkest = std::min(run.m_Darkest, mean);
            run.m_Brightest = std::max(run.m_Brightest, mean);
            run.m_LineShare = std::max(run.m_LineShare, LineShare(shot));
            if (look % 5 == 0)
                CContentEngine::SavePng(Folder("CausticEndToEndTest") + "/" + name + std::to_string(look) + ".png", shot,
                    kWidth, kHeight);
        }
        Stop();
        // The caustic's programs built and ran without a word from the
        // driver; the render system's list of what it can do names GLSL too.
        std::istringstream log(ReadText(LogPath()));
        for (std::string line; std::getline(log, line);)
            EXPECT_TRUE(line.find("GLSL") == std::string::npos || line.find("interface block") != std::string::npos) << line;
        return run;
    }
};
} // namespace

// The caustic is a net of thin bright lines on the bed that moves with the
// water and only moves light about: the picture's mean brightness holds as
// steady over a few seconds as it does without caustics, with the pond's own
// waves, fish and fall as shipped.
TEST_F(CausticEndToEndTest, ThinBrightLinesOnTheBedAndASteadyBrightness)
{
    const TRun with = Look("", "caustics-");
    ASSERT_FALSE(HasFatalFailure());
    const TRun without = Look(NoCausticValues(), "no-caustics-");
    ASSERT_FALSE(HasFatalFailure());
    const double swing = (with.m_Brightest - with.m_Darkest) / with.m_Darkest;
    const double swingWithout = (without.m_Brightest - without.m_Darkest) / without.m_Darkest;
    RecordProperty("BrightnessSwing", std::to_string(swing));
    RecordProperty("BrightnessSwingWithoutCaustics", std::to_string(swingWithout));
    RecordProperty("LineShare", std::to_string(with.m_LineShare));
    RecordProperty("LineShareWithoutCaustics", std::to_string(without.m_LineShare));
    // An RGB texel keeps one layer of light where the bent water folds over
    // itself, so the picture's mean swings by 0.3 to 4.5 points more than
    // without caustics, the most on a busy machine, whose long frames move
    // the water further between looks. This only catches a caustic that
    // pulses as a whole; its own step-to-step mean is held in CausticTest.
    EXPECT_LT(swing, swingWithout + 0.06) << "mean luminance " << with.m_Darkest << " .. " << with.m_Brightest
                                           << ", without caustics " << without.m_Darkest << " .. " << without.m_Brightest;
    EXPECT_GT(with.m_LineShare, 0.015);
    EXPECT_GT(with.m_LineShare, 4 * without.m_LineShare) << with.m_LineShare << " against " << without.m_LineShare;
}
