// Values the engine or the water cannot take, as a scene's values file may
// declare them (a key declared again with a range wide enough to hold them):
// a copy of the renderer on one still camera in one 640x480 window still shows
// the pond, shows no error report, ends on a key with 0, and its log names each
// key it held. Shots are kept in the test's output folder.
#include "ContentEngine.h"
#include "StillCameraRunTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct THostileValues
{
    const char* m_pCase;
    const char* m_pValues;
    // Each line the log must hold.
    std::vector<const char*> m_Lines;
};

void PrintTo(const THostileValues& values, std::ostream* pStream)
{
    *pStream << values.m_pCase;
}

class HostileValuesEndToEndTest : public CStillCameraRunTest, public ::testing::WithParamInterface<THostileValues>
{
protected:
    void SetUp() override
    {
        CStillCameraRunTest::SetUp();
        setenv("MIREL_FAKE_MONITORS", "640x480+0+0", 1);
    }
};
} // namespace

TEST_P(HostileValuesEndToEndTest, ThePondShowsAndEndsOnAKeyWithTheKeysHeld)
{
    const THostileValues& c = GetParam();
    Start(c.m_pValues, {}, 1);
    if (!HasFatalFailure()) {
        // Frames on: a flat patch of water that holds no numbers spreads from
        // the foot of the fall with every step of the water.
        std::vector<unsigned char> shot = Grab(0, 0, kWidth, kHeight);
        std::vector<unsigned char> worst = shot;
        double flat = RendererRun::FlatShare(shot, kWidth, kHeight);
        for (int frame = 0; frame < 10; ++frame) {
            shot = NextFrame(shot, kWidth, kHeight);
            const double share = RendererRun::FlatShare(shot, kWidth, kHeight);
            if (share >= flat) {
                flat = share;
                worst = shot;
            }
        }
        Stop();
        CContentEngine::SavePng(Folder("HostileValuesEndToEndTest") + "/" + c.m_pCase + ".png", worst, kWidth, kHeight);
        RecordProperty("FlatShare", std::to_string(flat));
        EXPECT_LT(flat, 0.05);
    }
    // No error report, and each held key named.
    EXPECT_FALSE(std::filesystem::exists(TempPath("ui.txt"))) << ReadText(TempPath("ui.txt"));
    const std::string log = ReadText(LogPath());
    for (const char* pLine : c.m_Lines)
        EXPECT_NE(log.find(pLine), std::string::npos) << pLine;
}

// 1e39 is past the float's range: the key reads the largest float, which
// the engine and the water take as they take infinity. The pond holds every
// value it reads to a million in size, and a key that needs less to its own.
INSTANTIATE_TEST_SUITE_P(Values, HostileValuesEndToEndTest,
    ::testing::Values(
        THostileValues{"HugeWidthAndHeight",
            "Shadow.Projective.Width 1e20 10 <0, 1e39>\nShadow.Projective.Height 1e39 10 <0, 1e39>\n",
            {"Shadow.Projective.Width 1e+20 is outside -1e+06 to 1e+06: 1e+06 taken",
                "Shadow.Projective.Height 3.40282e+38 is outside -1e+06 to 1e+06: 1e+06 taken"}},
        THostileValues{"WidthPastTheFloat", "Shadow.Projective.Width 1e39 10 <0, 1e39>\n",
            {"Shadow.Projective.Width 3.40282e+38 is outside -1e+06 to 1e+06: 1e+06 taken"}},
        THostileValues{"TinyWindow",
            "Shadow.Projective.Width 1e-30 10 <0, 5000>\nShadow.Projective.Height 1e-30 10 <0, 5000>\n",
            {"Shadow.Projective.Width 1e-30 is outside 0.01 to 1e+06: 0.01 taken",
                "Shadow.Projective.Height 1e-30 is outside 0.01 to 1e+06: 0.01 taken"}},
        THostileValues{"WaterfallWavesPastTheFloat", "Waterfall.Waves.Strength 1e39 0.01 <0, 1e39>\n",
            {"Waterfall.Waves.Strength 3.40282e+38 is outside -1e+06 to 1e+06: 1e+06 taken",
                "Waterfall.Waves.Strength 1e+06 is outside -10 to 10: 10 taken"}},
        THostileValues{"CausticWindowPastTheFloat", "Caustic.ProjectionWidth 1e39 10 <0, 1e39>\n",
            {"Caustic.ProjectionWidth 3.40282e+38 is outside -1e+06 to 1e+06: 1e+06 taken"}},
        THostileValues{"TinyCausticWindow",
            "Caustic.ProjectionWidth 1e-30 10 <0, 1e39>\nCaustic.ProjectionHeight 1e-30 10 <0, 1e39>\n",
            {"Caustic.ProjectionWidth 1e-30 is outside 0.01 to 1e+06: 0.01 taken",
                "Caustic.ProjectionHeight 1e-30 is outside 0.01 to 1e+06: 0.01 taken"}},
        THostileValues{"BlurCountsPastTheFloat",
            "Shadow.Blur.Bottom.StepNum 1e39 1 <0, 1e39>\nShadow.Blur.Fish.IterNum 1e39 1 <0, 1e39>\n",
            {"Shadow.Blur.Bottom.StepNum 1e+06 is outside 0 to 64: 64 taken",
                "Shadow.Blur.Fish.IterNum 1e+06 is outside 0 to 8: 8 taken"}}),
    [](const ::testing::TestParamInfo<THostileValues>& info) { return std::string(info.param.m_pCase); });
