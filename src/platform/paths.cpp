/*
 * Finds the program's own files and the user's folders, and writes files in them. Each folder
 * getter takes its environment variable when set and non-empty, else a place under the XDG or home
 * folder; it gives "" when no home is known, so no relative path results. MakeFolders and
 * IsOwnFolder create private folders and refuse ones owned by another user. ReplaceFile swaps a
 * file's content with one rename, and CFileClaim holds an exclusive flock for as long as it keeps
 * the file open.
 */
#include "paths.h"

#include "diag.h"
#include "wstr.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    // A set but empty value counts as unset; a used value gets a trailing slash, so "/tmp/x"
    // becomes "/tmp/x/".
    return (value && *value) ? WithSlash(value) : fallback;
}

// A folder below base, or nothing when there is no base: never a relative path.
std::string Below(const std::string& base, const char* folder)
{
    return base.empty() ? std::string() : base + folder;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return WithSlash(home);
    // Started without HOME (by a service, say): the password database still knows
    // it. Never a shared folder such as /tmp, where anyone could plant ours.
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* pEntry = nullptr;
    // A home entry that is not an absolute path is not used.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &pEntry) == 0 && pEntry && pEntry->pw_dir &&
        pEntry->pw_dir[0] == '/')
        return WithSlash(pEntry->pw_dir);
    return std::string();
}
} // namespace

bool FileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsExecutableFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool MakeFolders(const std::string& path)
{
    std::string partial;
    for (size_t pos = 0; pos != std::string::npos;) {
        // Searching from pos + 1 skips the slash at pos, so "/a/b" makes "/a" and then "/a/b", and
        // a leading slash never gives an empty mkdir.
        const size_t next = path.find('/', pos + 1);
        partial = path.substr(0, next);
        // Mode 0700 makes new folders private; folders that already exist are accepted here and
        // checked by IsOwnFolder.
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        pos = next;
    }
    return IsOwnFolder(path);
}

bool IsOwnFolder(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Compared with the effective user, whose rights apply to the program's file accesses.
    if (info.st_uid != ::geteuid()) {
        PlatformLog("Paths: " + path + " belongs to user " + FormatInt(info.st_uid) + ", not to this one; not used");
        return false;
    }
    return true;
}

std::string ReadFirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

bool ReplaceFile(const std::string& path, const std::string& text)
{
    // The folder keeps its trailing slash. A path without any slash gives "", open then fails, and
    // the folder fsync is left out.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    // mkostemp replaces the six X's, so the temporary file sits beside the target and the rename
    // stays within one file system.
    std::string temporary = path + ".tmp-XXXXXX";
    // mkostemp opens with O_CREAT | O_EXCL and mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // A write of 0 bytes is reported as ENOSPC.
            const int error = count < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temporary.c_str());
            errno = error;
            return false;
        }
        done += static_cast<size_t>(count);
    }
    // The fsync comes before the rename, so after a crash the file holds either the old content or
    // all of the new.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    // The rename itself must reach the disk too.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

CFileClaim::EResult CFileClaim::Claim(const std::string& path)
{
    // Claiming again first releases any lock held before.
    Release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return EResult::Failed;
    // A lock on the open file itself: the kernel lets go of it when the holder dies.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const bool bHeld = errno == EWOULDBLOCK;
        ::close(fd);
        return bHeld ? EResult::Held : EResult::Failed;
    }
    m_Fd = fd;
    return EResult::Claimed;
}

void CFileClaim::Release()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
    m_Fd = -1;
}

std::string GetProgramPath()
{
    char buffer[4096];
    // readlink adds no NUL, so the returned length marks the string's end; one byte of the buffer
    // stays free.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string GetProgramFolder()
{
    const std::string exe = GetProgramPath();
    return exe.empty() ? std::string() : exe.substr(0, exe.rfind('/') + 1);
}

std::string GetInstallPrefix()
{
    // Installed, the programs sit in <prefix>/lib/mirel-pond/: the prefix is
    // where the install put them, whatever the build was configured with.
    const std::string folder = GetProgramFolder();
    const std::string installFolder = "/lib/mirel-pond/";
    // "/usr/local/lib/mirel-pond/" yields "/usr/local/"; the + 1 keeps the prefix's slash.
    if (folder.size() >= installFolder.size() &&
        folder.compare(folder.size() - installFolder.size(), installFolder.size(), installFolder) == 0)
        return folder.substr(0, folder.size() - installFolder.size() + 1);
    // In the build tree, the configured one.
    return WithSlash(MIREL_INSTALL_PREFIX);
}

std::string GetProgramFilesFolder()
{
    return EnvOr("MIREL_PROGRAM_FILES_DIR", GetInstallPrefix());
}

std::string GetWindowsFolder()
{
    return EnvOr("MIREL_WINDOWS_DIR", GetInstallPrefix() + "share/doc/mirel-pond/");
}

std::string GetConfigHome()
{
    return EnvOr("XDG_CONFIG_HOME", Below(HomeFolder(), ".config/"));
}

std::string GetStateHome()
{
    return EnvOr("XDG_STATE_HOME", Below(HomeFolder(), ".local/state/"));
}

std::string GetCacheHome()
{
    return EnvOr("XDG_CACHE_HOME", Below(HomeFolder(), ".cache/"));
}

std::string GetLogFolder()
{
    // With HOME /home/u and no overrides, this gives "/home/u/.local/state/mirel-pond/"; with no
    // home at all, it gives "".
    return EnvOr("MIREL_LOG_DIR", Below(GetStateHome(), "mirel-pond/"));
}

std::string GetRegistryFolder()
{
    return EnvOr("MIREL_REGISTRY_DIR", Below(GetConfigHome(), "quillbrook/registry/"));
}
