#include "TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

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
