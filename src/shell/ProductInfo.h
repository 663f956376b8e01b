// The renderer's product texts and the small services around them: the build
// hash, the user's language, translated texts, and where the data files and the
// log are. The application object holds one and answers its callers from it.
#pragma once

#include "platform/paths.h"
#include "platform/wstr.h"

#include <functional>
#include <string>
#include <vector>

class CProductInfo
{
public:
    CProductInfo();

    // "Mirel Pond - Vandolin": the log file's name and the error report's.
    const std::string& GetProductName() const { return m_ProductName; }
    // Names the screensaver window and the settings key.
    const std::string& GetScreensaverCaption() const { return m_ScreensaverCaption; }
    // The wallpaper window's title, the tray tip and the balloon title.
    const std::string& GetWallpaperCaption() const { return m_WallpaperCaption; }
    // The settings key below HKEY_LOCAL_MACHINE.
    WString GetSettingsKey() const;

    // The "BUILDHASH" resource ("mirelpondvandolin_<commit>"); empty without one.
    std::string GetBuildHash();
    // "de", "fr" or "ru" for the stored "Language" value "3: de" and so on, "en" for
    // anything else stored; with no value, the desktop's language. Read on every call.
    WString GetLanguage() const;
    // The text in the user's language, or the text itself when the table lacks it.
    // The first call loads the table and fixes the language for the whole run.
    WString Translate(const WString& text) const;
    // The folder (no trailing "/") that holds "StartupResources.dat", searched in
    // the program folder, the installed folder from the settings ("AppPath", else
    // the installer's entries), the program-files folder and the current folder.
    // When none holds it: the line "Can't find SSS file", then the renderer starts
    // again with "/SHOWNORES" (which tells the user) and this process ends with
    // code 1; empty only when that start fails.
    std::string FindResourcesPath() const;
    // How the renderer is started again; tests replace it.
    using RestartHandler = std::function<bool(const std::vector<std::string>& arguments)>;
    void SetRestartHandler(RestartHandler handler) { m_Restart = std::move(handler); }
    // How many log files runs at the same time may have.
    static constexpr int kLogFileCount = 4;
    // A log file: the log folder, the product name, ".log"; from 2 on, a run
    // that starts while others write the first ones has "<name> (2).log" and so on.
    std::string GetLogFilePath(int number = 1) const;
    // Claims this run's log file for as long as this object lives, so no other
    // run starts its log over this one's, and answers its number: the first one
    // free, waiting up to waitMs for number 1 (a run that is ending lets go of it).
    // 1 when the log folder cannot be told or the files cannot be claimed; 0
    // when every one is held (the run then keeps no log file).
    int ClaimLogFile(int waitMs);

private:
    std::string m_ProductName;
    std::string m_ScreensaverCaption;
    std::string m_WallpaperCaption;
    std::string m_BuildHash;
    RestartHandler m_Restart;
    CFileClaim m_LogClaim;
};

// The number under which the translation table is compiled into the renderer.
constexpr unsigned int IDR_LANGUAGES = 104;
