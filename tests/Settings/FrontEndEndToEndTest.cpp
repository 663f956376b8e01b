// The front end as the desktop starts it: build/bin/mirel-pond-scr with a
// private settings store, first with a stand-in renderer that records how it
// was started, then with the real one on the test display.
#include "platform/process.h"
#include "shared/WinUtils.h"

#include "ImageFiles.h"
#include "ProgramRun.h"
#include "TestEnvironment.h"
#include "XProbe.h"
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <tuple>

#include <cstdio>

namespace
{
// The freshly built front end, started directly by most of these tests.
const std::string kFrontEnd = std::string(MIREL_TEST_BIN_DIR) + "/mirel-pond-scr";
// The front end reads AppPath under this key to find the renderer's folder, as the first test
// shows.
const WString kSettingsKey = u"Software\\Quillbrook\\Mirel Pond - Vandolin 3D Screensaver";
const WString kSetupKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mirel Pond - Vandolin 3D Screensaver_is1";
// Sixty seconds for each step of a real start on the test display.
constexpr int kStartLimitMs = 60000;

// Records its arguments and working folder beside itself, then waits to be ended.
const char kStandIn[] = "#!/bin/sh\n"
                        "echo $$ > \"$0.pid.tmp\"; mv \"$0.pid.tmp\" \"$0.pid\"\n"
                        "printf '%s|%s' \"$#\" \"$(pwd)\" > \"$0.run\"\n"
                        "exec sleep 120\n";

class FrontEndEndToEndTest : public CTempDirTest
{
protected:
    // Message boxes are recorded to ui.txt rather than shown. A single 640x480 monitor matches the
    // area RunUntilAKey samples. Program files are redirected into the temp folder.
    void SetUp() override
    {
        CTempDirTest::SetUp();
        // The scope is "scr-" followed by the name of the folder above this test's temp folder.
        setenv("MIREL_SYNC_SCOPE", ("scr-" + std::filesystem::path(m_TempDir).parent_path().filename().string()).c_str(), 1);
        setenv("MIREL_FAKE_POWER", "ac=1;idle_action=ignore;idle_timeout=0", 1);
        setenv("MIREL_UI_BACKEND", "record", 1);
        setenv("MIREL_UI_RECORD", TempPath("ui.txt").c_str(), 1);
        setenv("MIREL_FAKE_MONITORS", "640x480+0+0", 1);
        setenv("MIREL_PROGRAM_FILES_DIR", TempPath("program files").c_str(), 1);
        std::filesystem::create_directories(TempPath("install"));
    }

    void TearDown() override
    {
        // WaitForProcess with a wait of 0 gives -1 for a process still running, so only those are
        // ended.
        for (const int id : m_Started) {
            if (WaitForProcess(id, 0) == -1) {
                TerminateProcess(id, true);
                WaitForProcess(id, 5000);
            }
        }
        // The renderer script was started by the front end rather than by Start, so it is ended
        // through its own pid file.
        const std::string pid = ReadText(StandIn() + ".pid");
        if (!pid.empty())
            TerminateProcess(std::atoi(pid.c_str()), true);
        for (const char* name : {"MIREL_SYNC_SCOPE", "MIREL_FAKE_POWER", "MIREL_UI_BACKEND", "MIREL_UI_RECORD",
                 "MIREL_FAKE_MONITORS", "MIREL_PROGRAM_FILES_DIR"})
            unsetenv(name);
        CTempDirTest::TearDown();
    }

    // What the program writes to the terminal goes to ConsolePath().
    int Start(const std::string& program, const std::vector<std::string>& arguments)
    {
        // Only started processes, with an id above 0, are kept for TearDown.
        const int id = StartProgramWithConsole(program, arguments, ConsolePath());
        if (id > 0)
            m_Started.push_back(id);
        return id;
    }

    std::string ConsolePath() const { return TempPath("console.txt"); }
    std::string StandIn() const { return TempPath("install/mirel-pond"); }

