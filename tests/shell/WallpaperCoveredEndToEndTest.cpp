// The wallpaper as a user runs it, wholly covered by another window: it stops
// drawing at once (one log line), takes next to no processor time while
// covered, and draws again as soon as the window goes (one more line).
#include "platform/process.h"

#include "ProgramRun.h"
#include "RendererRunTest.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

using namespace RendererRun;

class WallpaperCoveredEndToEndTest : public CRendererRunTest
{
};

namespace
{
// The processor seconds (user and system, all threads) the process has used.
double ProcessorSeconds(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis: state is field 3,
    // utime 14 and stime 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14)
            ticks += std::stoull(field);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The cores the process kept busy over a span of wall time: a measurement,
// not a wait for anything.
double CoresOver(int pid, std::chrono::milliseconds span)
{
    const double before = ProcessorSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(span);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (ProcessorSeconds(pid) - before) / seconds;
}

size_t CountOf(const std::string& text, const std::string& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}
} // namespace

TEST_F(WallpaperCoveredEndToEndTest, ACoveredWallpaperDrawsNothingAndResumesWhenUncovered)
{
    const std::string kStops = "Wallpaper covered by other windows: drawing stops";
    const std::string kResumes = "Wallpaper uncovered: drawing resumes";
    const int compositor = StartProgram(MIREL_TEST_FAKE_COMPOSITOR, {});
    ASSERT_GT(compositor, 0);
    ASSERT_TRUE(WaitUntil([&] { return ReadText(ConsolePath()).find("ready\n") != std::string::npos; }, 30000));
    std::filesystem::remove(ConsolePath());
    const int id = Start({"/w"});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForFirstFrame()) << ReadText(LogPath());
    const auto span = std::chrono::milliseconds(2000);
    const double drawing = CoresOver(id, span);

    // A window over the whole screen, stacked above everything mapped before it.
    const int screen = DefaultScreen(m_pDisplay);
    const Window cover = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0,
        static_cast<unsigned>(DisplayWidth(m_pDisplay, screen)), static_cast<unsigned>(DisplayHeight(m_pDisplay, screen)),
        0, 0, BlackPixel(m_pDisplay, screen));
    XMapRaised(m_pDisplay, cover);
    XSync(m_pDisplay, False);
    ASSERT_TRUE(WaitForLogLine(kStops));
    const double covered = CoresOver(id, span);

    XUnmapWindow(m_pDisplay, cover);
    XSync(m_pDisplay, False);
    ASSERT_TRUE(WaitForLogLine(kResumes));
    const double resumed = CoresOver(id, span);
    XDestroyWindow(m_pDisplay, cover);
    XSync(m_pDisplay, False);

    RecordProperty("CoresDrawing", std::to_string(drawing));
    RecordProperty("CoresCovered", std::to_string(covered));
    RecordProperty("CoresResumed", std::to_string(resumed));
    std::printf("Cores busy: drawing %.3f, covered %.3f, uncovered again %.3f\n", drawing, covered, resumed);
    // Waiting for messages, not drawing: a small part of what drawing takes.
    EXPECT_LT(covered, 0.25 * drawing);
    EXPECT_LT(covered, 0.3);
    EXPECT_GT(resumed, 2.0 * covered);
    const std::string log = ReadText(LogPath());
    EXPECT_EQ(CountOf(log, kStops), 1u);
    EXPECT_EQ(CountOf(log, kResumes), 1u);
    EXPECT_EQ(WaitForExit(id, 0), -1);
    EXPECT_EQ(ReadText(ConsolePath()), "");
}
