// The still pond as a user sees it: build/bin/mirel-pond started on the test
// display at 1280x720, read back from the screen 12 s after the start or once
// it has faded in, whichever comes later. A garden pond in daylight, not at
// dusk: bright enough on average and not flat; and so from every viewpoint of
// the scene. The screenshots are kept in
// <build>/tests/content-output/StillPondOnScreenTest/.
#include "platform/process.h"

#include "Engine/Scene/ScenePack.pb.h"

#include "ContentEngine.h"
#include "FileBytes.h"
#include "ImageFiles.h"
#include "ProgramRun.h"
#include "RendererCopy.h"
#include "TestEnvironment.h"
#include "XProbe.h"
#include "ZipArchive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// New frames for the fish to swim into the picture: some four seconds on a
// quiet machine.
constexpr int kFramesForTheFish = 40;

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

    // Starts program and waits until it has faded in on its one window.
    bool StartAndFadeIn(const std::string& program, unsigned long& window)
    {
        const std::string log = std::string(std::getenv("MIREL_LOG_DIR")) + "/Mirel Pond - Vandolin.log";
        std::filesystem::remove(log);
        m_Id = SpawnProcess({program});
        if (m_Id <= 0)
            return false;
        // A machine busy with other work may take long to load (the windows show
        // the splash, then black) and to fade in (two seconds of the renderer's
        // clock, which runs slower than the wall's there).
        const auto logged = [&](const std::string& line) {
            return WaitUntil([&] { return ReadText(log).find(line) != std::string::npos; }, 120000);
        };
        std::vector<unsigned long> windows;
        if (!logged("First frame shown after ") || !logged(": Fade from black over\n") ||
            !WaitUntil([&] { return (windows = m_Probe.FindTopLevel("Direct3D Window")).size() == 1; }, 60000))
            return false;
        window = windows[0];
        return true;
    }

    void Stop()
    {
        if (m_Id > 0 && WaitForProcess(m_Id, 0) == -1) {
            TerminateProcess(m_Id, false);
            if (WaitForProcess(m_Id, 10000) == -1) {
                TerminateProcess(m_Id, true);
                WaitForProcess(m_Id, 5000);
            }
        }
        m_Id = 0;
    }

    CXProbe m_Probe;
    int m_Id = 0;
};

// How many viewpoints ("Camera" and two characters) the shipped scene has.
int SceneCameraCount()
{
    const Content::CZipEntries archive = Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat"));
    std::istringstream row(archive.at("pond_scenes.txt"));
    std::string pack;
    row >> pack;
    ScenePack::Scene scene;
    if (!scene.ParseFromString(archive.at(pack)))
        return 0;
    int count = 0;
    for (const ScenePack::Camera& camera : scene.cameras())
        count += std::regex_match(camera.properties().name(), std::regex("Camera.."));
    return count;
}
} // namespace

TEST_F(StillPondOnScreenTest, TwelveSecondsAfterTheStartThePondLooksLikeDaylight)
{
    const auto start = std::chrono::steady_clock::now();
    m_Id = SpawnProcess({std::string(MIREL_TEST_BIN_DIR) + "/mirel-pond"});
    ASSERT_GT(m_Id, 0);
    // A machine busy with other work may take long to load (the windows show
    // the splash, then black) and to fade in (two seconds of the renderer's
    // clock, which runs slower than the wall's there): the picture is judged
    // once the renderer says it has opened.
    const std::string log = std::string(std::getenv("MIREL_LOG_DIR")) + "/Mirel Pond - Vandolin.log";
    const auto logged = [&](const std::string& line) {
        return WaitUntil([&] { return ReadText(log).find(line) != std::string::npos; }, 120000);
    };
    ASSERT_TRUE(logged("First frame shown after "));
    ASSERT_TRUE(logged(": Fade from black over\n"));
    std::vector<unsigned long> windows;
    ASSERT_TRUE(WaitUntil([&] { return (windows = m_Probe.FindTopLevel("Direct3D Window")).size() == 1; }, 60000));
    // Looked at as the case says, twelve seconds after the start at the earliest.
    std::this_thread::sleep_until(start + std::chrono::seconds(12));
    const std::vector<unsigned char> shot = m_Probe.ReadPicture(windows[0], 0, 0, kWidth, kHeight);
    ASSERT_EQ(shot.size(), static_cast<size_t>(kWidth * kHeight * 3));
    const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/StillPondOnScreenTest";
    std::filesystem::create_directories(folder);
    CContentEngine::SavePng(folder + "/still-pond.png", shot, kWidth, kHeight);
    const CLuminance luminance = Luminance(shot);
    RecordProperty("MeanLuminance", std::to_string(luminance.m_Mean));
    RecordProperty("LuminanceDeviation", std::to_string(luminance.m_Deviation));
    EXPECT_GE(luminance.m_Mean, 0.22);
    EXPECT_GE(luminance.m_Deviation, 0.05);
}