    void SetValue(const WString& key, const WString& name, const std::string& value)
    {
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, key, name, Utf8ToWide(value), false), 0);
    }

    void PutStandIn(const std::string& path, bool executable = true)
    {
        std::ofstream(path) << kStandIn;
        std::filesystem::permissions(path,
            executable ? std::filesystem::perms::owner_all : std::filesystem::perms::owner_read
                | std::filesystem::perms::owner_write);
    }

    // The stand-in's process id once it has started; 0 when it did not.
    int WaitForStandIn(const std::string& path)
    {
        // The script writes .run only after moving .pid into place, so once .run has content, the
        // pid file is complete.
        if (!WaitUntil([&] { return !ReadText(path + ".run").empty(); }, 10000))
            return 0;
        return std::atoi(ReadText(path + ".pid").c_str());
    }

    // A copy of the front end alone in a folder, so no renderer sits beside it.
    std::string LoneFrontEnd()
    {
        const std::string copy = TempPath("lone/mirel-pond-scr");
        std::filesystem::create_directories(TempPath("lone"));
        std::filesystem::copy_file(kFrontEnd, copy);
        return copy;
    }

    // The front end with "/s" on the test display: the renderer (the program
    // at rendererPath) shows the pond and one key ends both.
    void RunUntilAKey(const std::string& frontEnd, const std::string& rendererPath)
    {
        // "/s" is the run mode, so the front end starts the renderer and waits for it.
        const int id = Start(frontEnd, {"/s"});
        ASSERT_GT(id, 0);
        const std::string log = std::string(std::getenv("MIREL_LOG_DIR")) + "/Mirel Pond - Vandolin.log";
        // Waits for the log line that the renderer writes after sound setup, before looking for
        // its window.
        ASSERT_TRUE(WaitUntil([&] { return ReadText(log).find("Sound initialization completed") != std::string::npos; },
            kStartLimitMs));
        CXProbe probe;
        // Exactly one top-level window with this title, so the renderer did not open a second one.
        ASSERT_TRUE(WaitUntil([&] { return probe.FindTopLevel("Direct3D Window").size() == 1; }, kStartLimitMs));
        // The renderer has to be a child of this front end.
        const int renderer = FindChildRunning(rendererPath, id);
        EXPECT_GT(renderer, 0);
        Display* pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(pDisplay, nullptr);
        // The pond has faded in from black.
        auto brightness = [&] {
            XImage* pImage = XGetImage(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 640, 480, AllPlanes, ZPixmap);
            double sum = 0;
            for (int y = 0; pImage && y < 480; y += 8)
                for (int x = 0; x < 640; x += 8)
                    sum += static_cast<double>(XGetPixel(pImage, x, y) >> 8 & 0xFF);
            if (pImage)
                XDestroyImage(pImage);
            return sum / (80.0 * 60.0);
        };
        EXPECT_TRUE(WaitUntil([&] { return brightness() > 20.0; }, kStartLimitMs));
        // Keys count from the first frame on, and they go to the window with the focus.
        EXPECT_TRUE(WaitUntil([&] { return ReadText(log).find("First frame shown after ") != std::string::npos; },
            kStartLimitMs));
        EXPECT_TRUE(WaitUntil([&] { return HasFocus(pDisplay, probe.FindTopLevel("Direct3D Window")); }, kStartLimitMs));
        const KeyCode code = XKeysymToKeycode(pDisplay, XK_space);
        // A press, then a release of space, sent as real input through XTest.
        XTestFakeKeyEvent(pDisplay, code, True, CurrentTime);
        XTestFakeKeyEvent(pDisplay, code, False, CurrentTime);
        XFlush(pDisplay);
        XCloseDisplay(pDisplay);
        EXPECT_EQ(WaitForProcess(id, 20000), 0);
        // The renderer ended as for a key, with its clean-up and code 0.
        EXPECT_NE(ReadText(log).rfind(": FinalCleanup\n"), std::string::npos);
        EXPECT_TRUE(renderer <= 0 || IsGone(renderer));
        EXPECT_TRUE(probe.FindTopLevel("Direct3D Window").empty());
        EXPECT_EQ(ReadText(ConsolePath()), "");
    }

    // The process's main thread sits in waitpid (the kernel names the wait,
    // or the system call's number on x86-64 names wait4).
    static bool IsWaitingForChild(int processId)
    {
        const std::string proc = "/proc/" + std::to_string(processId);
        // The kernel shows the wait, or, when the process is between waits, the system call it is
        // in.
        if (ReadText(proc + "/wchan") == "do_wait")
            return true;
#if defined(__x86_64__)
        // The number must be the first field, followed by a space, which the prefix match at
        // position 0 checks.
        return ReadText(proc + "/syscall").rfind("61 ", 0) == 0;
#else
        return false;
#endif
    }

    // The keyboard focus is in one of the windows or inside it.
    static bool HasFocus(Display* pDisplay, const std::vector<unsigned long>& windows)
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(pDisplay, &focus, &revert);
        // Walks from the focused window up through its parents. None and PointerRoot mean there is
        // no window to walk.
        for (Window current = focus; current != None && current != PointerRoot;) {
            if (std::find(windows.begin(), windows.end(), current) != windows.end())
                return true;
            Window root = 0;
            Window parent = 0;
            Window* pChildren = nullptr;
            unsigned count = 0;
            if (!XQueryTree(pDisplay, current, &root, &parent, &pChildren, &count))
                return false;
            if (pChildren)
                XFree(pChildren);
            // The walk stops below the root, so a focus on the root never counts.
            current = parent == root ? None : parent;
        }
        return false;
    }

    std::vector<int> m_Started;
};
} // namespace

