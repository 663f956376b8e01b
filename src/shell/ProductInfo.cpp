#include "ProductInfo.h"

#include "ShellLog.h"

#include "shared/CommandLineHelp.h"
#include "shared/Translator.h"
#include "shared/UiLanguage.h"
#include "shared/WinUtils.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sysinfo.h"

#include <chrono>
#include <thread>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace
{
const WString kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const WString kResourceFile = u"StartupResources.dat";

std::once_flag s_TranslatorReady;

// A folder from the settings or the installer, followed by the file name.
WString InFolder(const WString& folder, const WString& name)
{
    return folder + u"/" + name;
}
} // namespace

CProductInfo::CProductInfo()
    : m_ProductName("Mirel Pond - Vandolin")
    , m_ScreensaverCaption(m_ProductName + " 3D Screensaver")
    , m_WallpaperCaption(m_ProductName + " 3D Animated Wallpaper")
    , m_Restart([](const std::vector<std::string>& arguments) { return SpawnProcess(arguments) > 0; })
{
}

WString CProductInfo::GetSettingsKey() const
{
    return u"Software\\Quillbrook\\" + Utf8ToWide(m_ScreensaverCaption);
}

std::string CProductInfo::GetBuildHash()
{
    // A missing resource is looked for again next time; nothing is logged here.
    if (m_BuildHash.empty())
        m_BuildHash = GetBuildHashResource();
    return m_BuildHash;
}

WString CProductInfo::GetLanguage() const
{
    WString value;
    const bool bStored = ReadRegistryString(HKEY_LOCAL_MACHINE, GetSettingsKey(), u"Language", value, true) >= 0;
    return ChooseUiLanguage(bStored, value, GetDesktopLanguage());
}

WString CProductInfo::Translate(const WString& text) const
{
    // The tray menu is built on its own thread; only the first call may build the table.
    std::call_once(s_TranslatorReady, [this] {
        CTranslator& translator = CTranslator::CreateInstance("Languages.xml", IDR_LANGUAGES);
        translator.SelectLanguage(GetLanguage());
        translator.SelectTextBlock(u"Screensaver");
    });
    return TranslateText(text);
}

std::string CProductInfo::FindResourcesPath() const
{
    std::vector<WString> candidates;
    // Without the program's own folder, never the current one instead.
    if (!GetProgramFolder().empty())
        candidates.push_back(Utf8ToWide(GetProgramFolder()) + kResourceFile);

    WString appPath;
    ReadRegistryString(HKEY_LOCAL_MACHINE, GetSettingsKey(), u"AppPath", appPath, true);
    if (!appPath.empty()) {
        candidates.push_back(InFolder(appPath, kResourceFile));
    } else {
        const WString caption = Utf8ToWide(m_ScreensaverCaption);
        for (const WString& entry : {caption + u"_is1", caption + u" and Animated Wallpaper_is1"}) {
            WString location;
            ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey + entry, u"InstallLocation", location, false);
            if (!location.empty())
                candidates.push_back(InFolder(location, kResourceFile));
        }
    }

    candidates.push_back(InFolder(Utf8ToWide(GetProgramFilesFolder() + m_ScreensaverCaption), kResourceFile));

    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error)
        candidates.push_back(InFolder(Utf8ToWide(current.string()), kResourceFile));

    for (const WString& candidate : candidates) {
        if (FileExists(candidate))
            return WideToUtf8(candidate.substr(0, candidate.rfind(u'/')));
    }
    ShellLog("Can't find SSS file");
    // A new start with "/SHOWNORES" tells the user; this one ends here.
    const std::string program = GetProgramPath();
    if (!program.empty() && m_Restart && m_Restart({program, "/SHOWNORES"}))
        Exit(1);
    return std::string();
}

std::string CProductInfo::GetLogFilePath(int number) const
{
    if (number <= 1)
        return GetLogFolder() + m_ProductName + ".log";
    return GetLogFolder() + m_ProductName + " (" + std::to_string(number) + ").log";
}

int CProductInfo::ClaimLogFile(int waitMs)
{
    const std::string folder = GetLogFolder();
    if (folder.empty() || !MakeFolders(folder))
        return 1;
    constexpr int kPollMs = 50;
    for (int waited = 0;; waited += kPollMs) {
        const CFileClaim::EResult result = m_LogClaim.Claim(GetLogFilePath(1));
        if (result != CFileClaim::EResult::Held)
            return 1;
        if (waited >= waitMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    for (int number = 2; number <= kLogFileCount; ++number) {
        if (m_LogClaim.Claim(GetLogFilePath(number)) != CFileClaim::EResult::Held)
            return number;
    }
    // Every one is written by a running program: this run keeps no log file
    // rather than wipe one of theirs.
    return 0;
}
