// Crashes and usage statistics as a user meets them: build/bin/mirel-pond on the
// test display with a private store, its boxes recorded (or one real dialog),
// a stand-in mail client, and the tests' own statistics server.
#include "platform/crash.h"
#include "shared/WinUtils.h"

#include "ImageFiles.h"
#include "RendererRunTest.h"
#include "StandInMailClient.h"
#include "StatsServer.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <sys/prctl.h>
#include <unistd.h>

using namespace RendererRun;

namespace
{
// SetUp points MIREL_UI_CONTROL at ui-control.txt, where each test writes the answer for the
// ErrorReport box; the boxes that come up are read back from ui.txt.
class CrashAndStatisticsEndToEndTest : public CRendererRunTest
{
protected:
    void SetUp() override
    {
        CRendererRunTest::SetUp();
        setenv("MIREL_UI_CONTROL", TempPath("ui-control.txt").c_str(), 1);
        // PATH is saved so InstallMailClient can prepend to it and TearDown can restore it; an
        // unset PATH is saved as empty.
        m_Path = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override
    {
        // Clears the variables the tests set, so a crash kind or statistics URL does not reach the
        // next test's renderer.
        for (const char* name : {"MIREL_UI_CONTROL", "MIREL_TEST_CRASH", "MIREL_STATS_URL"})
            unsetenv(name);
        setenv("PATH", m_Path.c_str(), 1);
        CRendererRunTest::TearDown();
    }

    // A stand-in mail client ahead of the real one on PATH: keeps its arguments
    // and the attachment's text.
    void InstallMailClient() { setenv("PATH", (InstallStandInMailClient(m_TempDir) + ":" + m_Path).c_str(), 1); }

    // Starts the renderer that crashes after its first frame; its exit code.
    int Crash(const char* pKind)
    {
        setenv("MIREL_TEST_CRASH", pKind, 1);
        const int id = Start({});
        unsetenv("MIREL_TEST_CRASH");
        // MIREL_TEST_CRASH is unset again once Start returns, so later starts from this process
        // run without it; -2 when Start gives no id.
        return id > 0 ? WaitForExit(id, kStartLimitMs) : -2;
    }

    bool WaitForReportBox(int limitMs)
    {
        // Polls ui.txt until it contains ErrorReport followed by a tab, or until limitMs passes.
        return WaitUntil([&] { return ReadText(TempPath("ui.txt")).find("ErrorReport\t") != std::string::npos; }, limitMs);
    }

    std::string StoredReportDate()
    {
        WString date;
        // A negative HRESULT means no date is stored, and that reads as an empty string, which the
        // tests compare against.
        if (ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"LastErrorReportTime", date, true) < 0)
            return std::string();
        return WideToUtf8(date);
    }

    // The report dialog of the restarted renderer on the screen (GTK's window titled "Error").
    unsigned long FindReportDialog()
    {
        for (const unsigned long window : m_Probe.FindTopLevel("Mirel-pond")) {
            // Matches on the title and only while the window is on screen, so a closed or
            // withdrawn dialog counts as gone.
            if (m_Probe.GetTitle(window) == "Error" && m_Probe.IsOnScreen(window))
                return window;
        }
        return 0;
    }

    std::string m_Path;
};

// The full line the recorded ErrorReport box writes: box name, title, the two texts and the two
// button labels, separated by tabs.
const char kReportLine[] =
    "ErrorReport\tError\tThis 3D screensaver has encountered a problem and needs to close. We are sorry for the "
    "inconvenience.\tWe have created an error report that you can send to us. We will treat this report as "
    "confidential and anonymous. Please tell Quillbrook about this problem.\tDon't send\tSend Error Report\n";
} // namespace

