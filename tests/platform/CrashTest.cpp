// The crash record and the report's restart without crashing the test: the
// record of a made-up thread, the date gate, and real crashes in forked children
// (a fault while the display is gone ends as the lost display).
#include "platform/DisplayWatch.h"
#include "platform/crash.h"
#include "platform/winmsg.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using CrashTest = CTempDirTest;

// Reads the whole file; a missing or empty file gives an empty string, which the waits below take
// as "the report has not started yet".
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// getline drops the final newline without adding an empty last line, while an empty line inside
// the text stays, as the record's blank line after the stack does.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Path and arguments last passed to RecordStart, cleared before each case that reads it.
std::vector<std::string> g_Started;

// Given to RunCrashReport instead of a real process start: it keeps the path, then each argument
// up to the null entry, and reports success, so nothing is run.
bool RecordStart(const char* pPath, char* const* pArguments)
{
    g_Started.assign(1, pPath);
    for (char* const* p = pArguments; *p; ++p)
        g_Started.push_back(*p);
    return true;
}
} // namespace

TEST_F(CrashTest, RecordOfAShortStackReadsNothingBeyondIt)
{
    // A stack of 25 words right below a page that cannot be read.
    const long page = sysconf(_SC_PAGESIZE);
    // Two pages, the second made unreadable, so a dump that read past the 25 words would fault
    // instead of printing.
    char* pPages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pPages, MAP_FAILED);
    ASSERT_EQ(mprotect(pPages + page, page, PROT_NONE), 0);
    // The 25 words end exactly at the unreadable page: words 0 to 24 can be read, word 25 onward
    // cannot.
    auto* pStack = reinterpret_cast<std::uint64_t*>(pPages + page) - 25;
    // Values 0x1000 to 0x1018, one per word, so each printed word shows its own position.
    for (int i = 0; i < 25; ++i)
        pStack[i] = 0x1000 + i;

    CCrashRegisters registers;
    registers.m_Rax = 0xA;
    registers.m_Rbx = 0xB;
    registers.m_Rcx = 0xC;
    registers.m_Rdx = 0xD;
    registers.m_Rdi = 0xD1;
    registers.m_Rsi = 0x51;
    registers.m_Rbp = 0xB9;
    registers.m_Rip = 0x401234;
    registers.m_Rsp = reinterpret_cast<std::uint64_t>(pStack);
    registers.m_Cs = 0x33;
    registers.m_EFlags = 0x10246;
    const std::string path = TempPath("record.txt");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    WriteCrashRecord(fd, registers);
    close(fd);
    munmap(pPages, 2 * page);

    const std::vector<std::string> lines = Lines(ReadText(path));
    // Address line, "Stack:", 40 rows of stack, a blank line, "Registers: " and three register
    // lines make 47 lines.
    ASSERT_EQ(lines.size(), 2u + 40u + 1u + 1u + 3u);
    EXPECT_EQ(lines[0], "Exception Address: <0x401234>");
    EXPECT_EQ(lines[1], "Stack:");
    int words = 0;
    // The 40 rows hold 400 words in all: the first 25 as zero-padded 16-digit hex, the rest, past
    // the readable end, as sixteen question marks; every row ends in a space.
    for (int row = 0; row < 40; ++row) {
        std::istringstream in(lines[2 + row]);
        for (std::string word; in >> word; ++words) {
            if (words < 25) {
                char expected[32];
                std::snprintf(expected, sizeof(expected), "0x%016x", 0x1000 + words);
                EXPECT_EQ(word, expected) << "word " << words;
            } else {
                EXPECT_EQ(word, "0x????????????????") << "word " << words;
            }
        }
        EXPECT_EQ(lines[2 + row].back(), ' ');
    }
    EXPECT_EQ(words, 400);
    EXPECT_EQ(lines[42], "");
    EXPECT_EQ(lines[43], "Registers: ");
    EXPECT_EQ(lines[44], "RAX: 0xa\tRBX: 0xb\tRCX: 0xc\tRDX: 0xd");
    // Registers print in lowercase hex without padding, so RSP is checked against the same %llx
    // form of the pointer.
    EXPECT_EQ(lines[45], "RDI: 0xd1\tRSI: 0x51\tRBP: 0xb9\tRIP: 0x401234\tRSP: 0x" + [&] {
        char text[32];
        std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(registers.m_Rsp));
        return std::string(text);
    }());
    EXPECT_EQ(lines[46], "CS: 0x33\tEFLAGS: 0x10246");
}

