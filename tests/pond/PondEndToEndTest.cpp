// The pond cutting between its cameras, seen as a user sees it: a copy of the
// renderer whose values make a cut every two seconds and hold the camera
// still between cuts, started on the test display.
#include "platform/wstr.h"

#include "ProgramRun.h"
#include "RendererCopy.h"
#include "RendererRunTest.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using PondEndToEndTest = CRendererRunTest;

// The share of pixels whose colour differs by more than a little.
double ChangedShare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    size_t changed = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
        const int difference = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
        if (difference > 24)
            ++changed;
    }
    return a.empty() ? 0.0 : static_cast<double>(changed) / static_cast<double>(a.size() / 3);
}
// WaitUntil for a condition that reads the screen: a look every tenth of a
// second leaves the busy machine to the renderer.
bool PollShots(const std::function<bool()>& condition, int limitMs)
{
    return WaitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return condition();
        },
        limitMs);
}
} // namespace

TEST_F(PondEndToEndTest, CutsShowAnotherViewAndAKeyStillEndsIt)
{
    const std::string program = CopyRenderer(std::string(MIREL_TEST_BIN_DIR) + "/", TempPath("bin/"),
        {{"values.txt", "CameraPeriod 2 1 <1, 600>\n"
                        "Camera.Noise.Strength.x 0 1 <0, 200>\n"
                        "Camera.Noise.Strength.y 0 1 <0, 200>\n"
                        "Camera.Noise.Strength.z 0 1 <0, 200>\n"}});
    const int id = StartProgram(program, {});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));
    ASSERT_TRUE(WaitForFadeIn());

    // Without noise the view holds still between cuts (under 1 % of the
    // pixels change), while a cut between the nearest two viewpoints still
    // changes some 40 %.
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    const std::vector<unsigned char> view = Grab(0, 0, kWidth, kHeight);
    // A cut comes every two seconds of the renderer's clock, which a busy
    // machine runs slower than the wall's.
    double changed = 0.0;
    PollShots([&] { return (changed = ChangedShare(view, Grab(0, 0, kWidth, kHeight))) > 0.2; }, 120000);
    EXPECT_GT(changed, 0.2);

    PressKey(XK_space);
    EXPECT_EQ(WaitForExit(id, 30000), 0);
    const std::string log = ReadText(LogPath());
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("EXCEPTION"), std::string::npos);
    EXPECT_EQ(ReadText(ConsolePath()), "");
}
