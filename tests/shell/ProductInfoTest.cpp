#include "shell/ProductInfo.h"

#include "TestEnvironment.h"
#include "shared/WinUtils.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace
{
const WString kSettingsKey = u"Software\\Quillbrook\\Mirel Pond - Vandolin 3D Screensaver";
const WString kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class ProductInfoTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        // No data folder in sight must not start this test binary again.
        setenv("MIREL_PROGRAM_FILES_DIR", TempPath("program files").c_str(), 1);
        m_Info.SetRestartHandler([this](const std::vector<std::string>& arguments) {
            m_Restarts.push_back(arguments);
            return m_bRestartWorks;
        });
    }

    void TearDown() override
    {
        unsetenv("MIREL_PROGRAM_FILES_DIR");
        SetExitHandler({});
        CTempDirTest::TearDown();
    }

    void SetValue(const WString& key, const WString& name, const WString& value)
    {
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, key, name, value, true), S_OK);
    }

    // A folder below the test's folder holding "StartupResources.dat".
    std::string DataFolder(const std::string& name)
    {
        std::filesystem::create_directories(TempPath(name));
        std::ofstream(TempPath(name + "/StartupResources.dat")) << "zip";
        return TempPath(name);
    }

    CProductInfo m_Info;
    std::vector<std::vector<std::string>> m_Restarts;
    bool m_bRestartWorks = false;
};
} // namespace

TEST_F(ProductInfoTest, ProductTextsAndPlaces)
{
    EXPECT_EQ(m_Info.GetProductName(), "Mirel Pond - Vandolin");
    EXPECT_EQ(m_Info.GetScreensaverCaption(), "Mirel Pond - Vandolin 3D Screensaver");
    EXPECT_EQ(m_Info.GetWallpaperCaption(), "Mirel Pond - Vandolin 3D Animated Wallpaper");
    EXPECT_EQ(m_Info.GetSettingsKey(), kSettingsKey);
    EXPECT_EQ(m_Info.GetLogFilePath(), GetLogFolder() + "Mirel Pond - Vandolin.log");
    // CMake writes the commit of the source tree into the test as into the renderer.
    const std::string hash = m_Info.GetBuildHash();
    EXPECT_EQ(hash.rfind("mirelpondvandolin_", 0), 0u) << hash;
    EXPECT_GT(hash.size(), std::string("mirelpondvandolin_").size());
}

TEST_F(ProductInfoTest, RunsAtTheSameTimeClaimLogFilesOfTheirOwn)
{
    const auto read = [](const std::string& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    // The first run keeps the usual name; the next ones, while it runs, take numbered ones.
    auto pFirst = std::make_unique<CProductInfo>();
    ASSERT_EQ(pFirst->ClaimLogFile(0), 1);
    std::ofstream(m_Info.GetLogFilePath()) << "running\n";
    EXPECT_EQ(m_Info.GetLogFilePath(2), GetLogFolder() + "Mirel Pond - Vandolin (2).log");
    {
        CProductInfo others[CProductInfo::kLogFileCount];
        for (int number = 2; number <= CProductInfo::kLogFileCount; ++number)
            EXPECT_EQ(others[number - 1].ClaimLogFile(0), number);
        // With every one taken, a run keeps no file rather than wipe one.
        EXPECT_EQ(others[0].ClaimLogFile(0), 0);
    }
    // A claim leaves the text alone, and an ended run's file is free again.
    EXPECT_EQ(read(m_Info.GetLogFilePath()), "running\n");
    EXPECT_EQ(m_Info.ClaimLogFile(0), 2);

    // A wallpaper that took over waits for the ending one to let go of the first file.
    std::thread ending([&pFirst] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pFirst.reset();
    });
    CProductInfo taker;
    EXPECT_EQ(taker.ClaimLogFile(10000), 1);
    ending.join();
}

