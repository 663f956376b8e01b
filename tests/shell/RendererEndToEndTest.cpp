// The renderer as a user starts it: build/bin/mirel-pond on the test display
// with a private settings store, fake monitors and a scripted power plan.
#include "platform/process.h"
#include "platform/winmsg.h"
#include "shared/Node.h"

#include "ImageFiles.h"
#include "ProgramRun.h"
#include "RendererCopy.h"
#include "RendererRunTest.h"
#include "ZipArchive.h"
#include "TestEnvironment.h"
#include "WindowShot.h"
#include "XProbe.h"
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>

using namespace RendererRun;

class RendererEndToEndTest : public CRendererRunTest
{
};

namespace
{
// Screenshots of the main window (640 x 480 at the origin) kept for people to look at.
constexpr int kShotWidth = 640;
constexpr int kShotHeight = 480;

void SaveShot(const std::string& name, const std::vector<unsigned char>& rgb, int width = kShotWidth,
    int height = kShotHeight)
{
    const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/RendererEndToEndTest";
    std::filesystem::create_directories(folder);
    Content::CImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 3;
            image.Set(x, y, {rgb[i] / 255.0f, rgb[i + 1] / 255.0f, rgb[i + 2] / 255.0f, 1.0f});
        }
    std::ofstream(folder + "/" + name + ".png", std::ios::binary) << Content::EncodePng(image, true);
}

int Brightness(const std::vector<unsigned char>& rgb, int x, int y)
{
    const size_t i = (static_cast<size_t>(y) * kShotWidth + static_cast<size_t>(x)) * 3;
    return rgb[i] + rgb[i + 1] + rgb[i + 2];
}

// The start picture (scaled to 409 x 204 around (320, 192) in 480 rows) on black.
bool IsSplash(const std::vector<unsigned char>& rgb)
{
    return Brightness(rgb, 320, 192) > 40 && Brightness(rgb, 10, 10) < 8 && Brightness(rgb, 60, 192) < 8;
}

// The picture when the fader still covers it.
bool IsDark(const std::vector<unsigned char>& rgb)
{
    return MeanBrightness(rgb) < 6.0;
}

// Puts an xdg-open first on PATH that keeps the page it is given in the file
// record; returns the PATH to restore.
std::string PutFakeXdgOpenFirst(const std::string& folder, const std::string& record)
{
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record << "'\n";
    std::filesystem::permissions(folder + "xdg-open", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH");
    setenv("PATH", (folder + ":" + path).c_str(), 1);
    return path;
}

// The help drawn in magenta, a colour the pond never comes near: its pixels
// alone tell whether the help is on screen, whatever the pond does.
const char* const kMagentaHelp = "Help.Text.Color.r 1 0.01 <0, 1>\n"
                                 "Help.Text.Color.g 0 0.01 <0, 1>\n"
                                 "Help.Text.Color.b 1 0.01 <0, 1>\n";

size_t HelpPixels(const std::vector<unsigned char>& rgb)
{
    size_t count = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (rgb[i] > 160 && rgb[i + 1] < 90 && rgb[i + 2] > 160)
            ++count;
    }
    return count;
}
} // namespace

TEST_F(RendererEndToEndTest, TwoMonitorsGetTwoWindowsAndAKeyEndsIt)
{
    const int id = Start({});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));
    std::vector<std::array<int, 4>> rectangles;
    for (const unsigned long window : m_Probe.FindTopLevel("Direct3D Window")) {
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(m_Probe.GetGeometry(window, x, y, width, height));
        rectangles.push_back({x, y, width, height});
    }
    std::sort(rectangles.begin(), rectangles.end());
    EXPECT_EQ(rectangles[0], (std::array<int, 4>{0, 0, 640, 480}));
    EXPECT_EQ(rectangles[1], (std::array<int, 4>{640, 0, 640, 480}));

    const auto pressed = std::chrono::steady_clock::now();
    PressKey(XK_space);
    EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    RecordProperty("SecondsFromKeyToExit", std::to_string(seconds));

    // The log starts with the product and build lines and the shell's last word is the clean-up.
    const std::string log = ReadText(LogPath());
    const size_t firstEnd = log.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    EXPECT_NE(log.substr(0, firstEnd).find("Mirel Pond - Vandolin 3D Screensaver 1.0 ("), std::string::npos);
    const size_t secondEnd = log.find('\n', firstEnd + 1);
    EXPECT_NE(log.substr(firstEnd + 1, secondEnd - firstEnd - 1).find("Build Hash: mirelpondvandolin_"),
        std::string::npos);
    const size_t cleanup = log.rfind(": FinalCleanup\n");
    ASSERT_NE(cleanup, std::string::npos);
    EXPECT_LT(log.rfind("Deleting resources completed"), cleanup);
}

TEST_F(RendererEndToEndTest, MouseMovedAwayEndsItWhenMouseMayClose)
{
    Node settings;
    settings.AtUtf8("DisableOnMouseActivate") = Node::Value(0);
    ASSERT_TRUE(settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));
    // Its help in magenta: F1 pressed after the first move reaches the renderer
    // after it, so the help on the screen says the move has been taken.
    const std::string program =
        CopyRenderer(std::string(MIREL_TEST_BIN_DIR) + "/", TempPath("bin/"), {{"values.txt", kMagentaHelp}});
    const int id = StartProgram(program, {});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));
    MovePointer(100, 100);
    PressKey(XK_F1);
    ASSERT_TRUE(
        WaitUntil([&] { return IsGone(id) || HelpPixels(Grab(0, 0, kShotWidth, kShotHeight)) > 40; }, kStartLimitMs))
        << "no help on screen";
    EXPECT_EQ(WaitForExit(id, 0), -1) << "the first position only sets the reference";
    MovePointer(300, 200);
    EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
}

