// Where the front end looks for the renderer: the settings, the installer's
// entries, Program Files, its own folder and the current folder, in that order.
#include "Settings/RunMode.h"

#include "TestEnvironment.h"
#include "shared/WinUtils.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <sys/stat.h>

namespace
{
// The product name is appended to this key with "_is1" or " and Animated Wallpaper_is1" to make
// the two installer entries that each case writes.
const WString kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const WString kProduct = u"Mirel Pond - Vandolin 3D Screensaver";

// Builds a folder in the temporary folder for each place a renderer may be found. The Program
// Files folder is redirected there through MIREL_PROGRAM_FILES_DIR, and the working folder moves
// to "current". TearDown restores the previous working folder before the temporary tree goes, so
// later tests do not resolve paths inside it.
class RunModeTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        m_Previous = std::filesystem::current_path();
        for (const char* folder : {"app", "setup", "combined", "current", "program files/" })
            std::filesystem::create_directories(TempPath(folder));
        std::filesystem::create_directories(TempPath("program files/Mirel Pond - Vandolin 3D Screensaver"));
        setenv("MIREL_PROGRAM_FILES_DIR", TempPath("program files").c_str(), 1);
        std::filesystem::current_path(TempPath("current"));
    }

    void TearDown() override
    {
        std::filesystem::current_path(m_Previous);
        unsetenv("MIREL_PROGRAM_FILES_DIR");
        CTempDirTest::TearDown();
    }

    // A shell-script stub named as the renderer. 0755 makes it runnable; the 0644 used below
    // leaves a file that exists but may not run.
    void PutRenderer(const std::string& folder, mode_t mode = 0755)
    {
        const std::string path = TempPath(folder + "/mirel-pond");
        std::ofstream(path) << "#!/bin/sh\n";
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }

    // Asserts that the write to the machine hive succeeded, so a case never runs on a value it
    // failed to store.
    static void SetValue(const WString& key, const WString& name, const std::string& value)
    {
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, key, name, Utf8ToWide(value), false), 0);
    }

    std::filesystem::path m_Previous;
};

constexpr const char* kProgramFilesFolder = "program files/Mirel Pond - Vandolin 3D Screensaver";
} // namespace

TEST_F(RunModeTest, CandidatesAreTriedInTheirOrder)
{
    // m_pAppPath nullptr means no AppPath is written, and "" means an empty one. m_pFound nullptr
    // means FindMainExecutable must return an empty string.
    struct CCase
    {
        const char* m_pAppPath;
        std::vector<std::string> m_Renderers;
        const char* m_pFound;
    };
    const CCase cases[] = {
        {"app", {"app", "setup", "combined", "current"}, "app"},
        // AppPath without the renderer skips the installer's entries...
        {"app", {"setup", "combined", kProgramFilesFolder, "current"}, kProgramFilesFolder},
        // ...but still tries the current folder.
        {"app", {"setup", "combined", "current"}, "current"},
        {"", {"setup", "combined", "current"}, "setup"},
        {"", {"combined", "current"}, "combined"},
        {nullptr, {kProgramFilesFolder, "current"}, kProgramFilesFolder},
        {nullptr, {}, nullptr},
    };
    // Each case starts clean: every stub is removed and the whole store deleted, so neither a
    // renderer nor an AppPath from the previous case can be found.
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.m_pFound ? test.m_pFound : "nothing");
        for (const char* folder : {"app", "setup", "combined", "current", kProgramFilesFolder})
            std::filesystem::remove(TempPath(std::string(folder) + "/mirel-pond"));
        RemoveTree(std::getenv("MIREL_REGISTRY_DIR"));
        if (test.m_pAppPath)
            SetValue(kSettingsKey, u"AppPath", test.m_pAppPath[0] ? TempPath(test.m_pAppPath) : "");
        // The setup entry ends in "/" and the combined one does not, so both forms of
        // InstallLocation are exercised.
        SetValue(kUninstallKey + kProduct + u"_is1", u"InstallLocation", TempPath("setup/"));
        SetValue(kUninstallKey + kProduct + u" and Animated Wallpaper_is1", u"InstallLocation", TempPath("combined"));
        for (const std::string& folder : test.m_Renderers)
            PutRenderer(folder);
        const std::string found = WideToUtf8(FindMainExecutable());
        if (!test.m_pFound) {
            EXPECT_EQ(found, "");
        } else {
            // The installer's folder keeps its own trailing "/".
            const std::string folder = TempPath(test.m_pFound);
            EXPECT_TRUE(found == folder + "/mirel-pond" || found == folder + "//mirel-pond") << found;
        }
    }
}

// A folder or a file that may not run, named as the renderer in the current
// folder, is passed over: starting it could only fail.
TEST_F(RunModeTest, OnlyARunnableRegularFileIsTheRenderer)
{
    // remove_all runs at the start of each case, so a folder left by the previous case cannot
    // shadow a file.
    const std::string current = std::filesystem::current_path().string() + "/mirel-pond";
    enum class EPut { Folder, PlainFile, Program };
    const std::tuple<const char*, EPut, bool> cases[] = {
        {"folder", EPut::Folder, false},
        {"plain file", EPut::PlainFile, false},
        {"program", EPut::Program, true},
    };
    for (const auto& [name, put, found] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(current);
        if (put == EPut::Folder)
            std::filesystem::create_directories(current);
        else
            PutRenderer("current", put == EPut::Program ? 0755 : 0644);
        // Traced: a folder gives no match, a 0644 file gives no match, and a 0755 file is returned
        // as this exact path.
        EXPECT_EQ(WideToUtf8(FindMainExecutable()) == current, found);
    }
}

// A program of the renderer's name wherever the user stands must not run in
// place of the one beside us.
TEST_F(RunModeTest, OwnFolderComesBeforeTheCurrentOne)
{
    // Checks the order of the candidate list itself rather than which file is found, and requires
    // both entries to be present.
    const std::vector<WString> candidates = GetRendererCandidates();
    const auto own = std::find(candidates.begin(), candidates.end(), Utf8ToWide(GetProgramFolder() + "mirel-pond"));
    const auto current = std::find(candidates.begin(), candidates.end(), Utf8ToWide(std::filesystem::current_path().string() + "/mirel-pond"));
    ASSERT_NE(own, candidates.end());
    ASSERT_NE(current, candidates.end());
    EXPECT_LT(own - candidates.begin(), current - candidates.begin());
}

TEST(ExtractFolderTest, KeepsTheLastSlash)
{
    // The cut is made after the last "/" and keeps it, so "/mirel-pond" gives "/", and a bare name
    // with no slash gives "".
    EXPECT_EQ(ExtractFolder(u"/opt/mirel/mirel-pond"), u"/opt/mirel/");
    EXPECT_EQ(ExtractFolder(u"/mirel-pond"), u"/");
    EXPECT_EQ(ExtractFolder(u"mirel-pond"), u"");
}
