// The pond cutting between its cameras, seen as a user sees it: a copy of the
// renderer whose values make a cut every two seconds and hold the camera
// still between cuts, started on the test display.
#include "platform/process.h"

#include "RendererCopy.h"
#include "TestEnvironment.h"
#include "XProbe.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>

extern char** environ;

namespace
{
constexpr int kStartLimitMs = 60000;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

bool WaitUntil(const std::function<bool()>& condition, int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PondEndToEndTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        m_pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(m_pDisplay, nullptr);
        setenv("MIREL_SYNC_SCOPE", ("pond-e2e-" + std::to_string(getpid())).c_str(), 1);
        setenv("MIREL_FAKE_POWER", "ac=1;idle_action=ignore;idle_timeout=0", 1);
        setenv("MIREL_UI_BACKEND", "record", 1);
        setenv("MIREL_UI_RECORD", TempPath("ui.txt").c_str(), 1);
        setenv("MIREL_FAKE_MONITORS", "320x240+0+0", 1);
        XWarpPointer(m_pDisplay, None, DefaultRootWindow(m_pDisplay), 0, 0, 0, 0, 10, 10);
        XSync(m_pDisplay, False);
    }

    void TearDown() override
    {
        if (m_Id > 0 && WaitForProcess(m_Id, 0) == -1) {
            TerminateProcess(m_Id, true);
            WaitForProcess(m_Id, 5000);
        }
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
        for (const char* name :
            {"MIREL_SYNC_SCOPE", "MIREL_FAKE_POWER", "MIREL_UI_BACKEND", "MIREL_UI_RECORD", "MIREL_FAKE_MONITORS"})
            unsetenv(name);
        CTempDirTest::TearDown();
    }

    void Start(const std::string& program)
    {
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string console = TempPath("console.txt");
        for (const int fd : {1, 2})
            posix_spawn_file_actions_addopen(&actions, fd, console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (posix_spawn(&m_Id, program.c_str(), &actions, nullptr, argv, environ) != 0)
            m_Id = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    std::string LogPath() const { return std::string(std::getenv("MIREL_LOG_DIR")) + "/Mirel Pond - Vandolin.log"; }

    // The main window's pixels as R, G, B bytes.
    std::vector<unsigned char> Grab()
    {
        std::vector<unsigned char> rgb;
        XImage* pImage =
            XGetImage(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!pImage)
            return rgb;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned long pixel = XGetPixel(pImage, x, y);
                for (const int shift : {16, 8, 0})
                    rgb.push_back(static_cast<unsigned char>((pixel >> shift) & 0xFF));
            }
        XDestroyImage(pImage);
        return rgb;
    }

    Display* m_pDisplay = nullptr;
    CXProbe m_Probe;
    pid_t m_Id = -1;
};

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
} // namespace

TEST_F(PondEndToEndTest, CutsShowAnotherViewAndAKeyStillEndsIt)
{
    const std::string program = CopyRenderer(std::string(MIREL_TEST_BIN_DIR) + "/", TempPath("bin/"),
        {{"values.txt", "CameraPeriod 2 1 <1, 600>\n"
                        "Camera.Noise.Strength.x 0 1 <0, 200>\n"
                        "Camera.Noise.Strength.y 0 1 <0, 200>\n"
                        "Camera.Noise.Strength.z 0 1 <0, 200>\n"}});
    Start(program);
    ASSERT_GT(m_Id, 0);
    ASSERT_TRUE(WaitUntil([&] { return m_Probe.FindTopLevel("Direct3D Window").size() == 1; }, kStartLimitMs));
    ASSERT_TRUE(WaitUntil([&] { return ReadText(LogPath()).find("First frame shown") != std::string::npos; },
        kStartLimitMs));
    // Past the fade from black.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));

    // Shots 3 s apart straddle at least one cut; without noise the view holds
    // still between cuts, so a cut changes most of the picture. The renderer's
    // clock skips stalls, so a busy machine may need a few tries.
    std::vector<unsigned char> before = Grab();
    double changed = 0.0;
    for (int attempt = 0; attempt < 5 && changed < 0.5; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        const std::vector<unsigned char> after = Grab();
        changed = ChangedShare(before, after);
        before = after;
    }
    EXPECT_GT(changed, 0.5);

    XTestFakeKeyEvent(m_pDisplay, XKeysymToKeycode(m_pDisplay, XK_space), True, CurrentTime);
    XTestFakeKeyEvent(m_pDisplay, XKeysymToKeycode(m_pDisplay, XK_space), False, CurrentTime);
    XFlush(m_pDisplay);
    EXPECT_EQ(WaitForProcess(m_Id, 10000), 0);

    const std::string log = ReadText(LogPath());
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("EXCEPTION"), std::string::npos);
    EXPECT_EQ(ReadText(TempPath("console.txt")), "");
}
