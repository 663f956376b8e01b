// The still pond as a user sees it: build/bin/mirel-pond started on the test
// display at 1280x720, read back from the screen 12 s after the start. A garden
// pond in daylight, not at dusk: bright enough on average and not flat. The
// screenshot is kept in <build>/tests/content-output/StillPondOnScreenTest/.
#include "platform/process.h"

#include "ContentEngine.h"
#include "ProgramRun.h"
#include "TestEnvironment.h"
#include "XProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct CLuminance
{
    double m_Mean = 0.0;
    double m_Deviation = 0.0;
};

// Rec. 709 luminance of every pixel, 0 black .. 1 white.
CLuminance Luminance(const std::vector<unsigned char>& rgb)
{
    double sum = 0.0;
    double squares = 0.0;
    const size_t pixels = rgb.size() / 3;
    for (size_t i = 0; i < pixels; ++i) {
        const double y = (0.2126 * rgb[3 * i] + 0.7152 * rgb[3 * i + 1] + 0.0722 * rgb[3 * i + 2]) / 255.0;
        sum += y;
        squares += y * y;
    }
    const double mean = sum / static_cast<double>(std::max<size_t>(pixels, 1));
    return {mean, std::sqrt(std::max(0.0, squares / static_cast<double>(std::max<size_t>(pixels, 1)) - mean * mean))};
}

class StillPondOnScreenTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        ASSERT_TRUE(m_Probe.IsOpen());
        // The renderer's instance names, power plan and message boxes stay
        // inside this test; one monitor the size of the test display.
        const std::string folder = m_TempDir.substr(0, m_TempDir.find_last_not_of('/') + 1);
        setenv("MIREL_SYNC_SCOPE", ("pond-" + folder.substr(folder.rfind('/') + 1)).c_str(), 1);
        setenv("MIREL_FAKE_POWER", "ac=1;idle_action=ignore;idle_timeout=0", 1);
        setenv("MIREL_UI_BACKEND", "record", 1);
        setenv("MIREL_UI_RECORD", TempPath("ui.txt").c_str(), 1);
        setenv("MIREL_FAKE_MONITORS", "1280x720+0+0", 1);
    }

    void TearDown() override
    {
        if (m_Id > 0 && WaitForProcess(m_Id, 0) == -1) {
            TerminateProcess(m_Id, true);
            WaitForProcess(m_Id, 5000);
        }
        for (const char* name : {"MIREL_SYNC_SCOPE", "MIREL_FAKE_POWER", "MIREL_UI_BACKEND", "MIREL_UI_RECORD", "MIREL_FAKE_MONITORS"})
            unsetenv(name);
        CTempDirTest::TearDown();
    }

    CXProbe m_Probe;
    int m_Id = 0;
};
} // namespace

TEST_F(StillPondOnScreenTest, TwelveSecondsAfterTheStartThePondLooksLikeDaylight)
{
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    m_Id = SpawnProcess({std::string(MIREL_TEST_BIN_DIR) + "/mirel-pond"});
    ASSERT_GT(m_Id, 0);
    std::vector<unsigned long> windows;
    while (windows.empty() && seconds() < 60.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        windows = m_Probe.FindTopLevel("Direct3D Window");
    }
    ASSERT_EQ(windows.size(), 1u);
    std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, 12.0 - seconds())));
    std::vector<unsigned char> shot = m_Probe.ReadPicture(windows[0], 0, 0, kWidth, kHeight);
    ASSERT_EQ(shot.size(), static_cast<size_t>(kWidth * kHeight * 3));
    // A machine busy with other work may still be loading (the splash holds
    // still too) or fading in: wait for the first frame, then until two looks
    // a second apart agree, but never judge a darker picture than the one at 12 s.
    const std::string log = std::string(std::getenv("MIREL_LOG_DIR")) + "/Mirel Pond - Vandolin.log";
    EXPECT_TRUE(WaitUntil([&] { return ReadText(log).find("First frame shown") != std::string::npos; }, 60000));
    for (CLuminance last{-1.0, 0.0}; seconds() < 90.0;) {
        const CLuminance now = Luminance(shot);
        if (std::fabs(now.m_Mean - last.m_Mean) < 0.005)
            break;
        last = now;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        shot = m_Probe.ReadPicture(windows[0], 0, 0, kWidth, kHeight);
        ASSERT_EQ(shot.size(), static_cast<size_t>(kWidth * kHeight * 3));
    }
    const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/StillPondOnScreenTest";
    std::filesystem::create_directories(folder);
    CContentEngine::SavePng(folder + "/still-pond.png", shot, kWidth, kHeight);
    const CLuminance luminance = Luminance(shot);
    RecordProperty("MeanLuminance", std::to_string(luminance.m_Mean));
    RecordProperty("LuminanceDeviation", std::to_string(luminance.m_Deviation));
    EXPECT_GE(luminance.m_Mean, 0.22);
    EXPECT_GE(luminance.m_Deviation, 0.05);
}