TEST_F(FrontEndEndToEndTest, RendererStartsWithNoSwitchInItsFolderAndTheFrontEndWaitsForIt)
{
    PutStandIn(StandIn());
    SetValue(kSettingsKey, u"AppPath", TempPath("install"));
    const std::string hive = std::string(std::getenv("MIREL_REGISTRY_DIR")) + "/machine.reg";
    const std::string stored = ReadText(hive);
    const int id = Start(kFrontEnd, {"/s"});
    ASSERT_GT(id, 0);
    const int standIn = WaitForStandIn(StandIn());
    ASSERT_GT(standIn, 0);
    // "0|" followed by the folder means no arguments, with the renderer's folder as its working
    // folder.
    EXPECT_EQ(ReadText(StandIn() + ".run"), "0|" + TempPath("install"));
    // The front end has started the renderer and is waiting for it.
    EXPECT_TRUE(WaitUntil([&] { return IsWaitingForChild(id); }, 10000));
    EXPECT_EQ(WaitForProcess(id, 0), -1) << "the front end lives as long as the renderer";
    // Ending the renderer on its own has to let the front end end with 0.
    kill(standIn, SIGTERM);
    EXPECT_EQ(WaitForProcess(id, 10000), 0);
    EXPECT_EQ(ReadText(ConsolePath()), "");
    EXPECT_EQ(ReadText(TempPath("ui.txt")), "");
    EXPECT_EQ(ReadText(hive), stored) << "run mode writes nothing to the store";
}

TEST_F(FrontEndEndToEndTest, EndingTheFrontEndEndsTheRenderer)
{
    PutStandIn(StandIn());
    SetValue(kSettingsKey, u"AppPath", TempPath("install"));
    // SIGTERM and SIGHUP are passed on and the front end ends as usual; SIGKILL
    // cannot be caught, and the renderer gets its parent-death signal.
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signalNumber);
        // Removing the last round's .run makes WaitForStandIn wait for this round's renderer.
        std::filesystem::remove(StandIn() + ".run");
        const int id = Start(kFrontEnd, {"/s"});
        ASSERT_GT(id, 0);
        const int standIn = WaitForStandIn(StandIn());
        ASSERT_GT(standIn, 0);
        kill(id, signalNumber);
        // Exit codes follow 128 plus the signal for a process killed by a signal, so SIGKILL gives
        // 137. The other signals end the front end normally with 0.
        EXPECT_EQ(WaitForProcess(id, 10000), signalNumber == SIGKILL ? 128 + SIGKILL : 0);
        EXPECT_TRUE(WaitUntil([&] { return IsGone(standIn); }, 10000));
    }
}

