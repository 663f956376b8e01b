// Stores a REG_DWORD value in the test's machine store, for values the code
// must not take for the text it expects.
#pragma once

#include "platform/registry.h"

#include <gtest/gtest.h>

inline void StoreDword(const WString& key, const WString& name, DWORD value)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(hKey, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
        ERROR_SUCCESS);
    RegCloseKey(hKey);
}