TEST_F(CrashAndStatisticsEndToEndTest, CrashLeavesItsRecordAndTheRestartAsks)
{
    // The answer for the box is written before any crash, so the restarted renderer finds it when
    // the box comes up.
    std::ofstream(TempPath("ui-control.txt")) << "ErrorReport\t200\n";
    for (const char* pKind : {"segv", "abort", "throw"}) {
        ForgetOutput();
        // Removing ui.txt before each crash means any box line found belongs to this round.
        std::filesystem::remove(TempPath("ui.txt"));
        // Each kind, whether a signal or a thrown exception, ends the renderer with exit code 1.
        EXPECT_EQ(Crash(pKind), 1) << pKind;
        ASSERT_TRUE(WaitForReportBox(30000)) << pKind;
        // "Don't send" keeps no date; the restarted renderer left the log alone.
        EXPECT_EQ(ReadText(TempPath("ui.txt")), kReportLine) << pKind;
        const std::string log = ReadText(LogPath());
        // Later searches start at the record, so Stack, Registers and CS are found inside the
        // crash record and not earlier in the log.
        const std::size_t record = log.find("\nException Address: <0x");
        ASSERT_NE(record, std::string::npos) << pKind << "\n" << log;
        EXPECT_NE(log.find("\nStack:\n0x", record), std::string::npos) << pKind;
        EXPECT_NE(log.find("\nRegisters: \nRAX: 0x", record), std::string::npos) << pKind;
        EXPECT_NE(log.find("\nCS: 0x", record), std::string::npos) << pKind;
        if (std::string(pKind) == "throw") {
            // For a thrown exception, the frame's failure message must come before the record,
            // hence rfind from the record's position.
            EXPECT_NE(log.rfind("Frame failed: test crash", record), std::string::npos) << log;
        }
        EXPECT_EQ(StoredReportDate(), "") << pKind;
    }
}

TEST_F(CrashAndStatisticsEndToEndTest, SentReportIsMailedAndTheSameDayNoReportIsOffered)
{
    InstallMailClient();
    std::ofstream(TempPath("ui-control.txt")) << "ErrorReport\t202\n";
    EXPECT_EQ(Crash("segv"), 1);
    // The client installed on PATH writes mail-arguments when it is run, which shows the report
    // was handed to it.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(TempPath("mail-arguments")); }, 30000));
    const std::string report =
        (std::filesystem::path(std::getenv("MIREL_LOG_DIR")) / "Mirel Pond - Vandolin error report.txt").string();
    // The arguments arrive one per line: the subject, then the path of the report file in
    // MIREL_LOG_DIR, then the recipient.
    EXPECT_EQ(ReadText(TempPath("mail-arguments")),
        "--subject\nError report\n--attach\n" + report + "\nsupport@quillbrook.example\n");
    EXPECT_NE(ReadText(TempPath("mail-attachment")).find("\nRegisters: \nRAX: 0x"), std::string::npos);
    // The stored date must equal today's date as FormatReportDate writes it; that date is what
    // stops a second report on the same day.
    ASSERT_TRUE(WaitUntil([&] { return StoredReportDate() == FormatReportDate(std::time(nullptr)); }, 10000))
        << StoredReportDate();

    // A second crash that day ends with 1 and starts nothing. What a crash
    // starts, it starts before it ends, and then it becomes this process's
    // child: still running, or gone after showing its box.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::filesystem::remove(TempPath("ui.txt"));
    EXPECT_EQ(Crash("segv"), 1);
    const int restarted = FindChildRunning(kRenderer, getpid());
    // A renderer that did start is added to m_Started before the failing check, so it stays in the
    // fixture's list of started renderers.
    if (restarted > 0)
        m_Started.push_back(restarted);
    EXPECT_EQ(restarted, 0);
    EXPECT_FALSE(std::filesystem::exists(TempPath("ui.txt")));
}

TEST_F(CrashAndStatisticsEndToEndTest, CrashWhileTheLogIsLockedStillRestarts)
{
    std::ofstream(TempPath("ui-control.txt")) << "ErrorReport\t200\n";
    // segv-log-held crashes while the log is held; the box must still appear within 30 seconds,
    // and the time it took is recorded.
    EXPECT_EQ(Crash("segv-log-held"), 1);
    const auto crashed = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForReportBox(30000));
    RecordProperty("SecondsFromLockedCrashToReport",
        std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - crashed).count()));
    EXPECT_NE(ReadText(LogPath()).find("\nRegisters: \n"), std::string::npos);
}

