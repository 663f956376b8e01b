#include "RunMode.h"

#include "shared/WinUtils.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/ui.h"

#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

const WString kProductName = u"Mirel Pond - Vandolin 3D Screensaver";

namespace
{
const WString kRendererFile = u"mirel-pond";
const WString kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

WString ReadValue(const WString& key, const WString& name, bool bUse64BitView)
{
    WString value;
    ReadRegistryString(HKEY_LOCAL_MACHINE, key, name, value, bUse64BitView);
    return value;
}

WString ReadAppPath()
{
    return ReadValue(kSettingsKey, u"AppPath", true);
}

WString ReadInstallLocation(const WString& entry)
{
    return ReadValue(kUninstallKey + entry, u"InstallLocation", false);
}

// Installer folders may end in "/"; the doubled one that results is harmless.
WString InFolder(const WString& folder)
{
    return folder + u"/" + kRendererFile;
}

bool IsFolder(const WString& path)
{
    std::error_code error;
    return std::filesystem::is_directory(WideToUtf8(path), error);
}
} // namespace

const WString kSettingsKey = u"Software\\Quillbrook\\" + kProductName;

WString ExtractFolder(const WString& path)
{
    const size_t slash = path.rfind(u'/');
    return slash == WString::npos ? WString() : path.substr(0, slash + 1);
}

std::vector<WString> GetRendererCandidates()
{
    std::vector<WString> candidates;
    const WString appPath = ReadAppPath();
    if (!appPath.empty()) {
        candidates.push_back(InFolder(appPath));
    } else {
        for (const WString& entry : {kProductName + u"_is1", kProductName + u" and Animated Wallpaper_is1"}) {
            const WString location = ReadInstallLocation(entry);
            if (!location.empty())
                candidates.push_back(InFolder(location));
        }
    }
    candidates.push_back(Utf8ToWide(GetProgramFilesFolder()) + InFolder(kProductName));
    // Both programs are built and installed side by side. Our own folder comes
    // before the current one, so a program of that name wherever the user stands
    // never runs in place of ours.
    if (!GetProgramFolder().empty())
        candidates.push_back(Utf8ToWide(GetProgramFolder()) + kRendererFile);
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error)
        candidates.push_back(InFolder(Utf8ToWide(current.string())));
    return candidates;
}

WString FindMainExecutable()
{
    // A folder or a plain file of that name is no renderer: starting it would fail.
    for (const WString& candidate : GetRendererCandidates()) {
        if (IsExecutableFile(WideToUtf8(candidate)))
            return candidate;
    }
    return WString();
}

void ShowError(const WString& text)
{
    if (MessageBoxW(nullptr, text.c_str(), u"Error!", MB_ICONERROR) == 0)
        std::cerr << WideToUtf8(text) << '\n';
}

int RunScreensaver()
{
    const WString renderer = FindMainExecutable();
    if (renderer.empty() || !FileExists(renderer)) {
        ShowError(u"Can't find the main file! Please reinstall screensaver.");
        return 0;
    }
    WString folder = ReadAppPath();
    if (folder.empty())
        folder = ReadInstallLocation(kProductName + u"_is1");
    // A folder the installer named but that is gone would make the start fail.
    if (folder.empty() || !IsFolder(folder))
        folder = ExtractFolder(renderer);

    // No switch: the renderer runs as the full-screen screensaver. If we are
    // killed outright it gets SIGTERM, its close request.
    if (RunProcessPassingSignals({WideToUtf8(renderer)}, WideToUtf8(folder), kSignalTerminate) < 0)
        ShowError(u"Can't start the screensaver! Please try to restart your computer.");
    return 0;
}
