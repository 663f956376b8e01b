/*
 * Provides the registry's key and value calls over two text hive files in the registry folder, one
 * for each root key. A read loads and parses the whole file. Every write goes through ChangeHive,
 * which takes the hive's lock file, reloads the file, applies the change, writes out the whole
 * hive and replaces the file, so writers in separate processes keep each other's changes. Opened
 * keys are heap RegKeyHandle objects registered in g_Handles, each with a snapshot that is
 * refreshed only by writes through that handle. Root handles keep no snapshot and read the file on
 * each call. Values written under the user's Run key are also mirrored into autostart entries.
 */
#include "registry.h"

#include "RegistryHive.h"
#include "autostart.h"
#include "diag.h"
#include "paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

// The object behind every HKEY other than the two root keys. A pointer to it is the handle, and it
// is usable while it is registered in g_Handles.
struct RegKeyHandle
{
    // kMachine or kUser.
    int m_Hive = 0;
    // Key names from the hive root down to this key, with no root name.
    std::vector<WString> m_Path;
    // What the key held when it was opened, or after the last write through it.
    std::vector<CRegValueData> m_Values;
    // Subkey names in the hive's order, which gives RegEnumKeyW its indexes.
    std::vector<WString> m_SubKeys;
};

namespace
{
constexpr int kMachine = 0;
constexpr int kUser = 1;
// Any of these bits in samDesired counts as a request to write and is refused on a read-only hive;
// read-only access passes.
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x0020 /*KEY_CREATE_LINK*/ | 0x10000 /*DELETE*/ |
                                0x40000 /*WRITE_DAC*/ | 0x80000 /*WRITE_OWNER*/;
const char16_t kRunKeyPath[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Guards only the membership of g_Handles; the snapshots inside the handles are not under it.
std::mutex g_HandlesMutex;
// Lets every call tell a live handle from a closed or made-up pointer before dereferencing it.
std::unordered_set<RegKeyHandle*> g_Handles;

const char* HiveFileName(int hive)
{
    return hive == kMachine ? "machine.reg" : "user.reg";
}

const char* HiveTitle(int hive)
{
    return hive == kMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string HivePath(int hive)
{
    return GetRegistryFolder() + HiveFileName(hive);
}

// MIREL_REGISTRY_READONLY is searched, ignoring case, for the short or full root name anywhere in
// its text. For example, "hkcu" marks only the user hive, and "HKCU,HKLM" marks both.
bool IsHiveReadOnly(int hive)
{
    const char* value = std::getenv("MIREL_REGISTRY_READONLY");
    if (!value)
        return false;
    std::string upper(value);
    // Only ASCII letters are uppercased, which is enough for the names being searched.
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return upper.find(hive == kMachine ? "HKLM" : "HKCU") != std::string::npos ||
           upper.find(HiveTitle(hive)) != std::string::npos;
}

// A null name reads as the empty name.
std::u16string_view NameOf(LPCWSTR name)
{
    return name ? std::u16string_view(name) : std::u16string_view();
}

// Largest hive file read: past it the file counts as corrupt.
constexpr off_t kMaxHiveBytes = 16 * 1024 * 1024;

// When nonzero, every read in ReadHiveFile fails with this errno without touching the file;
// SetHiveReadFault sets it.
int g_ReadFault = 0;

// The writers' lock of one hive: a lock file beside it that is never replaced.
class CHiveLock
{
public:
    // Blocks until the exclusive lock is held. On any failure m_Fd stays -1 with errno saying why,
    // which ChangeHive logs.
    explicit CHiveLock(int hive)
    {
        const std::string folder = GetRegistryFolder();
        if (folder.empty()) {
            PlatformLog("Registry: there is no home folder for the settings; they are not saved");
            errno = ENOENT;
            return;
        }
        if (!MakeFolders(folder)) {
            errno = EACCES;
            return;
        }
        // O_NOFOLLOW refuses a link at the lock path, and O_NONBLOCK keeps a named pipe there from
        // stalling the open. The fstat check below refuses anything but a regular file.
        m_Fd = ::open((folder + HiveFileName(hive) + ".lock").c_str(),
            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (m_Fd < 0)
            return;
        struct stat info;
        if (::fstat(m_Fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            Release();
            errno = EINVAL;
            return;
        }
        // Waits while another process holds the lock; an interruption by a signal retries, and any
        // other failure gives up.
        while (::flock(m_Fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                Release();
                return;
            }
        }
    }
    ~CHiveLock() { Release(); }
    CHiveLock(const CHiveLock&) = delete;
    CHiveLock& operator=(const CHiveLock&) = delete;

    bool IsHeld() const { return m_Fd >= 0; }

private:
    void Release()
    {
        if (m_Fd >= 0) {
            // close may change errno, so the errno of the step that failed is kept for the caller.
            const int error = errno;
            ::close(m_Fd); // releases the lock
            errno = error;
            m_Fd = -1;
        }
    }

    int m_Fd = -1;
};

enum class EFileRead
{
    Read,
    Missing,
    // Exists but cannot be read: it must not be replaced either.
    Unreadable,
    TooLarge,
};

// Reads a hive file: a regular file only, never through a link, never past the cap.
EFileRead ReadHiveFile(const std::string& path, std::string& text, ino_t* pInode, std::string& reason)
{
    text.clear();
    // Without O_NONBLOCK, opening a named pipe would wait for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return EFileRead::Missing;
        // O_NOFOLLOW makes a link at the path fail with ELOOP, which is reported by name.
        reason = errno == ELOOP ? "it is a link" : std::strerror(errno);
        return EFileRead::Unreadable;
    }
    // Every failure after the open goes through this helper, which closes the descriptor and sets
    // the reason.
    const auto fail = [&](EFileRead result, std::string why) {
        ::close(fd);
        reason = std::move(why);
        return result;
    };
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return fail(EFileRead::Unreadable, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return fail(EFileRead::Unreadable, "it is not a regular file");
    if (info.st_size > kMaxHiveBytes)
        return fail(EFileRead::TooLarge, "larger than " + FormatInt(kMaxHiveBytes) + " bytes");
    // The inode lets LoadHive tell, after taking the lock, whether the file was replaced since its
    // first read.
    if (pInode)
        *pInode = info.st_ino;
    char buffer[65536];
    for (;;) {
        ssize_t count = -1;
        if (g_ReadFault != 0)
            errno = g_ReadFault;
        else
            count = ::read(fd, buffer, sizeof(buffer));
        // A read interrupted by a signal is retried.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(EFileRead::Unreadable, std::strerror(errno));
        if (count == 0)
            break;
        text.append(buffer, static_cast<size_t>(count));
        // It may grow while it is read.
        if (text.size() > static_cast<size_t>(kMaxHiveBytes))
            return fail(EFileRead::TooLarge, "larger than " + FormatInt(kMaxHiveBytes) + " bytes");
    }
    ::close(fd);
    return EFileRead::Read;
}

// Called under the hive's lock, so any temporary file of this hive is left from a
// writer that died.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix)
{
    // A folder that cannot be opened is skipped. Every entry whose name starts with the hive's
    // temporary prefix is unlinked.
    DIR* pFolder = ::opendir(folder.c_str());
    if (!pFolder)
        return;
    while (const dirent* pEntry = ::readdir(pFolder)) {
        if (std::strncmp(pEntry->d_name, prefix.c_str(), prefix.size()) == 0)
            ::unlinkat(::dirfd(pFolder), pEntry->d_name, 0);
    }
    ::closedir(pFolder);
}

// Written to a new temporary file of a unique name (never opened through anything
// planted there), synced and renamed over the hive.
bool WriteWholeFile(const std::string& path, const std::string& text)
{
    // For a path ending in user.reg, the prefix is user.reg.tmp- and the folder is everything up
    // to and including the last '/'.
    const std::string prefix = path.substr(path.rfind('/') + 1) + ".tmp-";
    RemoveStaleTemporaries(path.substr(0, path.rfind('/') + 1), prefix);
    return ReplaceFile(path, text);
}

std::string CorruptCopyName(const std::string& path)
{
    // The date and time to the second, plus the process id, so copies set aside by different
    // processes in the same second get distinct names.
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    return path + ".corrupt-" + stamp + "-" + FormatInt(::getpid());
}

// Reads a hive into an empty root. A file that cannot be parsed is reported and,
// under the writers' lock, renamed aside; the hive then reads as empty. False when
// the hive exists but cannot be read, or is corrupt and could not be set aside:
// then nothing may replace it.
bool LoadHive(int hive, CRegKeyData& root, bool lockHeld)
{
    // Without a folder of our own the store runs empty and saves nothing.
    const std::string folder = GetRegistryFolder();
    // A folder that does not exist yet is accepted: the file then reads as Missing, which gives an
    // empty hive.
    if (folder.empty() || (FileExists(folder) && !IsOwnFolder(folder)))
        return false;
    const std::string path = HivePath(hive);
    std::string text;
    ino_t inode = 0;
    std::string error;
    // A missing file is an empty hive, and an unreadable one is left alone. Too large and
    // unparseable files both fall through to the corrupt path, with error holding the reason.
    switch (ReadHiveFile(path, text, &inode, error)) {
    case EFileRead::Missing:
        return true;
    case EFileRead::Unreadable:
        PlatformLog("Registry: cannot read " + path + " (" + error + "); it is left as it is, and not written");
        return false;
    case EFileRead::TooLarge:
        break;
    case EFileRead::Read:
        if (ParseHiveText(text, root, &error))
            return true;
        break;
    }
    // Whatever the parser left in root is dropped, so a corrupt hive reads as empty.
    root = CRegKeyData();

    // A read-only hive is never renamed aside, and false keeps anything from writing over it.
    if (IsHiveReadOnly(hive)) {
        PlatformLog("Registry: " + path + " is corrupt (" + error + "); read as empty");
        return false;
    }
    std::unique_ptr<CHiveLock> lock;
    // ChangeHive already holds the lock and goes straight to the rename. Other callers take the
    // lock here only for setting the file aside.
    if (!lockHeld) {
        lock = std::make_unique<CHiveLock>(hive);
        if (!lock->IsHeld()) {
            PlatformLog("Registry: " + path + " is corrupt (" + error + "); read as empty");
            return false;
        }
        // Another process may have set it aside or replaced it meanwhile: read again.
        ino_t current = 0;
        std::string again, reason;
        // When the file is now missing, unreadable or a different inode, the load starts over
        // while this lock is still held. The recursive call passes lockHeld, so it cannot come
        // back here.
        if (ReadHiveFile(path, again, &current, reason) != EFileRead::Read || current != inode)
            return LoadHive(hive, root, true);
    }
    const std::string aside = CorruptCopyName(path);
    // The rename stays in the same folder and moves the bad file out of the hive's name, so the
    // next write starts a fresh file.
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        PlatformLog("Registry: " + path + " is corrupt (" + error + ") and cannot be renamed: " + std::strerror(errno));
        return false;
    }
    PlatformLog("Registry: " + path + " is corrupt (" + error + "); kept as " + aside + ", starting empty");
    return true;
}

// Read-modify-write of one hive under its lock; the change may refuse with an
// error code, and then nothing is written. root receives the hive as written.
LONG ChangeHive(int hive, const std::function<LONG(CRegKeyData&)>& change, CRegKeyData& root)
{
    // Read-only is checked before the lock, so a read-only hive is never locked or written.
    if (IsHiveReadOnly(hive))
        return ERROR_ACCESS_DENIED;
    CHiveLock lock(hive);
    if (!lock.IsHeld()) {
        PlatformLog("Registry: cannot lock " + HivePath(hive) + ": " + std::strerror(errno));
        return ERROR_ACCESS_DENIED;
    }
    // The hive is reloaded under the lock, so the change applies to what the last writer saved,
    // not to any handle's older snapshot.
    root = CRegKeyData();
    // A hive that exists but cannot be read, or is corrupt and could not be set aside, is left as
    // it is and reported as a bad database.
    if (!LoadHive(hive, root, true))
        return ERROR_BADDB;
    // A change that returns anything but success stops here, before any text is produced or
    // written.
    const LONG result = change(root);
    if (result != ERROR_SUCCESS)
        return result;
    const std::string text = WriteHiveText(root, HiveTitle(hive));
    // A hive past what the reader takes would be set aside as corrupt at the
    // next read, and every setting in it lost with it.
    if (text.size() > static_cast<size_t>(kMaxHiveBytes)) {
        PlatformLog("Registry: " + HivePath(hive) + " would grow to " +
                    FormatInt(static_cast<std::int64_t>(text.size())) + " bytes, past the " +
                    FormatInt(kMaxHiveBytes) + " it is read up to; the change is not written");
        return ERROR_NOT_ENOUGH_QUOTA;
    }
    // Stale temporaries are removed and the file is replaced while the lock is still held; the
    // lock is released when it leaves scope.
    if (!WriteWholeFile(HivePath(hive), text)) {
        PlatformLog("Registry: cannot write " + HivePath(hive) + ": " + std::strerror(errno));
        return ERROR_WRITE_FAULT;
    }
    return ERROR_SUCCESS;
}

// Copies the values and subkey names only. Changes made through other handles or by other
// processes are not seen until this handle writes.
void TakeSnapshot(RegKeyHandle& handle, const CRegKeyData& key)
{
    handle.m_Values = key.GetValues();
    handle.m_SubKeys.clear();
    for (const auto& subKey : key.GetSubKeys())
        handle.m_SubKeys.push_back(subKey->GetName());
}

bool IsRootKey(HKEY hKey)
{
    return hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER;
}

int HiveOfRoot(HKEY hKey)
{
    // Any handle that is not the machine root maps to the user hive, so callers check IsRootKey
    // first.
    return hKey == HKEY_LOCAL_MACHINE ? kMachine : kUser;
}

bool IsLiveHandle(HKEY hKey)
{
    std::lock_guard<std::mutex> lock(g_HandlesMutex);
    return g_Handles.count(hKey) != 0;
}

// The hive and path a handle (and a subkey path below it) stand for; false for an
// unknown handle.
bool Locate(HKEY hKey, LPCWSTR lpSubKey, int& hive, std::vector<WString>& path)
{
    // Root handles start from an empty path and open handles from their own. The subkey string is
    // split by SplitKeyPath and appended to it.
    if (IsRootKey(hKey)) {
        hive = HiveOfRoot(hKey);
        path.clear();
    } else if (IsLiveHandle(hKey)) {
        // The handle is dereferenced only after IsLiveHandle has found it registered.
        hive = hKey->m_Hive;
        path = hKey->m_Path;
    } else {
        return false;
    }
    for (WString& component : SplitKeyPath(NameOf(lpSubKey)))
        path.push_back(std::move(component));
    return true;
}

// The snapshot to read from: the open handle's own, or for a root handle a fresh one.
RegKeyHandle* SnapshotOf(HKEY hKey, RegKeyHandle& temporary)
{
    // For a root key the hive is read again on each call into the caller's temporary. A load that
    // fails leaves it empty.
    if (IsRootKey(hKey)) {
        temporary.m_Hive = HiveOfRoot(hKey);
        CRegKeyData root;
        LoadHive(temporary.m_Hive, root, false);
        TakeSnapshot(temporary, root);
        return &temporary;
    }
    return IsLiveHandle(hKey) ? hKey : nullptr;
}

HKEY NewHandle(int hive, std::vector<WString> path, const CRegKeyData& key)
{
    // The handle stays allocated until RegCloseKey removes it from g_Handles and deletes it.
    auto* pHandle = new RegKeyHandle;
    pHandle->m_Hive = hive;
    pHandle->m_Path = std::move(path);
    TakeSnapshot(*pHandle, key);
    std::lock_guard<std::mutex> lock(g_HandlesMutex);
    g_Handles.insert(pHandle);
    return pHandle;
}

// Writes one change to the key a handle stands for, then refreshes its snapshot.
LONG ChangeKey(HKEY hKey, const std::function<LONG(CRegKeyData&)>& change)
{
    int hive = 0;
    std::vector<WString> path;
    if (!Locate(hKey, nullptr, hive, path))
        return ERROR_INVALID_HANDLE;
    CRegKeyData root;
    const LONG result = ChangeHive(
        hive,
        [&](CRegKeyData& hiveRoot) -> LONG {
            // The path is looked up in the freshly loaded hive. If the key was deleted meanwhile,
            // ERROR_KEY_DELETED is returned and nothing is written.
            CRegKeyData* pKey = hiveRoot.FindPath(path);
            return pKey ? change(*pKey) : ERROR_KEY_DELETED;
        },
        root);
    // Root handles keep no snapshot to refresh.
    if (result == ERROR_SUCCESS && !IsRootKey(hKey)) {
        if (const CRegKeyData* pKey = root.FindPath(path))
            TakeSnapshot(*hKey, *pKey);
    }
    return result;
}

bool IsRunPath(int hive, const std::vector<WString>& path)
{
    // Only the user hive's Run key counts, compared name by name without regard to case.
    if (hive != kUser)
        return false;
    const std::vector<WString> runPath = SplitKeyPath(kRunKeyPath);
    if (path.size() != runPath.size())
        return false;
    for (size_t i = 0; i < path.size(); ++i) {
        if (!EqualsNoCase(path[i], runPath[i]))
            return false;
    }
    return true;
}

bool IsRunKey(HKEY hKey)
{
    int hive = 0;
    std::vector<WString> path;
    return Locate(hKey, nullptr, hive, path) && IsRunPath(hive, path);
}

WString TextOf(const BYTE* pData, DWORD cbData)
{
    WString text;
    // Reads the data as little-endian UTF-16 up to the first zero unit, and ignores an odd last
    // byte. For example, the bytes 61 00 62 00 00 00 give "ab".
    for (DWORD i = 0; i + 1 < cbData; i += 2) {
        const char16_t c = static_cast<char16_t>(pData[i] | (pData[i + 1] << 8));
        if (c == 0)
            break;
        text += c;
    }
    return text;
}
} // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    int hive = 0;
    std::vector<WString> path;
    if (!Locate(hKey, lpSubKey, hive, path))
        return ERROR_INVALID_HANDLE;
    // Write access is refused on a read-only hive before the key is even looked up.
    if ((samDesired & kWriteAccess) && IsHiveReadOnly(hive))
        return ERROR_ACCESS_DENIED;
    CRegKeyData root;
    // The load result is not checked: an unreadable or corrupt hive reads as empty here.
    LoadHive(hive, root, false);
    const CRegKeyData* pKey = root.FindPath(path);
    if (!pKey)
        return ERROR_FILE_NOT_FOUND;
    *phkResult = NewHandle(hive, std::move(path), *pKey);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, const void*,
    PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    int hive = 0;
    std::vector<WString> path;
    if (!Locate(hKey, lpSubKey, hive, path))
        return ERROR_INVALID_HANDLE;
    // A deeper hive would read as corrupt.
    if (path.size() > kMaxKeyDepth)
        return ERROR_INVALID_PARAMETER;

    CRegKeyData root;
    LoadHive(hive, root, false);
    // A key that already exists is opened without writing the hive; write access is checked
    // against read-only only in this case. A missing key on a read-only hive is refused later, by
    // ChangeHive.
    if (const CRegKeyData* pKey = root.FindPath(path)) {
        if ((samDesired & kWriteAccess) && IsHiveReadOnly(hive))
            return ERROR_ACCESS_DENIED;
        *phkResult = NewHandle(hive, std::move(path), *pKey);
        if (lpdwDisposition)
            *lpdwDisposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }

    bool created = false;
    const LONG result = ChangeHive(
        hive,
        [&](CRegKeyData& hiveRoot) -> LONG {
            // Decided under the lock, so a key that another process made since the unlocked check
            // reports REG_OPENED_EXISTING_KEY.
            created = hiveRoot.FindPath(path) == nullptr;
            hiveRoot.AddPath(path);
            return ERROR_SUCCESS;
        },
        root);
    if (result != ERROR_SUCCESS)
        return result;
    // The parent handle has a new subkey, written through it.
    if (!IsRootKey(hKey)) {
        // The parent's snapshot is refreshed, so enumerating through the same handle shows the new
        // subkey.
        if (const CRegKeyData* pParent = root.FindPath(hKey->m_Path))
            TakeSnapshot(*hKey, *pParent);
    }
    *phkResult = NewHandle(hive, path, *root.FindPath(path));
    if (lpdwDisposition)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    RegKeyHandle temporary;
    const RegKeyHandle* pHandle = SnapshotOf(hKey, temporary);
    if (!pHandle)
        return ERROR_INVALID_HANDLE;
    // A data buffer needs a size to check it against.
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    for (const CRegValueData& value : pHandle->m_Values) {
        // Names compare without regard to case, and the first match answers.
        if (!EqualsNoCase(value.m_Name, NameOf(lpValueName)))
            continue;
        if (lpType)
            *lpType = value.m_Type;
        const DWORD size = static_cast<DWORD>(value.m_Data.size());
        if (lpData) {
            // A buffer that is too small gets the needed size back with ERROR_MORE_DATA. For
            // example, a 12-byte value with room for 8 sets *lpcbData to 12. Without a buffer,
            // only the type and size are reported.
            if (*lpcbData < size) {
                *lpcbData = size;
                return ERROR_MORE_DATA;
            }
            if (size != 0)
                std::memcpy(lpData, value.m_Data.data(), size);
        }
        if (lpcbData)
            *lpcbData = size;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    if (!lpData && cbData != 0)
        return ERROR_INVALID_PARAMETER;
    const WString name(NameOf(lpValueName));
    // The bytes are copied before the write. Null data with zero size sets an empty value.
    std::vector<BYTE> data(lpData, lpData + cbData);
    const LONG result = ChangeKey(hKey, [&](CRegKeyData& key) -> LONG {
        key.SetValue(name, dwType, data);
        return ERROR_SUCCESS;
    });
    // The Run value reaches the autostart entry only after the hive was written, with its data
    // read as UTF-16 text.
    if (result == ERROR_SUCCESS && IsRunKey(hKey))
        MirrorAutostartEntry(name, TextOf(lpData, cbData));
    return result;
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    const WString name(NameOf(lpValueName));
    const LONG result = ChangeKey(hKey, [&](CRegKeyData& key) -> LONG {
        return key.DeleteValue(name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (result == ERROR_SUCCESS && IsRunKey(hKey))
        MirrorAutostartEntry(name, WString());
    return result;
}

LONG RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName)
{
    RegKeyHandle temporary;
    const RegKeyHandle* pHandle = SnapshotOf(hKey, temporary);
    if (!pHandle)
        return ERROR_INVALID_HANDLE;
    // Indexes run over the handle's snapshot, so enumeration stays stable while other writers
    // change the file.
    if (dwIndex >= pHandle->m_SubKeys.size())
        return ERROR_NO_MORE_ITEMS;
    const WString& name = pHandle->m_SubKeys[dwIndex];
    // cchName counts characters including the terminator, so a 5-character name needs 6.
    if (!lpName || cchName < name.size() + 1)
        return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
    LPBYTE lpData, LPDWORD lpcbData)
{
    RegKeyHandle temporary;
    const RegKeyHandle* pHandle = SnapshotOf(hKey, temporary);
    if (!pHandle)
        return ERROR_INVALID_HANDLE;
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    if (dwIndex >= pHandle->m_Values.size())
        return ERROR_NO_MORE_ITEMS;
    const CRegValueData& value = pHandle->m_Values[dwIndex];
    const DWORD size = static_cast<DWORD>(value.m_Data.size());
    // Both buffer checks come before any copy, so on ERROR_MORE_DATA neither buffer is written.
    if (*lpcchValueName < value.m_Name.size() + 1)
        return ERROR_MORE_DATA;
    if (lpData && *lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    // The name is copied with its terminator, but the count written back leaves the terminator
    // out.
    std::memcpy(lpValueName, value.m_Name.c_str(), (value.m_Name.size() + 1) * sizeof(WCHAR));
    *lpcchValueName = static_cast<DWORD>(value.m_Name.size());
    if (lpType)
        *lpType = value.m_Type;
    // An empty value has no bytes to point at.
    if (lpData && size != 0)
        std::memcpy(lpData, value.m_Data.data(), size);
    if (lpcbData)
        *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
    LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
    LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, void*)
{
    RegKeyHandle temporary;
    const RegKeyHandle* pHandle = SnapshotOf(hKey, temporary);
    if (!pHandle)
        return ERROR_INVALID_HANDLE;
    // Keys have no class here.
    if (lpClass && lpcchClass && *lpcchClass > 0)
        lpClass[0] = 0;
    if (lpcchClass)
        *lpcchClass = 0;
    if (lpcbMaxClassLen)
        *lpcbMaxClassLen = 0;
    if (lpcbSecurityDescriptor)
        *lpcbSecurityDescriptor = 0;
    // Name lengths are in characters and data lengths in bytes, all taken from the snapshot.
    DWORD maxSubKey = 0, maxName = 0, maxData = 0;
    for (const WString& name : pHandle->m_SubKeys)
        maxSubKey = std::max(maxSubKey, static_cast<DWORD>(name.size()));
    for (const CRegValueData& value : pHandle->m_Values) {
        maxName = std::max(maxName, static_cast<DWORD>(value.m_Name.size()));
        maxData = std::max(maxData, static_cast<DWORD>(value.m_Data.size()));
    }
    if (lpcSubKeys)
        *lpcSubKeys = static_cast<DWORD>(pHandle->m_SubKeys.size());
    if (lpcbMaxSubKeyLen)
        *lpcbMaxSubKeyLen = maxSubKey;
    if (lpcValues)
        *lpcValues = static_cast<DWORD>(pHandle->m_Values.size());
    if (lpcbMaxValueNameLen)
        *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen)
        *lpcbMaxValueLen = maxData;
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey)
{
    // Every write is on disk before it returns.
    return (IsRootKey(hKey) || IsLiveHandle(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegCloseKey(HKEY hKey)
{
    // Root keys are never allocated, so closing one does nothing.
    if (IsRootKey(hKey))
        return ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(g_HandlesMutex);
        // Removing the handle under the mutex first means a second close of the same handle finds
        // nothing and returns ERROR_INVALID_HANDLE, so it is never deleted twice.
        if (g_Handles.erase(hKey) == 0)
            return ERROR_INVALID_HANDLE;
    }
    delete hKey;
    return ERROR_SUCCESS;
}

// Changes are only queued here; nothing is read or written until Commit.
void CRegBatch::CreateKey(const WString& subKey)
{
    m_Changes.push_back(SChange{subKey, false, WString(), 0, {}});
}

void CRegBatch::SetValue(const WString& subKey, const WString& name, DWORD type, const BYTE* pData, DWORD cbData)
{
    m_Changes.push_back(SChange{subKey, true, name, type, std::vector<BYTE>(pData, pData + cbData)});
}

LONG CRegBatch::Commit()
{
    int hive = 0;
    std::vector<WString> base;
    // The batch's own key is located once as base. Each queued subkey is located from m_hKey and
    // checked against the depth limit before the hive is touched, so one bad path writes nothing.
    if (!Locate(m_hKey, nullptr, hive, base))
        return ERROR_INVALID_HANDLE;
    std::vector<std::vector<WString>> paths;
    for (const SChange& change : m_Changes) {
        std::vector<WString> path;
        if (!Locate(m_hKey, change.m_SubKey.c_str(), hive, path))
            return ERROR_INVALID_HANDLE;
        if (path.size() > kMaxKeyDepth)
            return ERROR_INVALID_PARAMETER;
        paths.push_back(std::move(path));
    }
    CRegKeyData root;
    const LONG result = ChangeHive(
        hive,
        [&](CRegKeyData& hiveRoot) -> LONG {
            // When the batch's key was deleted meanwhile, no change is applied. Otherwise all
            // changes apply in queue order in one write, and any missing keys along each path are
            // created.
            if (!hiveRoot.FindPath(base))
                return ERROR_KEY_DELETED;
            for (size_t i = 0; i < m_Changes.size(); ++i) {
                CRegKeyData& key = hiveRoot.AddPath(paths[i]);
                if (m_Changes[i].m_IsValue)
                    key.SetValue(m_Changes[i].m_Name, m_Changes[i].m_Type, m_Changes[i].m_Data);
            }
            return ERROR_SUCCESS;
        },
        root);
    if (result != ERROR_SUCCESS)
        return result;
    if (!IsRootKey(m_hKey)) {
        if (const CRegKeyData* pKey = root.FindPath(base))
            TakeSnapshot(*m_hKey, *pKey);
    }
    // Run values are mirrored only after the single write succeeded, in queue order.
    for (size_t i = 0; i < m_Changes.size(); ++i) {
        const SChange& change = m_Changes[i];
        if (change.m_IsValue && IsRunPath(hive, paths[i]))
            MirrorAutostartEntry(change.m_Name, TextOf(change.m_Data.data(), static_cast<DWORD>(change.m_Data.size())));
    }
    // The queue is emptied only on success; a failed commit returns early and keeps it.
    m_Changes.clear();
    return ERROR_SUCCESS;
}

void SetHiveReadFault(int error)
{
    // Zero turns the simulated read fault off.
    g_ReadFault = error;
}
