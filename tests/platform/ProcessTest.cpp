// Starting programs from an argument vector, waiting with a time-out, and the
// interceptable end of the process.
#include "platform/process.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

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
