/*
 * Routes the platform layer's report lines into a log file in the log folder, each line prefixed
 * with a local timestamp.
 */
#include "FrontEndLog.h"

#include "platform/diag.h"
#include "platform/paths.h"

#include <chrono>
#include <ctime>
#include <fstream>

void OpenFrontEndLog()
{
    const std::string folder = GetLogFolder();
    // With no folder, or one that cannot be created, the sink is left unchanged.
    if (folder.empty() || !MakeFolders(folder))
        return;
    const std::string path = folder + "Mirel Pond - Vandolin Settings.log";
    SetPlatformLogSink([path](const std::string& line) {
        const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        char stamp[32] = {};
        std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        // Opens, appends and closes the file on every line.
        std::ofstream(path, std::ios::app) << stamp << ": " << line << '\n';
    });
}