TEST_F(RendererEndToEndTest, SecondScreensaverExitsAtOnceAndTheFirstRuns)
{
    const int first = Start({});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForRunning(2));
    const int second = Start({});
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitForExit(second, kStartLimitMs), 0);
    EXPECT_EQ(WaitForExit(first, 0), -1);
    EXPECT_EQ(m_Probe.FindTopLevel("Direct3D Window").size(), 2u);
    PressKey(XK_Escape);
    EXPECT_EQ(WaitForExit(first, kStartLimitMs), 0);
}

TEST_F(RendererEndToEndTest, NewWallpaperMakesTheRunningOneClose)
{
    // This test plays the compositing manager the wallpaper needs.
    const Window manager = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_pDisplay, XInternAtom(m_pDisplay, "_NET_WM_CM_S0", False), manager, CurrentTime);
    XSync(m_pDisplay, False);

    const int first = Start({"/w"});
    ASSERT_GT(first, 0);
    // A wallpaper uses one window.
    ASSERT_TRUE(WaitForRunning(1));
    const int second = Start({"/w"});
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitForExit(first, 30000), 0);
    EXPECT_EQ(WaitForExit(second, 0), -1);
    EXPECT_TRUE(WaitUntil([&] { return m_Probe.FindAll("Direct3D Window").size() == 1; }, kStartLimitMs));
    TerminateProcess(second, false);
    WaitForExit(second, 10000);
    XDestroyWindow(m_pDisplay, manager);
}

TEST_F(RendererEndToEndTest, WallpaperBehindTheDesktopWithItsHelperWhichEndsWithAKilledRenderer)
{
    const int compositor = StartProgram(MIREL_TEST_FAKE_COMPOSITOR, {});
    ASSERT_GT(compositor, 0);
    ASSERT_TRUE(WaitUntil([&] { return ReadText(ConsolePath()).find("ready\n") != std::string::npos; }, 30000));
    std::filesystem::remove(ConsolePath());

    const auto started = std::chrono::steady_clock::now();
    const int id = Start({"/w"});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForFirstFrame());
    const double firstFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("SecondsFromWallpaperStartToFirstFrameWithHelper", std::to_string(firstFrame));
    std::printf("Seconds from /w start to the first wallpaper frame with the helper: %.3f\n", firstFrame);

    // The render window lies in our desktop host's view container, the helper beside it.
    const std::vector<unsigned long> hosts = m_Probe.FindTopLevel("Mirel Pond Desktop");
    ASSERT_EQ(hosts.size(), 1u);
    const std::vector<unsigned long> windows = m_Probe.FindAll("Direct3D Window");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(m_Probe.GetParent(m_Probe.GetParent(windows[0])), hosts[0]);
    EXPECT_EQ(m_Probe.FindTopLevel("LvCopyClass").size(), 1u);
    const int helper = FindChildRunning(std::string(MIREL_TEST_BIN_DIR) + "/mirel-pond-helper", id);
    ASSERT_GT(helper, 0);
    EXPECT_EQ(ReadText(LogPath()).find("FAILED to start layered wallpaper!"), std::string::npos);

    const auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(id, SIGKILL), 0);
    EXPECT_EQ(WaitForExit(id, kStartLimitMs), 128 + SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return IsGone(helper); }, 30000));
    const double helperGone = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    RecordProperty("SecondsFromRendererKillToHelperEnd", std::to_string(helperGone));
    std::printf("Seconds from the renderer's SIGKILL to its helper's end: %.3f\n", helperGone);
    EXPECT_TRUE(WaitUntil([&] { return m_Probe.FindTopLevel("Mirel Pond Desktop").empty(); }, 30000));
    EXPECT_EQ(ReadText(ConsolePath()), "");
}

TEST_F(RendererEndToEndTest, WallpaperWithoutCompositingFailsVisibly)
{
    const int id = Start({"/w"});
    ASSERT_GT(id, 0);
    EXPECT_EQ(WaitForExit(id, kStartLimitMs), 3);
    EXPECT_EQ(ReadText(TempPath("ui.txt")),
        "MessageBox\tError\tA compositing window manager is required for the wallpaper!\t16\n");
}

TEST_F(RendererEndToEndTest, NoDisplayIsNamedInTheLogAndOnTheTerminal)
{
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const struct
    {
        const char* m_Display;
        const char* m_Line;
    } cases[] = {// Past the numbers the tests' own servers take (20 to 1019), which a
        // test running beside this one may hold.
        {":4987", "Cannot open X display \":4987\""}, {nullptr, "Cannot open an X display: DISPLAY is not set"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Line);
        ForgetOutput();
        if (c.m_Display)
            setenv("DISPLAY", c.m_Display, 1);
        else
            unsetenv("DISPLAY");
        const int id = Start({});
        setenv("DISPLAY", display.c_str(), 1);
        ASSERT_GT(id, 0);
        EXPECT_EQ(WaitForExit(id, kStartLimitMs), 4);
        const std::string log = ReadText(LogPath());
        EXPECT_NE(log.find(std::string(c.m_Line) + "\n"), std::string::npos) << log;
        EXPECT_LT(log.find(c.m_Line), log.find("Failed to create window.")) << log;
        EXPECT_EQ(ReadText(ConsolePath()), std::string(c.m_Line) + "\n");
    }
}

