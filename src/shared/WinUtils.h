// Registry, file, administrator, processor-clock and text-conversion helpers that
// both programs share. They report failure through their result and never throw.
#pragma once

#include "platform/registry.h"
#include "platform/wstr.h"

#include <cstdint>
#include <string>

// Registry helpers: 0 on success, E_FAIL on any failure. With bUse64BitView the
// 64-bit registry view is asked for where a 32-bit process has one to reach.
HRESULT ReadRegistryString(HKEY hRoot, const WString& subKey, const WString& valueName, WString& value,
    bool bUse64BitView);
HRESULT ReadRegistryDword(HKEY hRoot, const WString& subKey, const WString& valueName, DWORD& value,
    bool bUse64BitView);
HRESULT WriteRegistryString(HKEY hRoot, const WString& subKey, const WString& valueName, const WString& value,
    bool bUse64BitView);
HRESULT DeleteRegistryValue(HKEY hRoot, const WString& subKey, const WString& valueName, bool bUse64BitView);

// The access flag that asks for the 64-bit view where bUse64BitView wants it
// and a 32-bit process has one to reach; 0 otherwise.
REGSAM RegistryViewFlag(bool bUse64BitView);

// True for an existing file or folder.
bool FileExists(const WString& path);
bool IsUserAdmin();
// A 32-bit process on a 64-bit system; never the case for a native build.
bool IsRunningUnderWow64();

// Processor clock in MHz, from the time-stamp counter over a 50 ms busy wait.
int GetCpuClockMHz();
void BusyWaitMs(unsigned int ms);
void TimingOverheadLoop(unsigned int ms);
// Time-stamp cycles spent in pFunction(argument); all bits set when it throws.
std::uint64_t MeasureCycles(void (*pFunction)(unsigned int), unsigned int argument);

class CCpuSpeed
{
public:
    CCpuSpeed();

    int m_nMHz;
};

// Conversions stop at the first NUL; invalid input becomes U+FFFD.
std::string WideToUtf8(const WString& text);
WString Utf8ToWide(const std::string& text);
