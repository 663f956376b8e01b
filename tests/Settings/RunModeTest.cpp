// Where the front end looks for the renderer: the settings, the installer's
// entries, Program Files, the current folder and its own folder, in that order.
#include "Settings/RunMode.h"

#include "TestEnvironment.h"
#include "shared/WinUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
const WString kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const WString kProduct = u"Mirel Pond - Vandolin 3D Screensaver";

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

    void PutRenderer(const std::string& folder) { std::ofstream(TempPath(folder + "/mirel-pond")) << "#!/bin/sh\n"; }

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
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.m_pFound ? test.m_pFound : "nothing");
        for (const char* folder : {"app", "setup", "combined", "current", kProgramFilesFolder})
            std::filesystem::remove(TempPath(std::string(folder) + "/mirel-pond"));
        RemoveTree(std::getenv("MIREL_REGISTRY_DIR"));
        if (test.m_pAppPath)
            SetValue(kSettingsKey, u"AppPath", test.m_pAppPath[0] ? TempPath(test.m_pAppPath) : "");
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

TEST(ExtractFolderTest, KeepsTheLastSlash)
{
    EXPECT_EQ(ExtractFolder(u"/opt/mirel/mirel-pond"), u"/opt/mirel/");
    EXPECT_EQ(ExtractFolder(u"/mirel-pond"), u"/");
    EXPECT_EQ(ExtractFolder(u"mirel-pond"), u"");
}