// Each viewpoint held still ("CameraNo"), looked at some frames after it has
// faded in: each a pond in daylight. The shots, camera-N.png, are what the
// pond's look is judged by.
TEST_F(StillPondOnScreenTest, EveryViewpointShowsThePondInDaylight)
{
    const int cameras = SceneCameraCount();
    ASSERT_GE(cameras, 2);
    const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/StillPondOnScreenTest";
    std::filesystem::create_directories(folder);
    for (int camera = 1; camera <= cameras; ++camera) {
        SCOPED_TRACE(testing::Message() << "camera " << camera);
        const std::string program = CopyRenderer(std::string(MIREL_TEST_BIN_DIR) + "/", TempPath("bin" + std::to_string(camera) + "/"),
            {{"values.txt", "CameraAutoChange 0\nCameraNo " + std::to_string(camera) + " 1 <1, 99> (int)\n"}});
        unsigned long window = 0;
        ASSERT_TRUE(StartAndFadeIn(program, window));
        // The fish swim into the picture with the pond's clock, which only
        // frames less than a second apart move: some new frames later.
        std::vector<unsigned char> shot = m_Probe.ReadPicture(window, 0, 0, kWidth, kHeight);
        for (int frame = 0; frame < kFramesForTheFish; ++frame) {
            const std::vector<unsigned char> last = shot;
            if (!WaitUntil([&] { return (shot = m_Probe.ReadPicture(window, 0, 0, kWidth, kHeight)) != last; }, 30000))
                break;
        }
        Stop();
        ASSERT_EQ(shot.size(), static_cast<size_t>(kWidth * kHeight * 3));
        CContentEngine::SavePng(folder + "/camera-" + std::to_string(camera) + ".png", shot, kWidth, kHeight);
        const CLuminance luminance = Luminance(shot);
        EXPECT_GE(luminance.m_Mean, 0.22);
        EXPECT_GE(luminance.m_Deviation, 0.05);
    }
}

// The front end's preview picture beside the renderer's own window at the
// preview's viewpoint and shape, both at the preview box's size: the same pond
// (the fish and the waves move; the bed, the stones, the pads and the fall
// stay where they are). The pictures are kept as preview.png and
// preview-renderer.png.
TEST_F(StillPondOnScreenTest, ThePreviewPictureIsThePondAsTheRendererDrawsIt)
{
    const Content::CImage preview = Content::DecodeJpeg(Content::ReadFileBytes(MIREL_TEST_PREVIEW_PICTURE));
    ASSERT_EQ(preview.Width(), 152);
    ASSERT_EQ(preview.Height(), 112);
    // Five times the box's size: the lens takes its width from the window's shape.
    constexpr int kScale = 5;
    const int width = preview.Width() * kScale;
    const int height = preview.Height() * kScale;
    setenv("MIREL_FAKE_MONITORS", (std::to_string(width) + "x" + std::to_string(height) + "+0+0").c_str(), 1);
    const std::string program = CopyRenderer(std::string(MIREL_TEST_BIN_DIR) + "/", TempPath("bin/"),
        {{"values.txt", "CameraAutoChange 0\nCameraNo " + std::to_string(MIREL_PREVIEW_CAMERA) + " 1 <1, 99> (int)\n"}});
    unsigned long window = 0;
    ASSERT_TRUE(StartAndFadeIn(program, window));
    const std::vector<unsigned char> shot = m_Probe.ReadPicture(window, 0, 0, width, height);
    Stop();
    ASSERT_EQ(shot.size(), static_cast<size_t>(width * height * 3));

    // The window averaged down to the box, as the preview was.
    std::vector<unsigned char> small(static_cast<size_t>(preview.Width() * preview.Height() * 3));
    std::vector<unsigned char> previewRgb(small.size());
    for (int y = 0; y < preview.Height(); ++y)
        for (int x = 0; x < preview.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < kScale; ++dy)
                    for (int dx = 0; dx < kScale; ++dx)
                        sum += shot[static_cast<size_t>(((y * kScale + dy) * width + x * kScale + dx) * 3 + c)];
                const size_t i = static_cast<size_t>((y * preview.Width() + x) * 3 + c);
                small[i] = static_cast<unsigned char>((sum + kScale * kScale / 2) / (kScale * kScale));
                previewRgb[i] = preview.Bytes()[static_cast<size_t>((y * preview.Width() + x) * 4 + c)];
            }
    // Compared by blocks of 8 x 8 pixels, which the fish, the glints and the
    // drift of the caustic hardly change, and the bank, the fall and the
    // stones do: the mean difference per channel of the blocks' means.
    constexpr int kBlock = 8;
    double difference = 0.0;
    int blocks = 0;
    for (int by = 0; by + kBlock <= preview.Height(); by += kBlock)
        for (int bx = 0; bx + kBlock <= preview.Width(); bx += kBlock, ++blocks)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int y = by; y < by + kBlock; ++y)
                    for (int x = bx; x < bx + kBlock; ++x) {
                        const size_t i = static_cast<size_t>((y * preview.Width() + x) * 3 + c);
                        sum += static_cast<int>(small[i]) - static_cast<int>(previewRgb[i]);
                    }
                difference += std::abs(sum) / static_cast<double>(kBlock * kBlock);
            }
    difference /= 3.0 * blocks;
    const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/StillPondOnScreenTest";
    std::filesystem::create_directories(folder);
    CContentEngine::SavePng(folder + "/preview.png", previewRgb, 152, 112);
    CContentEngine::SavePng(folder + "/preview-renderer.png", small, 152, 112);
    RecordProperty("MeanDifference", std::to_string(difference));
    std::printf("preview against the renderer's window: mean difference %.1f of 255 per channel\n", difference);
    // About 8 for the pond's own picture, 29 for the drawn cartoon it replaced.
    EXPECT_LT(difference, 15.0);
}