TEST_F(RendererEndToEndTest, MissingResourcesSwitchShowsItsMessageBox)
{
    const int id = Start({"/SHOWNORES"});
    ASSERT_GT(id, 0);
    EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
    EXPECT_EQ(ReadText(TempPath("ui.txt")),
        "MessageBox\tError!\tCan't find the resource file! Please reinstall screensaver.\t16\n");
    EXPECT_TRUE(m_Probe.FindTopLevel("Direct3D Window").empty());
}

TEST_F(RendererEndToEndTest, SplashWhileLoadingThenThePondFadesInFromBlack)
{
    const auto started = std::chrono::steady_clock::now();
    const int id = Start({});
    ASSERT_GT(id, 0);
    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };

    // Loading takes about a second: watch for the splash, then for the first
    // frame of the scene, which the fader keeps black.
    bool bSplash = false;
    double firstFrame = -1;
    std::vector<unsigned char> shot;
    std::vector<unsigned char> splash;
    while (seconds() < kStartLimitMs / 1000.0 && firstFrame < 0) {
        shot = Grab(0, 0, kShotWidth, kShotHeight);
        ASSERT_FALSE(shot.empty());
        if (IsSplash(shot)) {
            // The last one seen is kept, with the indicator turning.
            bSplash = true;
            splash = shot;
        } else if (bSplash && IsDark(shot)) {
            firstFrame = seconds();
            SaveShot("1-splash", splash);
            SaveShot("2-first-frame", shot);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (firstFrame < 0)
        SaveShot("last-seen", shot);
    ASSERT_TRUE(bSplash) << "no splash seen while loading";
    ASSERT_GE(firstFrame, 0.0) << "the scene never started drawing";
    RecordProperty("SecondsFromStartToFirstPondFrame", std::to_string(firstFrame));
    std::printf("Seconds from process start to the first pond frame: %.3f\n", firstFrame);

    // The fade runs on the renderer's clock, which a loaded machine stretches:
    // watch for a picture part way through the fade, then for the pond settled
    // brighter than that, rather than waiting fixed times.
    std::vector<unsigned char> middle;
    const double fadeLimit = seconds() + 30.0;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        middle = Grab(0, 0, kShotWidth, kShotHeight);
    } while (MeanBrightness(middle) <= 6.0 && seconds() < fadeLimit);
    SaveShot("3-fading", middle);
    const std::vector<unsigned char> pond = GrabSettled(kShotWidth, kShotHeight);
    SaveShot("4-pond", pond);
    EXPECT_GT(MeanBrightness(middle), 6.0);
    EXPECT_GT(MeanBrightness(pond), MeanBrightness(middle));
    // The pond fills the window: no black border of the splash is left.
    EXPECT_GT(Brightness(pond, 10, 10), 8);
    EXPECT_GT(Brightness(pond, 60, 192), 8);
    EXPECT_NE(Brightness(pond, 320, 240), Brightness(pond, 600, 20));

    PressKey(XK_space);
    EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
    const std::string log = ReadText(LogPath());
    EXPECT_EQ(log.find("Scene start failed"), std::string::npos);
    EXPECT_NE(log.find("First frame shown after "), std::string::npos);
    EXPECT_NE(log.rfind(": FinalCleanup\n"), std::string::npos);
}

TEST_F(RendererEndToEndTest, SmallerDisplayModeFillsTheMonitor)
{
    // The test display's whole screen is one monitor; the pond is made at a
    // quarter of its pixels.
    setenv("MIREL_FAKE_MONITORS", "1280x720+0+0", 1);
    Node settings;
    settings.AtUtf8("EnableMultiMonitorMode") = Node::Value(0);
    settings.AtUtf8("UseDesktopRes") = Node::Value(0);
    settings.AtUtf8("ModeWidth") = Node::Value(640);
    settings.AtUtf8("ModeHeight") = Node::Value(360);
    ASSERT_TRUE(settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));
    const int id = Start({});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(1));
    const std::vector<unsigned long> windows = m_Probe.FindTopLevel("Direct3D Window");
    ASSERT_EQ(windows.size(), 1u);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(m_Probe.GetGeometry(windows.front(), x, y, width, height));
    EXPECT_EQ((std::array<int, 4>{x, y, width, height}), (std::array<int, 4>{0, 0, 1280, 720}));

    // The pond, once faded in, reaches every corner of the monitor.
    auto quarterBrightness = [&](const std::vector<unsigned char>& rgb, int left, int top) {
        double sum = 0;
        for (int j = top; j < top + 360; ++j)
            for (int i = left; i < left + 640; ++i)
                for (int c = 0; c < 3; ++c)
                    sum += rgb[(static_cast<size_t>(j) * 1280 + static_cast<size_t>(i)) * 3 + c];
        return sum / (640.0 * 360.0 * 3.0);
    };
    // Once the far quarter shows the pond, the picture settles as the fade ends.
    std::vector<unsigned char> shot;
    ASSERT_TRUE(WaitUntil(
        [&] {
            shot = Grab(0, 0, 1280, 720);
            return !shot.empty() && quarterBrightness(shot, 640, 360) > 6.0;
        },
        kStartLimitMs));
    shot = GrabSettled(1280, 720);
    SaveShot("display-mode-640x360", shot, 1280, 720);
    for (const auto& [left, top] : {std::pair{0, 0}, {640, 0}, {0, 360}, {640, 360}})
        EXPECT_GT(quarterBrightness(shot, left, top), 6.0) << "quarter at " << left << ", " << top;

    PressKey(XK_space);
    EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
    EXPECT_NE(ReadText(LogPath()).find("Window 1 shows a picture of 640x360 stretched to 1280x720"), std::string::npos);
}

