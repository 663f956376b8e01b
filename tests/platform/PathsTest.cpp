#include "platform/paths.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <pwd.h>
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
