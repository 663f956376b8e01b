#include "platform/paths.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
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

// A folder still counts as existing for the callers that look for one; only a
// regular file that may run is a program.
TEST_F(PathsTest, OnlyARunnableRegularFileIsExecutable)
{
    std::filesystem::create_directories(TempPath("folder"));
    std::ofstream(TempPath("plain")) << "#!/bin/sh\n";
    std::ofstream(TempPath("runnable")) << "#!/bin/sh\n";
    ASSERT_EQ(chmod(TempPath("runnable").c_str(), 0755), 0);
    std::filesystem::create_symlink(TempPath("runnable"), TempPath("link"));
    struct CCase
    {
        const char* m_pName;
        bool m_bExists;
        bool m_bExecutable;
    };
    const CCase cases[] = {
        {"folder", true, false},
        {"plain", true, false},
        {"runnable", true, true},
        {"link", true, true},
        {"missing", false, false},
    };
    for (const CCase& test : cases) {
        EXPECT_EQ(FileExists(TempPath(test.m_pName)), test.m_bExists) << test.m_pName;
        EXPECT_EQ(IsExecutableFile(TempPath(test.m_pName)), test.m_bExecutable) << test.m_pName;
    }
}