TEST_F(ProductInfoTest, LanguageComesFromTheExactStoredValueElseFromTheDesktop)
{
    EXPECT_EQ(m_Info.GetLanguage(), u"en"); // nothing stored, an English desktop
    setenv("LANG", "ru_RU.UTF-8", 1);
    EXPECT_EQ(m_Info.GetLanguage(), u"ru");
    setenv("LANG", "it_IT.UTF-8", 1);
    EXPECT_EQ(m_Info.GetLanguage(), u"en");
    // A stored value wins over the desktop's, whatever it holds.
    setenv("LANG", "de_DE.UTF-8", 1);
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"3: de", u"de"}, {u"3: fr", u"fr"}, {u"3: ru", u"ru"}, {u"3: en", u"en"},
        {u"3: DE", u"en"}, {u"de", u"en"}, {u"3: de ", u"en"}, {u"3: it", u"en"}, {u"", u"en"}};
    for (const auto& [stored, language] : cases) {
        SetValue(kSettingsKey, u"Language", stored);
        EXPECT_EQ(m_Info.GetLanguage(), language) << Utf16ToUtf8(stored);
    }
    setenv("LANG", "C.UTF-8", 1);
}

TEST_F(ProductInfoTest, TranslatesIntoTheLanguageOfTheFirstCall)
{
    SetValue(kSettingsKey, u"Language", u"3: de");
    EXPECT_EQ(m_Info.Translate(u"Exit"), u"Beenden");
    EXPECT_EQ(m_Info.Translate(u"- Help"), u"- Hilfe");
    EXPECT_EQ(m_Info.Translate(u"Some text we never show"), u"Some text we never show");
    // Texts of the settings program are not the renderer's block.
    EXPECT_EQ(m_Info.Translate(u"Play my music"), u"Play my music");
    // The language is fixed for the run.
    SetValue(kSettingsKey, u"Language", u"3: fr");
    EXPECT_EQ(m_Info.Translate(u"Exit"), u"Beenden");
}

TEST_F(ProductInfoTest, ResourcesFoundThroughAppPathBeforeTheInstaller)
{
    const std::string installed = DataFolder("installed");
    const std::string fromInstaller = DataFolder("from installer");
    std::filesystem::current_path(TempPath("")); // holds no data file

    SetValue(kUninstallKey + u"Mirel Pond - Vandolin 3D Screensaver_is1", u"InstallLocation", Utf8ToWide(fromInstaller));
    EXPECT_EQ(m_Info.FindResourcesPath(), fromInstaller);

    // The second installer entry counts when the first has no folder.
    SetValue(kUninstallKey + u"Mirel Pond - Vandolin 3D Screensaver_is1", u"InstallLocation", u"");
    SetValue(kUninstallKey + u"Mirel Pond - Vandolin 3D Screensaver and Animated Wallpaper_is1", u"InstallLocation",
        Utf8ToWide(fromInstaller));
    EXPECT_EQ(m_Info.FindResourcesPath(), fromInstaller);

    SetValue(kSettingsKey, u"AppPath", Utf8ToWide(installed));
    EXPECT_EQ(m_Info.FindResourcesPath(), installed);

    // AppPath without the file: the installer entries are not asked, the current folder is.
    SetValue(kSettingsKey, u"AppPath", Utf8ToWide(TempPath("empty")));
    EXPECT_EQ(m_Info.FindResourcesPath(), "");
    const std::string current = DataFolder("current");
    std::filesystem::current_path(current);
    EXPECT_EQ(m_Info.FindResourcesPath(), current);
}

TEST_F(ProductInfoTest, NoDataFolderStartsTheRendererAgainToTellTheUser)
{
    std::filesystem::current_path(TempPath(""));
    // The program-files folder holds the data under the screensaver's caption.
    const std::string programFiles = DataFolder("program files/Mirel Pond - Vandolin 3D Screensaver");
    EXPECT_EQ(m_Info.FindResourcesPath(), programFiles);
    EXPECT_TRUE(m_Restarts.empty());

    std::filesystem::remove_all(programFiles);
    EXPECT_EQ(m_Info.FindResourcesPath(), "");
    ASSERT_EQ(m_Restarts.size(), 1u);
    EXPECT_EQ(m_Restarts[0], (std::vector<std::string>{GetProgramPath(), "/SHOWNORES"}));

    struct CExited
    {
        int m_Code;
    };
    SetExitHandler([](int code) { throw CExited{code}; });
    m_bRestartWorks = true;
    try {
        m_Info.FindResourcesPath();
        ADD_FAILURE() << "the process did not end";
    } catch (const CExited& exited) {
        EXPECT_EQ(exited.m_Code, 1);
    }
}