TEST_F(RendererEndToEndTest, TruncatedArchiveShowsTheResourceBoxAndFails)
{
    // The scene pack the scene list names first, replaced by bytes that do not parse.
    const auto damagePack = [](const std::filesystem::path& archive) {
        Content::CZipEntries entries = Content::ReadZip(ReadText(archive.string()));
        std::istringstream list(entries.at("pond_scenes.txt"));
        std::string pack;
        list >> pack;
        entries.at(pack) = std::string("\x0a\xff\xff\xff\x0f garbage", 12);
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << Content::WriteZip(entries);
    };
    const auto cutInHalf = [](const std::filesystem::path& archive) {
        std::filesystem::resize_file(archive, std::filesystem::file_size(archive) / 2);
    };
    // The material templates with the text changed: the engine's script
    // reader would leave the broken part out (the whole script, past the size
    // cap) and go on with a dark pond.
    const auto damageTemplates = [](std::function<void(std::string&)> change) {
        return [change](const std::filesystem::path& archive) {
            Content::CZipEntries entries = Content::ReadZip(ReadText(archive.string()));
            change(entries.at("Templates.material"));
            std::ofstream(archive, std::ios::binary | std::ios::trunc) << Content::WriteZip(entries);
        };
    };
    const struct
    {
        const char* m_pName;
        const char* m_pArchive;
        std::function<void(const std::filesystem::path&)> m_Damage;
    } cases[] = {
        {"Resources.dat cut in half", "Resources.dat", cutInHalf},
        {"StartupResources.dat cut in half", "StartupResources.dat", cutInHalf},
        {"scene pack that does not parse", "Resources.dat", damagePack},
        {"templates cut in half", "Resources.dat",
            damageTemplates([](std::string& text) { text.resize(text.size() / 2); })},
        {"templates with an unknown word", "Resources.dat",
            damageTemplates([](std::string& text) {
                const size_t at = text.find("vertex_program ");
                ASSERT_NE(at, std::string::npos);
                text.replace(at, 15, "vertex_progrm ");
            })},
        {"templates grown past the size cap", "Resources.dat",
            damageTemplates([](std::string& text) { text.resize(17000000, ' '); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        // A copy of the program folder with one archive damaged.
        const std::filesystem::path folder = TempPath(std::string("bin-") + std::to_string(&c - cases));
        std::filesystem::create_directories(folder);
        for (const char* name : {"mirel-pond", "Resources.dat", "StartupResources.dat"})
            std::filesystem::copy_file(std::string(MIREL_TEST_BIN_DIR) + "/" + name, folder / name);
        c.m_Damage(folder / c.m_pArchive);
        std::filesystem::remove(TempPath("ui.txt"));

        const int id = StartProgram((folder / "mirel-pond").string(), {});
        ASSERT_GT(id, 0);
        // The start-up's own failure code, not a signal.
        EXPECT_EQ(WaitForExit(id, kStartLimitMs), 5);
        EXPECT_EQ(ReadText(TempPath("ui.txt")),
            "MessageBox\tError!\tCan't find the resource file! Please reinstall screensaver.\t16\n");
        EXPECT_NE(ReadText(LogPath()).find("Scene start failed"), std::string::npos);
        EXPECT_TRUE(WaitUntil([&] { return m_Probe.FindTopLevel("Direct3D Window").empty(); }, 30000));
    }
}

TEST_F(RendererEndToEndTest, NormalRunWritesNothingToTheTerminal)
{
    // ALSA with an empty configuration finds no device, as on a machine without
    // sound hardware, wherever the test runs; libasound then prints each failed
    // step of its open unless it is told otherwise.
    const std::string emptyAlsaConfig = TempPath("empty-alsa.conf");
    std::ofstream(emptyAlsaConfig).flush();
    const struct
    {
        const char* m_pName;
        const char* m_pDrivers;
        bool m_bSilent;
    } cases[] = {
        {"a sound device", "null", false},
        {"no sound hardware", "alsa", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.m_pName);
        setenv("ALSOFT_DRIVERS", test.m_pDrivers, 1);
        if (test.m_bSilent)
            setenv("ALSA_CONFIG_PATH", emptyAlsaConfig.c_str(), 1);
        ForgetOutput();
        const auto started = std::chrono::steady_clock::now();
        const int id = Start({});
        ASSERT_GT(id, 0);
        ASSERT_TRUE(WaitForRunning(2));
        std::this_thread::sleep_until(started + std::chrono::seconds(10));
        PressKey(XK_space);
        EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
        unsetenv("ALSA_CONFIG_PATH");
        EXPECT_EQ(ReadText(ConsolePath()), "");
        const std::string log = ReadText(LogPath());
        EXPECT_NE(log.rfind(": FinalCleanup\n"), std::string::npos);
        const std::string silent = "Audio: no sound device could be opened; running silent";
        const size_t first = log.find(silent);
        EXPECT_EQ(first != std::string::npos, test.m_bSilent) << log;
        if (first != std::string::npos) {
            EXPECT_EQ(log.find(silent, first + 1), std::string::npos) << log;
        }
    }
    setenv("ALSOFT_DRIVERS", "null", 1);
}

TEST_F(RendererEndToEndTest, EndingSignalsCloseItAsAKeyDoes)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        ForgetOutput();
        const int id = Start({});
        ASSERT_GT(id, 0);
        ASSERT_TRUE(WaitForRunning(2));
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(id, signalNumber), 0);
        EXPECT_EQ(WaitForExit(id, 30000), 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        RecordProperty("SecondsFromSignal" + std::to_string(signalNumber) + "ToExit", std::to_string(seconds));
        const std::string log = ReadText(LogPath());
        const size_t signal = log.find("Signal " + std::to_string(signalNumber) + " (");
        ASSERT_NE(signal, std::string::npos) << log;
        EXPECT_NE(log.find(": FinalCleanup\n", signal), std::string::npos);
        EXPECT_TRUE(WaitUntil([&] { return m_Probe.FindTopLevel("Direct3D Window").empty(); }, 30000));
    }
}

TEST_F(RendererEndToEndTest, HelpAndVersionPrintAndStartNothing)
{
    const std::string frontEnd = std::string(MIREL_TEST_BIN_DIR) + "/mirel-pond-scr";
    const struct
    {
        std::string m_Program;
        std::vector<std::string> m_Arguments;
        std::string m_Start;
    } cases[] = {
        {kRenderer, {"--help"}, "Usage: mirel-pond [/w [/a]]\n"},
        {kRenderer, {"/w", "-h"}, "Usage: mirel-pond [/w [/a]]\n"},
        {kRenderer, {"--version"}, "Mirel Pond - Vandolin 3D Screensaver 1.0 (build mirelpondvandolin_"},
        {frontEnd, {"-h"}, "Usage: mirel-pond-scr [/c | /s | /p <window> | /a | /t]\n"},
        {frontEnd, {"--version"}, "Mirel Pond - Vandolin 3D Screensaver settings 1.0 (build mirelpondvandolin_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Arguments.back());
        ForgetOutput();
        const int id = StartProgram(c.m_Program, c.m_Arguments);
        ASSERT_GT(id, 0);
        EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
        const std::string printed = ReadText(ConsolePath());
        EXPECT_EQ(printed.rfind(c.m_Start, 0), 0u) << printed;
        // Nothing started: no log, no window, no box.
        EXPECT_FALSE(std::filesystem::exists(LogPath()));
        EXPECT_TRUE(m_Probe.FindTopLevel("Direct3D Window").empty());
        EXPECT_FALSE(std::filesystem::exists(TempPath("ui.txt")));
    }
}

TEST_F(RendererEndToEndTest, ACloseWhileStartingEndsItAsACloseAfterwardsDoes)
{
    // The close comes at the pump under the splash, where the start once tore
    // itself down and then showed the resource box. A signal sent before the
    // window exists waits for it and comes there too.
    const struct
    {
        const char* m_Name;
        bool m_bWallpaper;
        const char* m_Request;
    } cases[] = {
        {"screensaver, its window closed", false, "close"},
        {"screensaver, an ending signal", false, "signal"},
        {"wallpaper, its window closed", true, "close"},
        {"wallpaper, an ending signal", true, "signal"},
        // First thing in main, long before the window exists.
        {"screensaver, an ending signal before its window", false, "early-signal"},
        {"wallpaper, an ending signal before its window", true, "early-signal"},
    };
    bool bCompositor = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        ForgetOutput();
        std::filesystem::remove(TempPath("ui.txt"));
        if (c.m_bWallpaper && !bCompositor) {
            // The compositing manager the wallpaper needs.
            const std::string compositorConsole = TempPath("compositor.txt");
            m_Started.push_back(StartProgramWithConsole(MIREL_TEST_FAKE_COMPOSITOR, {}, compositorConsole));
            bCompositor = true;
            ASSERT_TRUE(WaitUntil([&] { return ReadText(compositorConsole).find("ready\n") != std::string::npos; }, 30000));
        }
        setenv("MIREL_TEST_CLOSE_AT_START", c.m_Request, 1);
        const int id = Start(c.m_bWallpaper ? std::vector<std::string>{"/w"} : std::vector<std::string>{});
        unsetenv("MIREL_TEST_CLOSE_AT_START");
        ASSERT_GT(id, 0);
        EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
        const std::string log = ReadText(LogPath());
        const size_t asked = log.find("Close requested while starting: closing once started");
        ASSERT_NE(asked, std::string::npos) << log;
        EXPECT_NE(log.find(": FinalCleanup\n", asked), std::string::npos) << log;
        EXPECT_EQ(log.find("Scene start failed"), std::string::npos) << log;
        const std::string record = ReadText(TempPath("ui.txt"));
        EXPECT_EQ(record.find("MessageBox"), std::string::npos) << record;
        if (c.m_bWallpaper) {
            EXPECT_NE(record.find("TrayDelete\n"), std::string::npos) << record;
        }
        EXPECT_TRUE(WaitUntil(
            [&] { return m_Probe.FindAll("Direct3D Window").empty() && m_Probe.FindTopLevel("LvCopyClass").empty(); },
            30000));
    }
}

TEST_F(RendererEndToEndTest, LostDisplayEndsWithItsCodeAndOneLogLineAtAnyMoment)
{
    const std::string testDisplay = std::getenv("DISPLAY");
    // 100 ms is about when it asks the GL driver about the display, which
    // faults inside the driver when the server ends under the question.
    for (const int afterMs : {100, 500, 1000, 2000, 5000}) {
        SCOPED_TRACE(afterMs);
        ForgetOutput();
        // A display of its own, ended under the running renderer.
        CXvfbServer server = StartXvfb();
        const std::string display = server.m_Display;
        ASSERT_FALSE(display.empty());
        setenv("DISPLAY", display.c_str(), 1);
        const int id = Start({});
        setenv("DISPLAY", testDisplay.c_str(), 1);
        ASSERT_GT(id, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        StopXvfb(server);

        // Its own code: not a signal (a crash) and not Xlib's exit(1).
        const int code = WaitForExit(id, kStartLimitMs);
        const std::string text = ReadText(LogPath()) + ReadText(ConsolePath());
        // Gone before its windows connected (a busy machine starts slowly):
        // there is no display at all, and no window.
        if (code == 4 && text.find("XOpenDisplay FAILED") != std::string::npos)
            continue;
        EXPECT_EQ(code, kExitDisplayLost) << text;
        // One line, in the log or, when the log did not exist yet, on the terminal.
        const std::string lost = "X connection to " + display + " lost (";
        const size_t line = text.find(lost);
        EXPECT_NE(line, std::string::npos) << text;
        EXPECT_EQ(text.find(lost, line + 1), std::string::npos) << text;
    }
}

TEST_F(RendererEndToEndTest, FolderNamedLikeASwitchIsNoSwitch)
{
    for (const char* name : {"SHOWEXCEPTION-1", "SHOWNORES-1"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path folder = TempPath(name);
        std::filesystem::create_directories(folder);
        for (const char* file : {"mirel-pond", "Resources.dat", "StartupResources.dat"})
            std::filesystem::copy_file(std::string(MIREL_TEST_BIN_DIR) + "/" + file, folder / file);
        ForgetOutput();
        const int id = StartProgram((folder / "mirel-pond").string(), {});
        ASSERT_GT(id, 0);
        ASSERT_TRUE(WaitForRunning(2));
        PressKey(XK_space);
        EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
        EXPECT_EQ(ReadText(TempPath("ui.txt")), "");
    }
}

TEST_F(RendererEndToEndTest, SKeyOpensTheFrontEndAfterClosingElseTheHelpPage)
{
    const std::string path = PutFakeXdgOpenFirst(TempPath("bin/"), TempPath("opened.txt"));
    setenv("MIREL_WINDOWS_DIR", TempPath("doc/").c_str(), 1);

    for (const bool bFrontEnd : {true, false}) {
        SCOPED_TRACE(bFrontEnd ? "front end" : "no front end");
        const std::filesystem::path folder = TempPath(bFrontEnd ? "with" : "without");
        std::filesystem::create_directories(folder);
        for (const char* file : {"mirel-pond", "Resources.dat", "StartupResources.dat"})
            std::filesystem::copy_file(std::string(MIREL_TEST_BIN_DIR) + "/" + file, folder / file);
        const std::string started = TempPath("front-end-arguments.txt");
        const std::string finished = TempPath("front-end-done.txt");
        if (bFrontEnd) {
            // Takes a moment, so that the renderer is seen to wait for it.
            const std::filesystem::path frontEnd = folder / "mirel-pond-scr";
            std::ofstream(frontEnd) << "#!/bin/sh\necho $# > '" << started << "'\nsleep 2\ntouch '" << finished
                                    << "'\n";
            std::filesystem::permissions(frontEnd, std::filesystem::perms::owner_all);
        }
        ForgetOutput();
        const int id = StartProgram((folder / "mirel-pond").string(), {});
        ASSERT_GT(id, 0);
        ASSERT_TRUE(WaitForRunning(2));
        PressKey(XK_s);
        EXPECT_EQ(WaitForExit(id, 70000), 0);
        if (bFrontEnd) {
            EXPECT_EQ(ReadText(started), "0\n");
            EXPECT_TRUE(std::filesystem::exists(finished));
            EXPECT_FALSE(std::filesystem::exists(TempPath("opened.txt")));
        } else {
            EXPECT_TRUE(WaitUntil(
                [&] { return std::filesystem::exists(TempPath("opened.txt")); }, 30000));
            EXPECT_EQ(ReadText(TempPath("opened.txt")), TempPath("doc/") + "Mirel Pond - Vandolin 3D Screensaver.html");
        }
    }
    setenv("PATH", path.c_str(), 1);
    unsetenv("MIREL_WINDOWS_DIR");
}

TEST_F(RendererEndToEndTest, AnInstallIntoAnyPrefixHasItsIconStrippedProgramsAndItsHelpPage)
{
    // Another prefix than the one the build was configured with, as a user or
    // a package build chooses.
    const std::string prefix = TempPath("prefix");
    const std::string installLog = TempPath("install.txt");
    const int install = SpawnProcess({"/bin/sh", "-c", "\"$0\" --install \"$1\" --prefix \"$2\" --strip > \"$3\" 2>&1",
        MIREL_TEST_CMAKE, MIREL_TEST_BUILD_DIR, prefix, installLog});
    ASSERT_EQ(WaitForProcess(install, 600000), 0) << ReadText(installLog);

    // The icon in the theme at each usual size, each picture of its own size.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::string icon = ReadText(prefix + "/share/icons/hicolor/" + name + "/apps/mirel-pond.png");
        ASSERT_GT(icon.size(), 24u) << name;
        EXPECT_EQ(icon.substr(1, 3), "PNG") << name;
        const auto BigEndian = [&](size_t at) {
            return (static_cast<unsigned char>(icon[at]) << 24) | (static_cast<unsigned char>(icon[at + 1]) << 16) |
                   (static_cast<unsigned char>(icon[at + 2]) << 8) | static_cast<unsigned char>(icon[at + 3]);
        };
        EXPECT_EQ(BigEndian(16), size) << name;
        EXPECT_EQ(BigEndian(20), size) << name;
    }
    const std::string entry = ReadText(prefix + "/share/applications/mirel-pond-settings.desktop");
    EXPECT_NE(entry.find("\nIcon=mirel-pond\n"), std::string::npos) << entry;

    // --strip leaves the programs without their debugging information.
    const std::string installed = prefix + "/lib/mirel-pond/mirel-pond";
    const auto builtSize = std::filesystem::file_size(std::string(MIREL_TEST_BIN_DIR) + "/mirel-pond");
    const auto installedSize = std::filesystem::file_size(installed);
    RecordProperty("InstalledRendererBytes", std::to_string(installedSize));
    EXPECT_LT(installedSize, builtSize / 2);

    // Without the front end, S opens the help page, found from where the
    // renderer was installed (through its link in bin/, as the desktop runs it).
    std::filesystem::remove(prefix + "/lib/mirel-pond/mirel-pond-scr");
    const std::string path = PutFakeXdgOpenFirst(TempPath("bin/"), TempPath("opened.txt"));
    const int id = StartProgram(prefix + "/bin/mirel-pond", {});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));
    PressKey(XK_s);
    EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(TempPath("opened.txt")); }, 30000));
    const std::string page = prefix + "/share/doc/mirel-pond/Mirel Pond - Vandolin 3D Screensaver.html";
    EXPECT_EQ(ReadText(TempPath("opened.txt")), page);
    EXPECT_TRUE(std::filesystem::is_regular_file(page));
}

