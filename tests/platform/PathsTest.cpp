#include "platform/paths.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class PathsTest : public CTempDirTest
{
};
} // namespace

// Started without HOME (by a service, say) the folders are still the user's own,
// never a shared one such as /tmp where anyone could have made them first.
TEST_F(PathsTest, WithoutHomeTheFoldersAreBelowThePasswordDatabasesHome)
{
    for (const char* variable :
        {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "MIREL_REGISTRY_DIR", "MIREL_LOG_DIR"})
        unsetenv(variable);
    const passwd* pEntry = getpwuid(getuid());
    ASSERT_NE(pEntry, nullptr);
    const std::string home = std::string(pEntry->pw_dir) + (pEntry->pw_dir[1] ? "/" : "");
    const std::pair<std::string, std::string> cases[] = {
        {GetConfigHome(), home + ".config/"},
        {GetStateHome(), home + ".local/state/"},
        {GetCacheHome(), home + ".cache/"},
        {GetLogFolder(), home + ".local/state/mirel-pond/"},
        {GetRegistryFolder(), home + ".config/quillbrook/registry/"},
    };
    for (const auto& [folder, expected] : cases)
        EXPECT_EQ(folder, expected);
}

// Without /proc the program's own folder cannot be told: the answer is none, not
// the current folder (which whoever starts the program chooses).
TEST_F(PathsTest, ProgramFolderIsNeverTheCurrentFolder)
{
    EXPECT_FALSE(GetProgramFolder().empty());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A private mount table in which /proc is an empty folder.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            _exit(77);
        _exit(GetProgramFolder().empty() && GetProgramPath().empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot hide /proc here (needs a mount namespace)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
