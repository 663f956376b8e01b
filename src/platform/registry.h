// The settings store both programs share, with the registry's semantics: hives of
// keys and typed values, case-insensitive and case-preserving names, raw bytes.
// Each hive is a text file in GetRegistryFolder(): "machine.reg" for
// HKEY_LOCAL_MACHINE, "user.reg" for HKEY_CURRENT_USER.
//
// - Every open reads the file afresh, so each program sees the other's writes; a
//   handle's enumeration works on what was there when it was opened (and on what
//   was written through it since).
// - Every write is a read-modify-write under a lock, written to a temporary file,
//   synced and renamed: a crash at any moment leaves the old or the new file.
// - A file that cannot be parsed (or is too large, or its keys too deep) is reported
//   and renamed aside, never overwritten. One that exists but cannot be read (or is
//   a link, a pipe, anything but a regular file) is reported and left alone: writes
//   to its hive fail with ERROR_BADDB.
// - A write that would make the file larger than it is read fails with
//   ERROR_NOT_ENOUGH_QUOTA, and the file stays as it was.
// - Without a home folder, or in a folder that belongs to someone else, the store
//   reads as empty and saves nothing.
// - MIREL_REGISTRY_READONLY=HKLM (or HKCU, or both) makes writes to that hive fail
//   with ERROR_ACCESS_DENIED, as for a user without the right to write.
// - A value written under HKCU's "Software\Microsoft\Windows\CurrentVersion\Run" is
//   mirrored to an autostart entry in $XDG_CONFIG_HOME/autostart/ (an empty value
//   removes it).
// The 64-bit view flags are accepted and ignored.
#pragma once

#include "wintypes.h"
#include "wstr.h"

#include <cstdint>
#include <vector>

struct RegKeyHandle;
using HKEY = RegKeyHandle*;
using PHKEY = HKEY*;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// A null or empty name is the key's default value. Results: ERROR_SUCCESS or an
// error code (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_MORE_DATA, ...).
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD reserved, LPWSTR lpClass, DWORD dwOptions,
    REGSAM samDesired, const void* lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
    LPDWORD lpcbData);
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD reserved, DWORD dwType, const BYTE* lpData,
    DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// cchName counts the terminating NUL.
LONG RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName);
// *lpcchValueName: room in characters with the NUL in, characters without it out.
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
    LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Lengths of names are in characters without the NUL, of data in bytes.
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
    LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
    LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, void* lpftLastWriteTime);
LONG RegFlushKey(HKEY hKey);
LONG RegCloseKey(HKEY hKey);

// Changes to one hive written together: a single read-modify-write under the hive's
// lock, so a reader, or a kill at any moment, sees all of them or none. Subkey paths
// are below the key given (a root key or a handle that stays open until Commit).
class CRegBatch
{
public:
    explicit CRegBatch(HKEY hKey) : m_hKey(hKey) {}
    // The key and every missing parent.
    void CreateKey(const WString& subKey);
    void SetValue(const WString& subKey, const WString& name, DWORD type, const BYTE* pData, DWORD cbData);
    // ERROR_SUCCESS, or an error code and nothing written.
    LONG Commit();

private:
    struct SChange
    {
        WString m_SubKey;
        bool m_IsValue = false;
        WString m_Name;
        DWORD m_Type = 0;
        std::vector<BYTE> m_Data;
    };
    HKEY m_hKey;
    std::vector<SChange> m_Changes;
};

// For tests: every read of an existing hive file fails with this errno (0: none).
void SetHiveReadFault(int error);