TEST_F(FrontEndEndToEndTest, InstallerFolderThatIsGoneGivesWayToTheRenderersOwn)
{
    const std::string folder = TempPath("program files/Mirel Pond - Vandolin 3D Screensaver");
    std::filesystem::create_directories(folder);
    PutStandIn(folder + "/mirel-pond");
    // InstallLocation names a folder that was never created. The renderer is found in the
    // program-files folder set up in SetUp instead.
    SetValue(kSetupKey, u"InstallLocation", TempPath("removed"));
    const int id = Start(kFrontEnd, {"/s"});
    ASSERT_GT(id, 0);
    ASSERT_GT(WaitForStandIn(folder + "/mirel-pond"), 0);
    EXPECT_EQ(ReadText(folder + "/mirel-pond.run"), "0|" + folder);
    // The front end is ended here, and its renderer is cleaned up by TearDown.
    TerminateProcess(id, false);
    EXPECT_EQ(WaitForProcess(id, 10000), 0);
}

TEST_F(FrontEndEndToEndTest, MissingOrUnrunnableRendererShowsItsBoxAndEndsWithZero)
{
    // None at all, then a file that may not be run (no renderer either), then
    // one that may be run but cannot start (its interpreter is missing).
    const std::string lone = LoneFrontEnd();
    // First case: no AppPath and nothing beside the copy.
    EXPECT_EQ(WaitForProcess(Start(lone, {"/s"}), 30000), 0);
    PutStandIn(StandIn(), false);
    SetValue(kSettingsKey, u"AppPath", TempPath("install"));
    EXPECT_EQ(WaitForProcess(Start(lone, {"/s"}), 30000), 0);
    // Second and third cases: the file is replaced by a script whose interpreter does not exist,
    // and it is made runnable, so it can be run but cannot start.
    std::ofstream(StandIn()) << "#!/no/such/interpreter\n";
    std::filesystem::permissions(StandIn(), std::filesystem::perms::owner_all);
    EXPECT_EQ(WaitForProcess(Start(lone, {"/s"}), 30000), 0);
    EXPECT_EQ(ReadText(TempPath("ui.txt")),
        "MessageBox\tError!\tCan't find the main file! Please reinstall screensaver.\t16\n"
        "MessageBox\tError!\tCan't find the main file! Please reinstall screensaver.\t16\n"
        "MessageBox\tError!\tCan't start the screensaver! Please try to restart your computer.\t16\n");

    // Without a display the text goes to the terminal.
    unsetenv("MIREL_UI_BACKEND");
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    // Also checks the dash form of the switch. DISPLAY is put back at once, so later steps and
    // tests still have the display.
    const int id = Start(lone, {"-s"});
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(WaitForProcess(id, 30000), 0);
    EXPECT_EQ(ReadText(ConsolePath()), "Can't start the screensaver! Please try to restart your computer.\n");
}

TEST_F(FrontEndEndToEndTest, OtherModesEndAtOnceWithZero)
{
    PutStandIn(StandIn());
    SetValue(kSettingsKey, u"AppPath", TempPath("install"));
    // "/p 12345" is passed as one argument.
    for (const char* mode : {"/t", "/a", "/p 12345"})
        EXPECT_EQ(WaitForProcess(Start(kFrontEnd, {mode}), 10000), 0) << mode;
    // No .run file means no mode here started the renderer.
    EXPECT_FALSE(std::filesystem::exists(StandIn() + ".run"));
    EXPECT_EQ(ReadText(ConsolePath()), "");
}

TEST_F(FrontEndEndToEndTest, RealRendererShowsThePondAndOneKeyEndsBoth)
{
    // An empty store: the front end finds the renderer beside itself.
    RunUntilAKey(kFrontEnd, std::string(MIREL_TEST_BIN_DIR) + "/mirel-pond");
}

