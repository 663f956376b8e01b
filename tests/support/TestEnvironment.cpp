/*
 * Provides the per-test temporary folder and the fresh-process runner. The environment is copied
 * while statics are initialized, before main changes it. InAFreshProcess gives that copy to a new
 * run of the same executable, filtered to the current case, then waits for it and turns its exit
 * into this case's verdict. CTempDirTest makes a unique folder for each test, points the user
 * folders at it and removes it afterwards.
 */
#include "TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
std::vector<std::string> CopyEnvironment()
{
    std::vector<std::string> variables;
    for (char** ppVariable = environ; *ppVariable; ++ppVariable)
        variables.emplace_back(*ppVariable);
    return variables;
}

// Taken before main() points the user folders at its own.
const std::vector<std::string> g_StartEnvironment = CopyEnvironment();

// Names the case the new process runs alone.
constexpr char kFreshProcessVariable[] = "MIREL_TEST_FRESH_PROCESS";
} // namespace

void RemoveTree(const std::string& path)
{
    std::error_code ignored;
    // Errors are swallowed, so a folder that is missing or half removed does not fail the test's
    // tear-down.
    std::filesystem::remove_all(path, ignored);
}

bool InAFreshProcess()
{
    const ::testing::TestInfo* pTest = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(pTest->test_suite_name()) + "." + pTest->name();
    const char* pFresh = std::getenv(kFreshProcessVariable);
    // The child run finds its own case name here and goes on with the case, instead of starting
    // yet another process.
    if (pFresh && name == pFresh)
        return true;
    // Run alone already, as CTest runs every case.
    if (::testing::GTEST_FLAG(filter) == name)
        return true;

    // The marker is added to the startup copy rather than to the current environment, so the child
    // sees what this process began with, plus the marker.
    std::vector<std::string> variables = g_StartEnvironment;
    variables.push_back(std::string(kFreshProcessVariable) + "=" + name);
    std::vector<char*> environment;
    // These pointers refer into variables, which must stay alive and unchanged until posix_spawn
    // has returned.
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    // Only what fails is printed, as in the case's own output.
    std::string program = "/proc/self/exe", filter = "--gtest_filter=" + name, brief = "--gtest_brief=1";
    char* arguments[] = {program.data(), filter.data(), brief.data(), nullptr};
    pid_t child = 0;
    int status = -1;
    // Flushes pending output so that this process's buffered text is printed before the child's.
    std::fflush(nullptr);
    EXPECT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environment.data()), 0);
    if (child > 0) {
        EXPECT_EQ(::waitpid(child, &status, 0), child);
    }
    // bPassed is false unless the child exited normally with code 0.
    const bool bPassed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::string end = WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                            : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                  : "not run";
    EXPECT_TRUE(bPassed) << name << " failed in a process of its own, its output above (" << end << ")";
    // The outer process returns false whatever the result, so the caller skips the case body and
    // the child's verdict alone counts.
    return false;
}

void CTempDirTest::SetUp()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/mirel-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern itself becomes the new folder's path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_TempDir = pattern + "/";
    PointUserFoldersAt(m_TempDir);
    ::unsetenv("MIREL_REGISTRY_READONLY");
}

void CTempDirTest::TearDown()
{
    RemoveTree(m_TempDir);
}
