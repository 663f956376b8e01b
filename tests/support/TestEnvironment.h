// What every test binary gets: a private folder for settings, logs and caches,
// so that no test reads or writes the real user's files.
#pragma once

#include "UserFolders.h"

#include <gtest/gtest.h>

#include <string>

// Removes a folder and everything below it.
void RemoveTree(const std::string& path);

// For a case that needs what a process sets up only once (OpenAL Soft reads its
// drivers and configuration at its first call), whichever cases ran before it:
// in a process that runs the case alone (CTest's, or the new one below), true,
// and the case goes on; in any other, false once this program has run the case
// alone in a new process, with the environment it started with, and that run's
// failure is this case's.
// if (!InAFreshProcess()) return;
bool InAFreshProcess();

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