TEST_F(RendererEndToEndTest, MusicPlaysWithADeviceAndWithoutOneThePondRunsSilent)
{
    // The test default is OpenAL Soft's null output: music plays, unheard.
    for (const char* drivers : {"null", "no-such-driver"}) {
        SCOPED_TRACE(drivers);
        setenv("ALSOFT_DRIVERS", drivers, 1);
        const bool bDevice = std::string(drivers) == "null";
        ForgetOutput();
        const int id = Start({});
        ASSERT_GT(id, 0);
        ASSERT_TRUE(WaitForRunning(2));
        // The pond shows either way, once its fade from black is over.
        EXPECT_GT(MeanBrightness(GrabSettled(kShotWidth, kShotHeight)), 6.0);
        // The music has started by now (the fade-in begins with the first frame).
        const auto pressed = std::chrono::steady_clock::now();
        PressKey(XK_Escape);
        EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
        std::printf("Key press to exit, %s: %.3f s\n", bDevice ? "music playing" : "no sound device", seconds);
        const std::string log = ReadText(LogPath());
        EXPECT_EQ(log.find("Warning: DirectSound init failed!") != std::string::npos, !bDevice);
        // The pond's sound effects found no device either, and said so.
        EXPECT_EQ(log.find("*** --- BASS initialization failed") != std::string::npos, !bDevice);
        EXPECT_EQ(log.find("*** --- Loaded sound: ambient01.ogg(Looped)") != std::string::npos, bDevice);
        EXPECT_EQ(log.find("Music track cannot be read"), std::string::npos);
        EXPECT_NE(log.find("Deleting resources completed"), std::string::npos);
        EXPECT_EQ(ReadText(ConsolePath()), "");
    }
    setenv("ALSOFT_DRIVERS", "null", 1);
}

