#include "TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

void PointUserFoldersAt(const std::string& root)
{
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"MIREL_REGISTRY_DIR", "registry"},
        {"MIREL_LOG_DIR", "log"},
    };
    for (const auto& [variable, folder] : folders) {
        const std::string path = root + folder + "/";
        std::filesystem::create_directories(path);
        ::setenv(variable, path.c_str(), 1);
    }
}

void RemoveTree(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void CTempDirTest::SetUp()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/mirel-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_TempDir = pattern + "/";
    PointUserFoldersAt(m_TempDir);
    ::unsetenv("MIREL_REGISTRY_READONLY");
}

void CTempDirTest::TearDown()
{
    RemoveTree(m_TempDir);
}
