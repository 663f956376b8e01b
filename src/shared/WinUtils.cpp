/*
 * Wraps registry calls in HRESULT helpers that open a key, check the value's type and size, and
 * close the key on every path. Reads share OpenValue, and every helper takes its view from
 * RegistryViewFlag. The processor clock is estimated by timing a performance-counter busy wait
 * with the time-stamp counter. Path, elevation and UTF conversions are passed through to the
 * platform layer.
 */
#include "WinUtils.h"

#include "platform/paths.h"
#include "platform/sysinfo.h"

namespace
{
// Ticks of the performance counter in the given milliseconds, division first.
bool WaitTarget(unsigned int ms, std::int64_t& target, std::int64_t& start)
{
    std::int64_t frequency = 0;
    if (!QueryPerformanceFrequency(&frequency) || frequency == 0)
        return false;
    // Division first truncates the rate per millisecond: a 10,000,000 Hz counter gives 10,000
    // ticks per ms, so 50 ms is 500,000 ticks; a frequency under 1000 gives a target of 0.
    target = (frequency / 1000) * ms;
    QueryPerformanceCounter(&start);
    return true;
}

// Opens the key for reading and checks that the value has the type asked for;
// on success the key is open and size holds the value's byte count.
bool OpenValue(HKEY hRoot, const WString& subKey, const WString& valueName, bool bUse64BitView, DWORD wantedType,
    HKEY& hKey, DWORD& size)
{
    if (RegOpenKeyExW(hRoot, subKey.c_str(), 0, KEY_READ | RegistryViewFlag(bUse64BitView), &hKey) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    // The size query passes no buffer, so size comes back as the stored byte count, terminator
    // included when one was written.
    if (RegQueryValueExW(hKey, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != wantedType) {
        RegCloseKey(hKey);
        return false;
    }
    return true;
}
} // namespace

HRESULT ReadRegistryString(HKEY hRoot, const WString& subKey, const WString& valueName, WString& value,
    bool bUse64BitView)
{
    HKEY hKey = nullptr;
    DWORD size = 0;
    if (!OpenValue(hRoot, subKey, valueName, bUse64BitView, REG_SZ, hKey, size))
        return E_FAIL;
    // A REG_SZ with no bytes at all fails, while a stored empty string of two bytes reads as ""
    // with S_OK.
    if (size == 0) {
        RegCloseKey(hKey);
        return E_FAIL;
    }
    // Room for the stored bytes and one terminator: data written without one reads whole.
    std::u16string buffer(size / 2 + 1, u'\0');
    if (RegQueryValueExW(hKey, valueName.c_str(), nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer.data()), &size) !=
        ERROR_SUCCESS) {
        RegCloseKey(hKey);
        return E_FAIL;
    }
    // size now holds the bytes actually read, and cutting at the first NUL drops the stored
    // terminator: "abc" stored as 8 bytes gets a 5-unit buffer, is resized to 4 and comes back as
    // 3 characters.
    buffer.resize(size / 2);
    value = buffer.substr(0, buffer.find(u'\0'));
    return RegCloseKey(hKey) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT ReadRegistryDword(HKEY hRoot, const WString& subKey, const WString& valueName, DWORD& value,
    bool bUse64BitView)
{
    HKEY hKey = nullptr;
    DWORD size = 0;
    if (!OpenValue(hRoot, subKey, valueName, bUse64BitView, REG_DWORD, hKey, size))
        return E_FAIL;
    // A number stored in anything but exactly four bytes is not one we can read.
    if (size != sizeof(DWORD)) {
        RegCloseKey(hKey);
        return E_FAIL;
    }
    DWORD number = 0;
    const LONG read = RegQueryValueExW(hKey, valueName.c_str(), nullptr, nullptr, reinterpret_cast<LPBYTE>(&number), &size);
    const LONG closed = RegCloseKey(hKey);
    if (read != ERROR_SUCCESS || closed != ERROR_SUCCESS)
        return E_FAIL;
    value = number;
    return S_OK;
}

HRESULT WriteRegistryString(HKEY hRoot, const WString& subKey, const WString& valueName, const WString& value,
    bool bUse64BitView)
{
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(hRoot, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
            KEY_SET_VALUE | RegistryViewFlag(bUse64BitView), nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    // The terminator is written too, so "abc" is stored as 8 bytes.
    const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
    if (RegSetValueExW(hKey, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), size) !=
        ERROR_SUCCESS) {
        RegCloseKey(hKey);
        return E_FAIL;
    }
    // The flush and close results do not change the answer; only the write decides it.
    RegFlushKey(hKey);
    RegCloseKey(hKey);
    return S_OK;
}

HRESULT DeleteRegistryValue(HKEY hRoot, const WString& subKey, const WString& valueName, bool bUse64BitView)
{
    HKEY hKey = nullptr;
    // Only an existing key is opened; a missing key and a missing value both give E_FAIL.
    if (RegOpenKeyExW(hRoot, subKey.c_str(), 0, KEY_SET_VALUE | RegistryViewFlag(bUse64BitView), &hKey) !=
        ERROR_SUCCESS)
        return E_FAIL;
    const LONG deleted = RegDeleteValueW(hKey, valueName.c_str());
    const LONG closed = RegCloseKey(hKey);
    return (deleted == ERROR_SUCCESS && closed == ERROR_SUCCESS) ? S_OK : E_FAIL;
}

REGSAM RegistryViewFlag(bool bUse64BitView)
{
    // IsRunningUnderWow64 returns false here, so this yields 0 and every helper uses the default
    // view.
    return (bUse64BitView && IsRunningUnderWow64()) ? KEY_WOW64_64KEY : 0;
}

bool FileExists(const WString& path)
{
    return FileExists(Utf16ToUtf8(path));
}

bool IsUserAdmin()
{
    return IsProcessElevated();
}

bool IsRunningUnderWow64()
{
    return false;
}

void BusyWaitMs(unsigned int ms)
{
    std::int64_t target = 0;
    std::int64_t start = 0;
    if (!WaitTarget(ms, target, start))
        return;
    std::int64_t now = start;
    do {
        // With a target of 0 the loop still reads the counter once before it stops.
        QueryPerformanceCounter(&now);
    } while (now - start < target);
}

void TimingOverheadLoop(unsigned int ms)
{
    std::int64_t target = 0;
    std::int64_t start = 0;
    if (!WaitTarget(ms, target, start))
        return;
    std::int64_t now = start;
    do {
        QueryPerformanceCounter(&now);
    } while (now - start == target);
}

std::uint64_t MeasureCycles(void (*pFunction)(unsigned int), unsigned int argument)
{
    try {
        const std::uint64_t start = ReadTimeStampCounter();
        pFunction(argument);
        return ReadTimeStampCounter() - start;
    } catch (...) {
        return ~std::uint64_t{0};
    }
}

int GetCpuClockMHz()
{
    // The overhead loop's cycles are subtracted from the 50 ms wait's, and dividing by 50,000 (50
    // ms in microseconds) gives cycles per microsecond, which is MHz: 150,000,000 cycles give
    // 3000.
    const std::int64_t cycles =
        static_cast<std::int64_t>(MeasureCycles(BusyWaitMs, 50) - MeasureCycles(TimingOverheadLoop, 50));
    return static_cast<int>(cycles / 50000);
}

// The measurement runs in the constructor, so creating one busy-waits.
CCpuSpeed::CCpuSpeed() : m_nMHz(GetCpuClockMHz()) {}

std::string WideToUtf8(const WString& text)
{
    return Utf16ToUtf8(text);
}

WString Utf8ToWide(const std::string& text)
{
    return Utf8ToUtf16(text);
}