TEST_F(FrontEndEndToEndTest, InstalledFrontEndRunsTheInstalledRenderer)
{
    const std::string prefix = TempPath("prefix");
    // Installs the build into a private prefix with cmake. Its output is kept in install.txt, to
    // show if the install fails.
    const std::string install = std::string("'") + MIREL_TEST_CMAKE + "' --install '" + MIREL_TEST_BUILD_DIR
        + "' --prefix '" + prefix + "' > '" + TempPath("install.txt") + "'";
    ASSERT_EQ(std::system(install.c_str()), 0) << ReadText(TempPath("install.txt"));
    const std::string folder = prefix + "/lib/mirel-pond/";
    for (const char* file : {"mirel-pond", "mirel-pond-scr", "Resources.dat", "StartupResources.dat"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + file)) << file;
    // The link in bin is relative, so the front end must find its renderer through the link's
    // target folder.
    EXPECT_EQ(std::filesystem::read_symlink(prefix + "/bin/mirel-pond-scr"), "../lib/mirel-pond/mirel-pond-scr");
    EXPECT_NE(ReadText(prefix + "/share/applications/mirel-pond-settings.desktop").find("\nExec=mirel-pond-scr /c\n"),
        std::string::npos);
    // Started through its link, with an empty store.
    RunUntilAKey(prefix + "/bin/mirel-pond-scr", folder + "mirel-pond");
}

namespace
{
// The preview picture as compiled into the front end, decoded here on its own.
struct CPicture
{
    int m_Width = 0;
    int m_Height = 0;
    std::vector<unsigned char> m_Rgb;
};

// Bytes() is taken as four bytes per pixel. The fourth byte of each is dropped, so m_Rgb holds
// three bytes per pixel, which is how DifferenceFrom indexes it.
CPicture DecodePreviewPicture()
{
    const Content::CImage image = Content::DecodeJpeg(ReadText(MIREL_TEST_PREVIEW_PICTURE));
    CPicture picture{image.Width(), image.Height(), {}};
    for (size_t i = 0; i < image.Bytes().size(); ++i)
        if (i % 4 != 3)
            picture.m_Rgb.push_back(image.Bytes()[i]);
    return picture;
}

// A window of another program that offers its area for the preview.
class CTestParent
{
public:
    CTestParent(int width, int height) : m_pDisplay(XOpenDisplay(nullptr)), m_Width(width), m_Height(height)
    {
        if (!m_pDisplay)
            return;
        m_Window = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height), 0, 0, 0x000000);
        XMapWindow(m_pDisplay, m_Window);
        XSync(m_pDisplay, False);
    }
    // Closing the connection also destroys any window it still owns.
    ~CTestParent()
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }
    unsigned long Id() const { return m_Window; }
    void Destroy()
    {
        // The sync makes the destruction reach the server before the timing of the front end's end
        // begins.
        XDestroyWindow(m_pDisplay, m_Window);
        XSync(m_pDisplay, False);
    }
    // What the window shows, as other programs see it.
    Content::CImage Shot() const
    {
        // If the image cannot be read, the shot stays at its default pixels, of the same size.
        Content::CImage shot(m_Width, m_Height);
        XImage* pImage = XGetImage(m_pDisplay, m_Window, 0, 0, static_cast<unsigned>(m_Width),
            static_cast<unsigned>(m_Height), AllPlanes, ZPixmap);
        if (!pImage)
            return shot;
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x) {
                const unsigned long pixel = XGetPixel(pImage, x, y);
                // Red, green and blue are read from bits 16, 8 and 0 of each pixel.
                const auto channel = [pixel](int shift) { return static_cast<float>(pixel >> shift & 0xFF) / 255.0f; };
                shot.Set(x, y, {channel(16), channel(8), channel(0), 1.0f});
            }
        XDestroyImage(pImage);
        return shot;
    }
    // Mean difference per channel between what the window shows and the
    // picture stretched over it (nearest pixel).
    double DifferenceFrom(const CPicture& picture) const
    {
        // With no picture, the largest difference is reported, so a wait on it never succeeds.
        if (picture.m_Rgb.empty())
            return 255.0;
        const Content::CImage shot = Shot();
        double sum = 0;
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x) {
                const Content::CRgba pixel = shot.Get(x, y);
                // Maps each window pixel to the nearest picture pixel. In a 304x224 window, x 303
                // gives 303*152/304 = 151 and y 223 gives 223*112/224 = 111, the last column and
                // row.
                const size_t i = (static_cast<size_t>(y * picture.m_Height / m_Height) * picture.m_Width
                                     + static_cast<size_t>(x * picture.m_Width / m_Width)) * 3;
                sum += std::abs(std::lround(pixel.r * 255) - picture.m_Rgb[i])
                    + std::abs(std::lround(pixel.g * 255) - picture.m_Rgb[i + 1])
                    + std::abs(std::lround(pixel.b * 255) - picture.m_Rgb[i + 2]);
            }
        return sum / (3.0 * m_Width * m_Height);
    }

