// The pond's end-to-end tests: a copy of the renderer (the including test
// defines MIREL_TEST_BIN_DIR and MIREL_TEST_OUTPUT_DIR) on one still camera,
// no cuts and no camera noise, with the keys of the case added to its values.
#pragma once

#include "RendererCopy.h"
#include "RendererRunTest.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

class CStillCameraRunTest : public CRendererRunTest
{
protected:
    // Starts the copy, with entries of its Resources.dat replaced whole (see
    // CopyRenderer), and waits for its windows (one per monitor) and for the
    // first picture after its fade from black.
    void Start(const std::string& values, const std::map<std::string, std::string>& replacedEntries = {}, size_t windows = 2)
    {
        ForgetOutput();
        const std::string program = CopyRenderer(std::string(MIREL_TEST_BIN_DIR) + "/", TempPath("bin/"),
            {{"values.txt", "CameraAutoChange 0\nCameraNo 1 1 <1, 99> (int)\n"
                            "Camera.Noise.Strength.x 0 1 <0, 200>\nCamera.Noise.Strength.y 0 1 <0, 200>\n"
                            "Camera.Noise.Strength.z 0 1 <0, 200>\n" +
                    values}},
            replacedEntries);
        m_Id = StartProgram(program, {});
        ASSERT_GT(m_Id, 0);
        ASSERT_TRUE(WaitForRunning(windows)) << ReadText(LogPath());
        ASSERT_TRUE(WaitForFirstFrame());
        m_FirstFrameSeen = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitForFadeIn());
    }
    // The first picture of the screen's top left width x height that differs
    // from the one given: the renderer has drawn a frame since. A picture that holds for the
    // whole time comes back as it is (a still scene draws the same frame).
    std::vector<unsigned char> NextFrame(const std::vector<unsigned char>& last, int width, int height, int limitMs = 30000)
    {
        std::vector<unsigned char> shot = Grab(0, 0, width, height);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (shot == last && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            shot = Grab(0, 0, width, height);
        }
        return shot;
    }
    // New frames after the one given until the condition holds of the latest,
    // for at most two minutes; the latest comes back. The pond's clock moves
    // only with frames less than a second apart, so a busy machine takes more
    // frames, and longer, for the same progress of the pond.
    std::vector<unsigned char> NextFrameUntil(const std::vector<unsigned char>& last, int width, int height,
        const std::function<bool(const std::vector<unsigned char>&)>& condition)
    {
        std::vector<unsigned char> shot = NextFrame(last, width, height);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!condition(shot) && std::chrono::steady_clock::now() < deadline)
            shot = NextFrame(shot, width, height);
        return shot;
    }
    // Ends the copy as a user does; its log holds no error.
    void Stop()
    {
        PressKey(XK_space);
        EXPECT_EQ(WaitForExit(m_Id, 30000), 0);
        const std::string log = ReadText(LogPath());
        EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    }
    // The test's folder of shots.
    static std::string Folder(const std::string& name)
    {
        const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/" + name;
        std::filesystem::create_directories(folder);
        return folder;
    }

    int m_Id = 0;
    // When the test found the first frame's line in the log.
    std::chrono::steady_clock::time_point m_FirstFrameSeen;
};