// The wallpaper's icon on a real notifier host: stand-ins for the desktop's
// StatusNotifierWatcher and notification service on a private session bus.
TEST_F(RendererEndToEndTest, WallpaperIconOnANotifierHostAnswersItsMenuAndTellsOfTheLostCompositor)
{
    unsetenv("MIREL_UI_BACKEND");
    const int bus = StartSessionBus();
    ASSERT_GT(bus, 0) << "dbus-daemon did not start";
    const std::string hostConsole = TempPath("host.txt");
    const std::string hostCommands = TempPath("host-commands.txt");
    std::ofstream(hostCommands).flush();
    m_Started.push_back(
        StartProgramWithConsole(MIREL_TEST_TRAY_HOST, {"--watcher", "--notifications", hostCommands}, hostConsole));
    const std::string compositorConsole = TempPath("compositor.txt");
    const int compositor = StartProgramWithConsole(MIREL_TEST_FAKE_COMPOSITOR, {}, compositorConsole);
    m_Started.push_back(compositor);
    const auto said = [](const std::string& console, const std::string& text) {
        return WaitUntil([&] { return ReadText(console).find(text) != std::string::npos; }, 20000);
    };
    ASSERT_TRUE(said(hostConsole, "ready\n"));
    ASSERT_TRUE(said(compositorConsole, "ready\n"));
    const auto onScreen = [this] { return IsWallpaperShown(); };

    const int id = Start({"/w"});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(1));
    ASSERT_TRUE(said(hostConsole, "registered org.kde.StatusNotifierItem-")) << ReadText(hostConsole);
    EXPECT_TRUE(said(hostConsole, "Category=ApplicationStatus Title=Mirel Pond - Vandolin 3D Animated Wallpaper "
                                  "ToolTip=Mirel Pond - Vandolin 3D Animated Wallpaper Icons=16x16,22x22,24x24,32x32,48x48"))
        << ReadText(hostConsole);
    std::ofstream(hostCommands, std::ios::app) << "layout\n";
    EXPECT_TRUE(said(hostConsole, "layout 1002:Start:grey 1003:Stop - 1007:Restart -")) << ReadText(hostConsole);

    // The host's own menu: Stop hides the wallpaper, Start brings it back.
    std::ofstream(hostCommands, std::ios::app) << "click 1003\n";
    EXPECT_TRUE(WaitUntil([&] { return !onScreen(); }, 30000));
    std::ofstream(hostCommands, std::ios::app) << "click 1002\n";
    EXPECT_TRUE(WaitUntil(onScreen, 30000));

    // A host without a menu of its own asks for ours.
    MovePointer(600, 20);
    std::ofstream(hostCommands, std::ios::app) << "contextmenu\n";
    EXPECT_TRUE(WaitUntil([&] { return !m_Probe.FindPopups().empty(); }, 30000));
    int x = 0, y = 0, width = 0, height = 0;
    const std::vector<unsigned long> popups = m_Probe.FindPopups();
    if (!popups.empty() && m_Probe.GetGeometry(popups[0], x, y, width, height)) {
        // Kept once GTK has painted it.
        EXPECT_TRUE(WaitUntil([&] { return IsWindowPainted(m_Probe, popups[0]); }, 30000));
        SaveShot("tray-menu", Grab(x, y, width, height), width, height);
    }
    PressKey(XK_Escape);
    EXPECT_TRUE(WaitUntil([&] { return m_Probe.FindPopups().empty(); }, 30000));

    // The compositing manager drops out: a desktop notice, the wallpaper stops.
    kill(compositor, SIGUSR1);
    EXPECT_TRUE(said(hostConsole, "notify Mirel Pond - Vandolin 3D Animated Wallpaper|Wallpaper has been stopped.|3000"))
        << ReadText(hostConsole);
    EXPECT_TRUE(WaitUntil([&] { return !onScreen(); }, 30000));

    std::ofstream(hostCommands, std::ios::app) << "click 1001\n";
    EXPECT_EQ(WaitForExit(id, 30000), 0);
    EXPECT_EQ(ReadText(ConsolePath()), "");
    StopSessionBus(bus);
}

