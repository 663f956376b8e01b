// Files and folders: where the programs, their settings and their logs live.
// Paths are UTF-8 with "/"; folders end in "/".
#pragma once

#include <string>

// True for an existing file or folder.
bool FileExists(const std::string& path);
// True for a regular file or a link to one: never a folder, a pipe or a device.
bool IsRegularFile(const std::string& path);
// True for a regular file (or a link to one) that this user may run; never a folder.
bool IsExecutableFile(const std::string& path);
// Creates the folder and every missing parent, new ones private (0700); true when it
// exists afterwards and belongs to this user (see IsOwnFolder).
bool MakeFolders(const std::string& path);
// True for a folder of this user's own; one that belongs to someone else (made in a
// shared place before us) is reported in the log.
bool IsOwnFolder(const std::string& path);
// The file's first line without its end; empty when it cannot be read.
std::string ReadFirstLine(const std::string& path);
// Writes a new temporary file of a unique name beside the path (never opened through
// anything planted there), syncs it and renames it over the path, so the path holds
// the old or the new text whatever happens; false with errno on failure.
bool ReplaceFile(const std::string& path, const std::string& text);

// An exclusive claim on a file that every other process (and every other claim in
// this one) sees while it lasts; the file is made when missing and its text left
// alone. Two runs use it so that neither writes over a log the other still writes.
class CFileClaim
{
public:
    enum class EResult
    {
        Claimed,
        // Another claim holds the file.
        Held,
        // The file cannot be opened (no folder, a folder in its place).
        Failed,
    };

    CFileClaim() = default;
    ~CFileClaim() { Release(); }
    CFileClaim(const CFileClaim&) = delete;
    CFileClaim& operator=(const CFileClaim&) = delete;

    // Releases any earlier claim first.
    EResult Claim(const std::string& path);
    void Release();

private:
    int m_Fd = -1;
};

// Folder of the running binary (build/bin/ in the build tree); empty when it cannot
// be told, never the current folder.
std::string GetProgramFolder();
// The running binary itself; empty when it cannot be told.
std::string GetProgramPath();
// The install prefix, with "/": the folder above lib/mirel-pond/ when the
// running program sits there (wherever it was installed), else the prefix the
// build was configured with.
std::string GetInstallPrefix();
// Where programs are installed: $MIREL_PROGRAM_FILES_DIR, else the install prefix.
std::string GetProgramFilesFolder();
// Where the help page is installed: $MIREL_WINDOWS_DIR, else the install
// prefix's share/doc/mirel-pond/.
std::string GetWindowsFolder();
// $XDG_CONFIG_HOME, $XDG_STATE_HOME, $XDG_CACHE_HOME with their defaults below the
// home folder ($HOME, else the password database's); empty without one.
std::string GetConfigHome();
std::string GetStateHome();
std::string GetCacheHome();
// Where the log file goes: $MIREL_LOG_DIR, else $XDG_STATE_HOME/mirel-pond/; empty
// when there is no such folder.
std::string GetLogFolder();
// Where the settings store keeps its hive files: $MIREL_REGISTRY_DIR, else
// $XDG_CONFIG_HOME/quillbrook/registry/; empty when there is no such folder.
std::string GetRegistryFolder();
