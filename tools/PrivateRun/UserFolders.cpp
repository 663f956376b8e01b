/*
 * Creates a folder below root for each of six user-folder environment variables and points that
 * variable at it, replacing any earlier value.
 */
#include "UserFolders.h"

#include <cstdlib>
#include <filesystem>

void PointUserFoldersAt(const std::string& root)
{
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"MIREL_REGISTRY_DIR", "registry"},
        {"MIREL_LOG_DIR", "log"},
    };
    for (const auto& [variable, folder] : folders) {
        // This is plain concatenation, so root must end with a slash: "/tmp/r/" gives
        // "/tmp/r/home/".
        const std::string path = root + folder + "/";
        std::filesystem::create_directories(path);
        ::setenv(variable, path.c_str(), 1);
    }
}