TEST_F(RendererEndToEndTest, F1ShowsTheHelpAndItGoesOnItsOwn)
{
    const std::string program =
        CopyRenderer(std::string(MIREL_TEST_BIN_DIR) + "/", TempPath("bin/"), {{"values.txt", kMagentaHelp}});
    const int id = StartProgram(program, {});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));
    const std::vector<unsigned char> before = GrabSettled(kShotWidth, kShotHeight);
    ASSERT_EQ(HelpPixels(before), 0u) << "the pond itself shows the help's colour";

    const auto pressed = std::chrono::steady_clock::now();
    PressKey(XK_F1);
    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(); };
    std::vector<unsigned char> shot;
    size_t most = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            shot = Grab(0, 0, kShotWidth, kShotHeight);
            most = std::max(most, HelpPixels(shot));
            // The whole help is about 160 such pixels in a 480-row window.
            return most > 40;
        },
        30000))
        << "no help on screen; " << most << " pixels of its colour at most";
    const double shown = seconds();
    SaveShot("help", shot);
    EXPECT_EQ(WaitForExit(id, 0), -1) << "F1 closes nothing";

    // Gone once three looks in a row find none of its colour.
    int clear = 0;
    double gone = -1;
    WaitUntil(
        [&] {
            clear = HelpPixels(Grab(0, 0, kShotWidth, kShotHeight)) == 0 ? clear + 1 : 0;
            if (clear == 1)
                gone = seconds();
            return clear == 3;
        },
        30000);
    std::printf("Help seen %.2f s after F1, gone %.2f s after F1\n", shown, gone);
    RecordProperty("SecondsFromF1ToHelpGone", std::to_string(gone));
    EXPECT_EQ(clear, 3) << "the help stays";

    PressKey(XK_Escape);
    EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
}

