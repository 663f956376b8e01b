// Starting programs from an argument vector, waiting with a time-out, and the
// interceptable end of the process.
#include "platform/process.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

class ProcessTest : public CTempDirTest
{
};

TEST_F(ProcessTest, ArgumentsReachTheProgramUnparsedAndTheExitCodeComesBack)
{
    const std::string out = TempPath("out.txt");
    // A shell would expand these; the argument vector passes them as they are.
    const int id = SpawnProcess({"/bin/sh", "-c", "printf '%s|%s' \"$1\" \"$2\" > \"$3\"; exit 7", "sh",
        "$(touch injected) *", "a;b", out});
    ASSERT_GT(id, 0);
    EXPECT_EQ(WaitForProcess(id, 10000), 7);
    std::ifstream in(out);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "$(touch injected) *|a;b");
}

TEST_F(ProcessTest, StartedProgramDiesOfABrokenPipeThoughWeIgnoreIt)
{
    // The window system ignores SIGPIPE in our process; a started program must
    // not inherit that.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const int id = SpawnProcess({"/bin/sh", "-c", "kill -PIPE $$; exit 0"});
    std::signal(SIGPIPE, previous);
    ASSERT_GT(id, 0);
    EXPECT_EQ(WaitForProcess(id, 10000), 128 + SIGPIPE);
}

TEST_F(ProcessTest, WaitTimesOutOnARunningProgramAndAMissingProgramFailsToStart)
{
    const int id = SpawnProcess({"sleep", "5"});
    ASSERT_GT(id, 0);
    EXPECT_EQ(WaitForProcess(id, 50), -1);
    EXPECT_TRUE(TerminateProcess(id, false));
    EXPECT_EQ(WaitForProcess(id, 5000), 128 + 15);
    EXPECT_FALSE(TerminateProcess(0, true));
    EXPECT_EQ(SpawnProcess({"/nonexistent/mirel-nothing"}), -1);
    EXPECT_EQ(SpawnProcess({}), -1);
}

TEST_F(ProcessTest, StartInAFolderRunsThereAndFailsForWhatCannotRun)
{
    const std::string out = TempPath("out.txt");
    const int id = SpawnProcessIn({"/bin/sh", "-c", "pwd > \"$0\"", out}, TempPath(""), 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(WaitForProcess(id, 10000), 0);
    std::ifstream in(out);
    std::string folder;
    std::getline(in, folder);
    EXPECT_EQ(folder + "/", TempPath(""));

    std::ofstream(TempPath("plain")) << "#!/bin/sh\n";
    EXPECT_EQ(SpawnProcessIn({TempPath("plain")}, TempPath(""), kSignalTerminate), -1);
    EXPECT_EQ(SpawnProcessIn({"/bin/sh", "-c", "exit 0"}, TempPath("missing"), 0), -1);
    // No search through PATH.
    EXPECT_EQ(SpawnProcessIn({"sh", "-c", "exit 0"}, "", 0), -1);
}

TEST(ProcessExitTest, ExitGoesThroughTheHandler)
{
    struct CExited
    {
        int m_Code;
    };
    SetExitHandler([](int code) { throw CExited{code}; });
    try {
        Exit(3);
        FAIL() << "Exit returned";
    } catch (const CExited& exited) {
        EXPECT_EQ(exited.m_Code, 3);
    }
    SetExitHandler({});
}

TEST_F(ProcessTest, SessionManagerIsKnownByTheParentsName)
{
    // The test runner is no session manager; a shell going by one's name is.
    EXPECT_FALSE(IsStartedBySessionManager());
    const std::string sessionManager = TempPath("xfce4-session");
    const std::string otherParent = TempPath("bash-like");
    ASSERT_EQ(symlink("/bin/sh", sessionManager.c_str()), 0);
    ASSERT_EQ(symlink("/bin/sh", otherParent.c_str()), 0);
    const std::string command = std::string("'") + MIREL_SESSION_PROBE + "'; exit $?";
    EXPECT_EQ(WaitForProcess(SpawnProcess({sessionManager, "-c", command}), 10000), 0);
    EXPECT_EQ(WaitForProcess(SpawnProcess({otherParent, "-c", command}), 10000), 1);
}

TEST(ProcessClockTest, SecondsSinceStartCountFromThisProcessesStart)
{
    const double first = GetSecondsSinceProcessStart();
    // This binary started moments ago, within its tests' time limit.
    ASSERT_GE(first, 0.0);
    EXPECT_LT(first, 600.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double second = GetSecondsSinceProcessStart();
    EXPECT_GE(second - first, 0.29);
    EXPECT_LT(second - first, 5.0);
}

TEST_F(ProcessTest, SecondsSinceStartCountFromTheProgramsExecNotTheForkBeforeIt)
{
    // A shell that waits, then becomes the program, as scripts/run execs the
    // renderer after its build.
    const std::string output = TempPath("seconds.txt");
    const std::string command =
        std::string("sleep 3; exec '") + MIREL_SESSION_PROBE + "' --seconds-since-start > '" + output + "'";
    ASSERT_EQ(WaitForProcess(SpawnProcess({"/bin/sh", "-c", command}), 30000), 0);
    double seconds = -1.0;
    std::ifstream(output) >> seconds;
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 2.0);
}
