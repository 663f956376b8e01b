#include "paths.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return (value && *value) ? WithSlash(value) : fallback;
}

std::string HomeFolder()
{
    return EnvOr("HOME", "/tmp/");
}
} // namespace

bool FileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool MakeFolders(const std::string& path)
{
    std::string partial;
    for (size_t pos = 0; pos != std::string::npos;) {
        const size_t next = path.find('/', pos + 1);
        partial = path.substr(0, next);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        pos = next;
    }
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ReadFirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

std::string GetProgramPath()
{
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string GetProgramFolder()
{
    const std::string exe = GetProgramPath();
    return exe.empty() ? "./" : exe.substr(0, exe.rfind('/') + 1);
}

std::string GetProgramFilesFolder()
{
    return EnvOr("MIREL_PROGRAM_FILES_DIR", WithSlash(MIREL_INSTALL_PREFIX));
}

std::string GetConfigHome()
{
    return EnvOr("XDG_CONFIG_HOME", HomeFolder() + ".config/");
}

std::string GetStateHome()
{
    return EnvOr("XDG_STATE_HOME", HomeFolder() + ".local/state/");
}

std::string GetCacheHome()
{
    return EnvOr("XDG_CACHE_HOME", HomeFolder() + ".cache/");
}

std::string GetLogFolder()
{
    return EnvOr("MIREL_LOG_DIR", GetStateHome() + "mirel-pond/");
}

std::string GetRegistryFolder()
{
    return EnvOr("MIREL_REGISTRY_DIR", GetConfigHome() + "quillbrook/registry/");
}