TEST_F(RendererEndToEndTest, AnotherClientTakingTheFocusClosesItAndTheLogNamesItsClass)
{
    const int id = Start({});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));
    // Another program's window, titled with what the user works on.
    const Window other = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 100, 100, 200, 100, 0, 0, 0);
    XClassHint hint{const_cast<char*>("stand-in-editor"), const_cast<char*>("StandInEditor")};
    XSetClassHint(m_pDisplay, other, &hint);
    const std::string title = "Salary review 2027.odt";
    XStoreName(m_pDisplay, other, title.c_str());
    XChangeProperty(m_pDisplay, other, XInternAtom(m_pDisplay, "_NET_WM_NAME", False),
        XInternAtom(m_pDisplay, "UTF8_STRING", False), 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XMapRaised(m_pDisplay, other);
    XSync(m_pDisplay, False);
    ASSERT_TRUE(WaitUntil([&] { return m_Probe.IsOnScreen(other); }, 30000));
    XSetInputFocus(m_pDisplay, other, RevertToParent, CurrentTime);
    XSync(m_pDisplay, False);

    EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
    const std::string log = ReadText(LogPath());
    EXPECT_NE(log.find("WM_ACTIVATE received. New foreground window: StandInEditor\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Salary"), std::string::npos);
    XDestroyWindow(m_pDisplay, other);
}