TEST_F(CrashTest, ReportIsStartedUnlessOneWasSentToday)
{
    // The report start gets this program twice, as the path and as the first argument, then
    // /SHOWEXCEPTION.
    SetCrashRestartProgram("/opt/mirel/mirel-pond");
    RefreshCrashReportToday();
    const std::string today = FormatReportDate(std::time(nullptr));
    ASSERT_EQ(today.size(), 6u);
    const struct
    {
        std::string m_Last;
        bool m_bStarts;
    } cases[] = {{today, false}, {"010100", true}, {"", true}, {"xx", true}};
    for (const auto& c : cases) {
        g_Started.clear();
        SetLastErrorReportDate(c.m_Last);
        EXPECT_EQ(RunCrashReport(RecordStart), 1) << c.m_Last;
        if (c.m_bStarts)
            EXPECT_EQ(g_Started, (std::vector<std::string>{"/opt/mirel/mirel-pond", "/opt/mirel/mirel-pond", "/SHOWEXCEPTION"}))
                << c.m_Last;
        else
            EXPECT_TRUE(g_Started.empty()) << c.m_Last;
    }
    // These settings outlive the test, so they are cleared for the tests after it.
    SetLastErrorReportDate("");
    SetCrashRestartProgram("");
}

TEST_F(CrashTest, DatesAreDayMonthTwoDigitYear)
{
    std::tm local = {};
    local.tm_year = 2026 - 1900;
    // tm_mon counts from 0 and tm_year from 1900, so this is 7 March 2026, printed as 070326; noon
    // keeps mktime's hour adjustments inside the day.
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 12;
    EXPECT_EQ(FormatReportDate(std::mktime(&local)), "070326");
}

TEST_F(CrashTest, CrashesInAChildWriteTheRecordAndStartTheReport)
{
    // The "renderer" the report starts: writes its arguments beside the log.
    const std::string program = TempPath("restart.sh");
    // The script writes its arguments to "started", replacing what was there, so the file shows
    // exactly one start's arguments.
    std::ofstream(program) << "#!/bin/sh\necho \"$@\" > '" << TempPath("started") << "'\n";
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    // A run that wrote a second log file names it to the report start.
    const struct
    {
        const char* m_Kind;
        const char* m_Argument;
    } cases[] = {{"segv", ""}, {"abort", "/LOGFILE:2"}, {"terminate", ""}};
    for (const auto& c : cases) {
        const std::string log = TempPath(std::string("crash-") + c.m_Kind + ".log");
        // The log already holds a line, so the record must be appended after it rather than
        // replace it.
        std::ofstream(log) << "12:00:00: before the crash\n";
        unlink(TempPath("started").c_str());
        // The crash happens in a child, so the test process lives on to inspect the exit status
        // and the files.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            InstallCrashHandler(log, program, c.m_Argument);
            SetLastErrorReportDate("");
            if (std::strcmp(c.m_Kind, "segv") == 0)
                CrashForTest(ETestCrash::Segv);
            else if (std::strcmp(c.m_Kind, "abort") == 0)
                CrashForTest(ETestCrash::Abort);
            else
                std::terminate();
            _exit(99);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The handler ends the process with exit code 1 instead of letting the signal kill it, so
        // WIFEXITED must hold.
        ASSERT_TRUE(WIFEXITED(status)) << c.m_Kind << " status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.m_Kind;
        const std::string text = ReadText(log);
        EXPECT_EQ(text.rfind("12:00:00: before the crash\nException Address: <0x", 0), 0u) << c.m_Kind << "\n" << text;
        EXPECT_NE(text.find("\nRegisters: \nRAX: 0x"), std::string::npos) << c.m_Kind;
        // The report program may still be starting after the child has ended: poll up to 500 times
        // 10 ms, five seconds.
        for (int i = 0; i < 500 && ReadText(TempPath("started")).empty(); ++i)
            usleep(10000);
        const std::string expected = *c.m_Argument ? std::string("/SHOWEXCEPTION ") + c.m_Argument : "/SHOWEXCEPTION";
        EXPECT_EQ(ReadText(TempPath("started")), expected + "\n") << c.m_Kind;
    }
}

TEST_F(CrashTest, TwoThreadsCrashingAtOnceGiveOneRecordAndOneEnd)
{
    const std::string program = TempPath("restart.sh");
    std::ofstream(program) << "#!/bin/sh\necho started >> '" << TempPath("started") << "'\n";
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    const std::string log = TempPath("crash.log");
    std::ofstream(log) << "";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallCrashHandler(log, program);
        std::atomic<int> ready{0};
        // Each thread counts itself in and spins until both have, so the two faults come as close
        // together as the threads can make them.
        const auto crash = [&ready] {
            ++ready;
            while (ready < 2) {
            }
            CrashForTest(ETestCrash::Segv);
        };
        std::thread other(crash);
        crash();
        other.join();
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = ReadText(log);
    std::size_t records = 0;
    for (std::size_t at = text.find("Exception Address"); at != std::string::npos; at = text.find("Exception Address", at + 1))
        ++records;
    EXPECT_EQ(records, 1u) << text;
    for (int i = 0; i < 500 && ReadText(TempPath("started")).empty(); ++i)
        usleep(10000);
    // A second start would append a second line; the extra 200 ms gives it time to show before the
    // check.
    usleep(200000);
    EXPECT_EQ(ReadText(TempPath("started")), "started\n");
}