private:
    Display* m_pDisplay;
    int m_Width;
    int m_Height;
    Window m_Window = 0;
};
} // namespace

TEST_F(FrontEndEndToEndTest, PreviewFillsTheParentWithThePictureStretchedAndEndsWithIt)
{
    const CPicture picture = DecodePreviewPicture();
    // The sizes the loop below is built on: natural size and double size.
    ASSERT_EQ(picture.m_Width, 152);
    ASSERT_EQ(picture.m_Height, 112);
    // The natural size, then twice as large both ways.
    for (const auto& [width, height, tolerance] : {std::tuple{152, 112, 4.0}, std::tuple{304, 224, 8.0}}) {
        SCOPED_TRACE(width);
        CTestParent parent(width, height);
        ASSERT_NE(parent.Id(), 0u);
        const auto start = std::chrono::steady_clock::now();
        const int id = Start(kFrontEnd, {"/p", std::to_string(parent.Id())});
        ASSERT_GT(id, 0);
        EXPECT_TRUE(WaitUntil([&] { return parent.DifferenceFrom(picture) < tolerance; }, 20000))
            << "mean difference " << parent.DifferenceFrom(picture);
        const double shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        RecordProperty("SecondsToPicture" + std::to_string(width), std::to_string(shown));
        // The box as the desktop shows it.
        const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/FrontEndEndToEndTest";
        std::filesystem::create_directories(folder);
        const std::string name = "/preview-" + std::to_string(width) + "x" + std::to_string(height) + ".png";
        // Saves what the parent window shows as a PNG, for looking at afterwards.
        std::ofstream(folder + name, std::ios::binary) << Content::EncodePng(parent.Shot(), true);
        std::printf("preview %dx%d: picture on screen %.3f s after the start\n", width, height, shown);
        EXPECT_EQ(WaitForProcess(id, 0), -1) << "the preview stays while its parent lives";

        const auto destroyed = std::chrono::steady_clock::now();
        parent.Destroy();
        // Destroying the parent must end the preview with 0 within 30 seconds.
        EXPECT_EQ(WaitForProcess(id, 30000), 0);
        const double ended = std::chrono::duration<double>(std::chrono::steady_clock::now() - destroyed).count();
        std::printf("preview %dx%d: ended %.3f s after its parent\n", width, height, ended);
    }
    EXPECT_EQ(ReadText(ConsolePath()), "");
}

TEST_F(FrontEndEndToEndTest, PreviewOfNoWindowEndsWithZeroAndLogsTheError)
{
    // An id with no window behind it, as the expected BadWindow error shows.
    const int id = Start(kFrontEnd, {"/p", "12345"});
    EXPECT_EQ(WaitForProcess(id, 10000), 0);
    EXPECT_EQ(ReadText(ConsolePath()), "");
    // The error goes to the settings log, not the terminal, which stays empty.
    const std::string log = ReadText(std::string(std::getenv("MIREL_LOG_DIR")) + "/Mirel Pond - Vandolin Settings.log");
    EXPECT_NE(log.find("X error: BadWindow"), std::string::npos) << log;
}
