// The renderer started as a user starts it: build/bin/mirel-pond (the including
// test defines MIREL_TEST_BIN_DIR) on the test display with a private settings
// store, fake monitors and a scripted power plan, its message boxes recorded.
#pragma once

#include "platform/process.h"
#include "platform/winmsg.h"
#include "platform/wstr.h"

#include "ProgramRun.h"
#include "TestEnvironment.h"
#include "XProbe.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace RendererRun
{
inline const std::string kRenderer = std::string(MIREL_TEST_BIN_DIR) + "/mirel-pond";
inline const WString kSettingsKey = u"Software\\Quillbrook\\Mirel Pond - Vandolin 3D Screensaver";
// Generous: software rendering starts slowly on a busy machine.
inline constexpr int kStartLimitMs = 60000;

// The last name of a folder path ending in "/": unique while the folder exists.
inline std::string FolderName(const std::string& folder)
{
    const size_t end = folder.find_last_not_of('/');
    const size_t start = folder.rfind('/', end);
    return folder.substr(start + 1, end - start);
}

// The renderer's windows (and the engine's short-lived ones) come and go while
// the probe walks the window tree: a window gone between the listing and the
// look at it is no failure of the test.
inline int IgnoreGoneWindows(Display*, XErrorEvent* pEvent)
{
    if (pEvent->error_code != BadWindow)
        ADD_FAILURE() << "X error " << static_cast<int>(pEvent->error_code) << " of request "
                      << static_cast<int>(pEvent->request_code);
    return 0;
}

// The share of a width x height picture's 16 x 16 blocks without detail: water
// whose heights are no numbers is drawn as one flat shade, and a picture never
// drawn is black. The bed, the banks, the stones and the plants all show detail.
inline double FlatShare(const std::vector<unsigned char>& rgb, int width, int height)
{
    constexpr int kBlock = 16;
    int flat = 0, blocks = 0;
    for (int by = 0; by + kBlock <= height; by += kBlock)
        for (int bx = 0; bx + kBlock <= width; bx += kBlock, ++blocks) {
            double sum = 0.0, squares = 0.0;
            for (int y = by; y < by + kBlock; ++y)
                for (int x = bx; x < bx + kBlock; ++x) {
                    // Rec. 709 luminance, 0 .. 255 a pixel.
                    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
                    const double luminance = 0.2126 * rgb[i] + 0.7152 * rgb[i + 1] + 0.0722 * rgb[i + 2];
                    sum += luminance;
                    squares += luminance * luminance;
                }
            const double mean = sum / (kBlock * kBlock);
            flat += squares / (kBlock * kBlock) - mean * mean < 1.0;
        }
    return blocks == 0 ? 0.0 : static_cast<double>(flat) / blocks;
}

inline double MeanBrightness(const std::vector<unsigned char>& rgb)
{
    double sum = 0;
    for (const unsigned char value : rgb)
        sum += value;
    return rgb.empty() ? 0.0 : sum / static_cast<double>(rgb.size());
}

} // namespace RendererRun

class CRendererRunTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        XSetErrorHandler(RendererRun::IgnoreGoneWindows);
        ASSERT_TRUE(m_Probe.IsOpen());
        m_pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(m_pDisplay, nullptr);
        // The renderer's instance names, its power plan and its message boxes
        // stay inside this test.
        setenv("MIREL_SYNC_SCOPE", ("e2e-" + RendererRun::FolderName(m_TempDir)).c_str(), 1);
        setenv("MIREL_FAKE_POWER", "ac=1;idle_action=ignore;idle_timeout=0", 1);
        setenv("MIREL_UI_BACKEND", "record", 1);
        setenv("MIREL_UI_RECORD", TempPath("ui.txt").c_str(), 1);
        setenv("MIREL_FAKE_MONITORS", "640x480+0+0,640x480+640+0", 1);
        // The pointer starts away from where the tests move it.
        XWarpPointer(m_pDisplay, None, DefaultRootWindow(m_pDisplay), 0, 0, 0, 0, 10, 10);
        XSync(m_pDisplay, False);
    }

    void TearDown() override
    {
        for (const int id : m_Started) {
            if (WaitForProcess(id, 0) == -1) {
                TerminateProcess(id, true);
                WaitForProcess(id, 5000);
            }
        }
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
        for (const char* name :
            {"MIREL_SYNC_SCOPE", "MIREL_FAKE_POWER", "MIREL_UI_BACKEND", "MIREL_UI_RECORD", "MIREL_FAKE_MONITORS"})
            unsetenv(name);
        CTempDirTest::TearDown();
    }

    int Start(const std::vector<std::string>& arguments) { return StartProgram(RendererRun::kRenderer, arguments); }

    // What the programs write to the terminal is kept in ConsolePath(), which
    // a normal run leaves empty.
    int StartProgram(const std::string& program, const std::vector<std::string>& arguments)
    {
        const int id = StartProgramWithConsole(program, arguments, ConsolePath());
        if (id > 0)
            m_Started.push_back(id);
        return id;
    }

    std::string ConsolePath() const { return TempPath("console.txt"); }

    std::string LogPath() const { return std::string(std::getenv("MIREL_LOG_DIR")) + "/Mirel Pond - Vandolin.log"; }

    // A fresh start's log and terminal output only.
    void ForgetOutput()
    {
        std::filesystem::remove(LogPath());
        std::filesystem::remove(ConsolePath());
    }

    // The windows are up and the loop has been drawing for a moment, so input counts.
    bool WaitForRunning(size_t windows)
    {
        using namespace RendererRun;
        if (!WaitUntil([&] { return ReadText(LogPath()).find("Sound initialization completed") != std::string::npos; },
                kStartLimitMs))
            return false;
        if (!WaitUntil([&] { return m_Probe.FindAll("Direct3D Window").size() == windows; }, kStartLimitMs))
            return false;
        // Input before the first frame is not taken for the user's.
        return WaitForFirstFrame();
    }

    // The pond's first frame is drawn (until then the windows stay black).
    bool WaitForFirstFrame() { return WaitForLogLine("First frame shown after "); }

    // The picture has faded in from black (a frame without the fader is shown).
    bool WaitForFadeIn() { return WaitForLogLine(": Fade from black over\n"); }

    bool WaitForLogLine(const std::string& text)
    {
        return WaitUntil(
            [&] { return ReadText(LogPath()).find(text) != std::string::npos; }, RendererRun::kStartLimitMs);
    }

    // The wallpaper's one render window is on the screen (it and every window it lies in are mapped).
    bool IsWallpaperShown()
    {
        const std::vector<unsigned long> windows = m_Probe.FindAll("Direct3D Window");
        return windows.size() == 1 && m_Probe.IsOnScreen(windows[0]);
    }

    // The exit code, or -1 when it is still running after the time.
    int WaitForExit(int id, int limitMs) { return WaitForProcess(id, limitMs); }

    void PressKey(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(m_pDisplay, key);
        XTestFakeKeyEvent(m_pDisplay, code, True, CurrentTime);
        XTestFakeKeyEvent(m_pDisplay, code, False, CurrentTime);
        XFlush(m_pDisplay);
    }

    void MovePointer(int x, int y)
    {
        XTestFakeMotionEvent(m_pDisplay, -1, x, y, CurrentTime);
        XFlush(m_pDisplay);
    }

    // The screen's pixels in the rectangle as R, G, B bytes.
    std::vector<unsigned char> Grab(int x, int y, int width, int height)
    {
        std::vector<unsigned char> rgb;
        XImage* pImage = XGetImage(m_pDisplay, DefaultRootWindow(m_pDisplay), x, y, static_cast<unsigned>(width),
            static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!pImage)
            return rgb;
        rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                const unsigned long pixel = XGetPixel(pImage, i, j);
                rgb.push_back(static_cast<unsigned char>((pixel >> 16) & 0xFF));
                rgb.push_back(static_cast<unsigned char>((pixel >> 8) & 0xFF));
                rgb.push_back(static_cast<unsigned char>(pixel & 0xFF));
            }
        XDestroyImage(pImage);
        return rgb;
    }

    // The picture once the fade from black is over: the renderer says so once
    // the first frame without the fader is shown.
    std::vector<unsigned char> GrabSettled(int width, int height)
    {
        WaitForFadeIn();
        return Grab(0, 0, width, height);
    }

    CXProbe m_Probe;
    Display* m_pDisplay = nullptr;
    std::vector<int> m_Started;
};