TEST_F(CrashAndStatisticsEndToEndTest, ReportDialogOnTheScreen)
{
    // Without MIREL_UI_BACKEND, the real dialog is shown instead of a recorded line.
    unsetenv("MIREL_UI_BACKEND");
    EXPECT_EQ(Crash("segv"), 1);
    const auto crashed = std::chrono::steady_clock::now();
    unsigned long dialog = 0;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = FindReportDialog()) != 0; }, 30000));
    RecordProperty("SecondsFromCrashToReportWindow",
        std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - crashed).count()));
    // Centred on the screen (1280 x 720) once GTK has placed it, its picture
    // kept for people to look at.
    int x = 0, y = 0, width = 0, height = 0;
    const auto centred = [&] {
        // The centre must be within 2 pixels of (640, 360); for example, a centred dialog 400
        // pixels wide has x = 440.
        return m_Probe.GetGeometry(dialog, x, y, width, height) && std::abs(x + width / 2 - 640) <= 2 &&
               std::abs(y + height / 2 - 360) <= 2;
    };
    EXPECT_TRUE(WaitUntil(centred, 10000)) << x << "," << y << " " << width << "x" << height;
    const std::vector<unsigned char> rgb = m_Probe.ReadPicture(dialog, 0, 0, width, height);
    // Three bytes per pixel, RGB, row by row.
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3);
    const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/CrashAndStatisticsEndToEndTest";
    std::filesystem::create_directories(folder);
    Content::CImage image(width, height);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            // Pixel (i, j) starts at (j * width + i) * 3; for example, (1, 0) starts at byte 3.
            const std::size_t k = (static_cast<std::size_t>(j) * width + static_cast<std::size_t>(i)) * 3;
            image.Set(i, j, {rgb[k] / 255.0f, rgb[k + 1] / 255.0f, rgb[k + 2] / 255.0f, 1.0f});
        }
    std::ofstream(folder + "/ReportDialog.png", std::ios::binary) << Content::EncodePng(image, true);

    // The close box: no report, no date, and the dialog's renderer ends.
    Atom protocols = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
    // WM_DELETE_WINDOW sent in a WM_PROTOCOLS client message is what a close box sends; format 32
    // carries the atoms in data.l.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = dialog;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_pDisplay, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_pDisplay, dialog, False, NoEventMask, &event);
    XFlush(m_pDisplay);
    EXPECT_TRUE(WaitUntil([&] { return FindReportDialog() == 0; }, 10000));
    EXPECT_EQ(StoredReportDate(), "");
}

TEST_F(CrashAndStatisticsEndToEndTest, StatisticsStartAndEndReachTheServerInOrder)
{
    CStatsServer server(m_TempDir, {"--max-requests", "4", "--max-seconds", "120"});
    ASSERT_TRUE(server.IsRunning());
    setenv("MIREL_STATS_URL", server.Url().c_str(), 1);
    const int id = Start({});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));
    // Waiting for the start request before pressing the key keeps the two requests in order.
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }, 10000));
    PressKey(XK_space);
    EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    WString id16;
    ASSERT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Quillbrook", u"ClientGuid", id16, true), 0);
    // Each body follows the blank line that ends the HTTP headers.
    const std::string body0 = requests[0].substr(requests[0].find("\r\n\r\n") + 4);
    const std::string body1 = requests[1].substr(requests[1].find("\r\n\r\n") + 4);
    // rfind at position 0 checks that the body starts with this text; the client id must be the
    // ClientGuid stored in the registry.
    EXPECT_EQ(body0.rfind("v=1&tid=&ds=app&cid=" + WideToUtf8(id16) +
                  "&t=screenview&cd=Mirel_Pond_-_Vandolin%2FScreensaver&sr=640x480&ul=en&av=", 0),
        0u)
        << body0;
    EXPECT_NE(body0.find("&an=Mirel_Pond_-_Vandolin&cm1=0&cm3=0&cm4=2&sc=start"), std::string::npos) << body0;
    EXPECT_NE(body1.find("&t=event&ec=general&ea=end&"), std::string::npos) << body1;
    // The end request's body finishes with &sc=end, its last seven characters.
    EXPECT_EQ(body1.substr(body1.size() - 7), "&sc=end");
    for (const std::string& request : requests) {
        EXPECT_EQ(request.rfind("POST /collect HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_NE(request.find("\r\nAccept-Encoding:gzip, deflate\r\n"), std::string::npos);
        EXPECT_NE(request.find("\r\nContent-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
        EXPECT_NE(request.find("\r\nReferer: Application\r\n"), std::string::npos);
    }
    // A normal run with statistics prints nothing to the console.
    EXPECT_EQ(ReadText(ConsolePath()), "");
}

TEST_F(CrashAndStatisticsEndToEndTest, ServerThatNeverAnswersDoesNotHoldUpTheEnd)
{
    // With a server that never answers, the key press must still end the renderer with 0; the time
    // to exit is recorded and the abandoned request is logged.
    CStatsServer server(m_TempDir, {"--silent", "--max-requests", "4", "--max-seconds", "120"});
    ASSERT_TRUE(server.IsRunning());
    setenv("MIREL_STATS_URL", server.Url().c_str(), 1);
    const int id = Start({});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));
    const auto pressed = std::chrono::steady_clock::now();
    PressKey(XK_space);
    EXPECT_EQ(WaitForExit(id, kStartLimitMs), 0);
    RecordProperty("SecondsFromKeyToExitWithASilentServer",
        std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count()));
    EXPECT_NE(ReadText(LogPath()).find("Statistics: hit abandoned at exit"), std::string::npos);
}
