// What every test binary gets: a private folder for settings, logs and caches,
// so that no test reads or writes the real user's files.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Points HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_CACHE_HOME, MIREL_REGISTRY_DIR
// and MIREL_LOG_DIR at folders below root (created as needed).
void PointUserFoldersAt(const std::string& root);
// Removes a folder and everything below it.
void RemoveTree(const std::string& path);

// A fresh, empty folder per test with every user folder below it; removed after.
class CTempDirTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A path below the test's folder.
    std::string TempPath(const std::string& name) const { return m_TempDir + name; }

    // Ends in "/".
    std::string m_TempDir;
};