TEST_F(CrashTest, RestartThatCannotStartStillEndsWithOneAndKeepsTheRecord)
{
    const std::string log = TempPath("crash.log");
    std::ofstream(log) << "";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The restart program does not exist, yet the process must still exit with 1 and the
        // record stay in the log.
        InstallCrashHandler(log, TempPath("no-such-program"));
        CrashForTest(ETestCrash::Segv);
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadText(log).find("\nRegisters: \n"), std::string::npos);
}

TEST_F(CrashTest, FaultWhileTheDisplayIsGoneEndsAsTheLostDisplay)
{
    // A watched display connection: a socket whose other end is the "server".
    const std::string program = TempPath("restart.sh");
    std::ofstream(program) << "#!/bin/sh\necho started >> '" << TempPath("started") << "'\n";
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    for (const bool serverGone : {true, false}) {
        SCOPED_TRACE(serverGone);
        const std::string log = TempPath(serverGone ? "gone.log" : "alive.log");
        std::ofstream(log) << "";
        int sockets[2];
        // sockets[0] is the display connection watched in the child, sockets[1] the server's end.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
        // An unread reply waits on the socket, as one does when a server ends mid-conversation.
        ASSERT_EQ(write(sockets[1], "reply", 5), 5);
        // With the server gone its end is closed before the fork, so no process holds it;
        // otherwise only the child drops its copy and the parent keeps that end open.
        if (serverGone)
            close(sockets[1]);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!serverGone)
                close(sockets[1]);
            InstallCrashHandler(log, program);
            SetLastErrorReportDate("");
            WatchDisplayConnection(sockets[0], ":42");
            CrashForTest(ETestCrash::Segv);
            _exit(99);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(sockets[0]);
        if (!serverGone)
            close(sockets[1]);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        const std::string text = ReadText(log);
        if (serverGone) {
            EXPECT_EQ(WEXITSTATUS(status), kExitDisplayLost);
            // A fault while the server is gone writes only the lost-display line, no crash record,
            // and exits with kExitDisplayLost.
            EXPECT_EQ(text, "X connection to :42 lost (the server closed it): ending with code 7\n");
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_EQ(text.rfind("Exception Address: <0x", 0), 0u) << text;
        }
    }
    // Only the real crash started the report.
    for (int i = 0; i < 500 && ReadText(TempPath("started")).empty(); ++i)
        usleep(10000);
    // Both children shared one "started" file appended to by >>; after the extra wait, one line
    // means only the live-server crash started the report.
    usleep(200000);
    EXPECT_EQ(ReadText(TempPath("started")), "started\n");
}

namespace
{
// Depth starts at 0 and only grows, so it never meets -1 before the stack runs out.
volatile int g_NeverDepth = -1;

// Deep enough to run past any thread's stack; the volatile test keeps the
// compiler from seeing an endless recursion.
int Overflow(int depth)
{
    // Each call keeps a 4096-byte volatile array, so every level uses at least that much stack and
    // the overflow comes after a bounded depth.
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == g_NeverDepth)
        return 0;
    // Adding frame[0] after the call leaves work to do once it returns, so the call cannot become
    // a jump that reuses the frame.
    return Overflow(depth + 1) + frame[0];
}
} // namespace

// Only the installing thread had a signal stack: an overflow on any other thread
// died with no record.
TEST_F(CrashTest, StackOverflowOnAnotherThreadWritesTheRecord)
{
#if defined(__SANITIZE_ADDRESS__)
    // The record's stack dump reads the overflowed frames' words, which the
    // sanitizer keeps as red zones and reports before the record is written.
    GTEST_SKIP() << "not under AddressSanitizer";
#endif
    const std::string program = TempPath("restart.sh");
    std::ofstream(program) << "#!/bin/sh\necho \"$@\" > '" << TempPath("started") << "'\n";
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    const std::string log = TempPath("crash.log");
    std::ofstream(log) << "";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallCrashHandler(log, program);
        SetLastErrorReportDate("");
        // Overflow runs on a new thread holding its CThreadSignalStack for the whole recursion;
        // the record must still be written when that thread's stack runs out.
        std::thread([] {
            const CThreadSignalStack signalStack;
            Overflow(0);
        }).join();
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadText(log).find("Exception Address: <0x"), std::string::npos) << ReadText(log);
    for (int i = 0; i < 500 && ReadText(TempPath("started")).empty(); ++i)
        usleep(10000);
    EXPECT_EQ(ReadText(TempPath("started")), "/SHOWEXCEPTION\n");
}
