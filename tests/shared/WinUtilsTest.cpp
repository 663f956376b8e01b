/*
 * Tests the registry helpers of WinUtils, along with file checks, process facts, cycle timing and
 * UTF-8/UTF-16 conversion. Values are stored with the raw RegCreateKeyExW and RegSetValueExW calls
 * so that their type and bytes are exact. They are then read back through ReadRegistryString and
 * ReadRegistryDword, which on a wrong type or size return E_FAIL and leave the output as it was.
 */
#include "shared/WinUtils.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace
{
const WString kTestKey = u"Software\\Quillbrook\\Test";

class WinUtilsTest : public CTempDirTest
{
protected:
    // Writes name with exactly the given type and bytes under the test key, creating the key if
    // needed; a failing ASSERT returns only from Store, not from the calling test.
    void Store(const WString& name, DWORD type, const std::vector<BYTE>& data)
    {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTestKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey,
                      nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(hKey, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
        RegCloseKey(hKey);
    }
};

// Little-endian UTF-16 with the low byte first: u'd' (0x64) becomes 0x64, 0x00. No terminator is
// added, so callers put one in the text when they want it.
std::vector<BYTE> Utf16Bytes(const WString& text)
{
    std::vector<BYTE> bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return bytes;
}

// A function that always throws, passed to MeasureCycles to see its result when the measured call
// fails.
void Throws(unsigned int)
{
    throw std::runtime_error("fault");
}
} // namespace

TEST_F(WinUtilsTest, ReadRegistryStringTakesOnlyStringValues)
{
    struct Case
    {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
        HRESULT result;
        WString text;
    };
    // Strings are read up to the first NUL, with or without a terminator (ab\0cd\0 gives ab); zero
    // bytes, REG_EXPAND_SZ and REG_DWORD fail and leave the text as it was.
    const Case cases[] = {
        {u"Plain", REG_SZ, Utf16Bytes(WString(u"de\0", 3)), S_OK, u"de"},
        {u"Unterminated", REG_SZ, Utf16Bytes(u"abc"), S_OK, u"abc"},
        {u"EmbeddedNul", REG_SZ, Utf16Bytes(WString(u"ab\0cd\0", 6)), S_OK, u"ab"},
        {u"OnlyTerminator", REG_SZ, {0, 0}, S_OK, u""},
        {u"ZeroLength", REG_SZ, {}, E_FAIL, u"unchanged"},
        {u"Expand", REG_EXPAND_SZ, Utf16Bytes(WString(u"%X%\0", 4)), E_FAIL, u"unchanged"},
        {u"Number", REG_DWORD, {1, 0, 0, 0}, E_FAIL, u"unchanged"},
    };
    for (const Case& c : cases)
        Store(c.name, c.type, c.data);
    for (const Case& c : cases) {
        WString text = u"unchanged";
        EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, kTestKey, c.name, text, true), c.result) << Utf16ToUtf8(c.name);
        EXPECT_EQ(text, c.text) << Utf16ToUtf8(c.name);
    }
    WString text;
    // A missing value and a missing key both give E_FAIL.
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, kTestKey, u"Missing", text, false), E_FAIL);
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Missing", u"Plain", text, false), E_FAIL);
}

TEST_F(WinUtilsTest, ReadRegistryDwordWantsFourBytes)
{
    Store(u"Four", REG_DWORD, {0x78, 0x56, 0x34, 0x12});
    // Three and eight bytes both fail because a DWORD read needs exactly four, and a REG_SZ
    // holding 1 is not parsed as a number.
    Store(u"Three", REG_DWORD, {1, 2, 3});
    Store(u"Eight", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0});
    Store(u"Text", REG_SZ, Utf16Bytes(WString(u"1\0", 2)));
    DWORD value = 7;
    EXPECT_EQ(ReadRegistryDword(HKEY_LOCAL_MACHINE, kTestKey, u"Four", value, false), S_OK);
    // The bytes 78 56 34 12 read little-endian as 0x12345678.
    EXPECT_EQ(value, 0x12345678u);
    for (const char16_t* name : {u"Three", u"Eight", u"Text", u"Missing"}) {
        value = 7;
        EXPECT_EQ(ReadRegistryDword(HKEY_LOCAL_MACHINE, kTestKey, name, value, false), E_FAIL) << Utf16ToUtf8(name);
        EXPECT_EQ(value, 7u);
    }
}

TEST_F(WinUtilsTest, WriteAndDeleteRegistryString)
{
    const WString deepKey = u"Software\\A\\B\\C";
    // A, B and C do not exist beforehand, so the write must create the whole key path.
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, deepKey, u"Name", u"value", true), S_OK);
    WString text;
    ASSERT_EQ(ReadRegistryString(HKEY_CURRENT_USER, deepKey, u"Name", text, true), S_OK);
    EXPECT_EQ(text, u"value");
    EXPECT_EQ(DeleteRegistryValue(HKEY_CURRENT_USER, deepKey, u"Name", true), S_OK);
    // A second delete fails because the value is already gone.
    EXPECT_EQ(DeleteRegistryValue(HKEY_CURRENT_USER, deepKey, u"Name", true), E_FAIL);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, deepKey, u"Name", text, true), E_FAIL);

    // With MIREL_REGISTRY_READONLY naming HKCU, writes under HKEY_CURRENT_USER fail.
    setenv("MIREL_REGISTRY_READONLY", "HKCU", 1);
    EXPECT_EQ(WriteRegistryString(HKEY_CURRENT_USER, deepKey, u"Name", u"value", false), E_FAIL);
}

TEST_F(WinUtilsTest, FilesFoldersAndProcessFacts)
{
    EXPECT_TRUE(FileExists(Utf8ToWide(m_TempDir)));
    EXPECT_TRUE(FileExists(Utf8ToWide(TempPath("registry"))));
    EXPECT_FALSE(FileExists(Utf8ToWide(TempPath("nothing.txt"))));
    EXPECT_FALSE(IsRunningUnderWow64());
    // The process counts as admin exactly when its effective user id is 0.
    EXPECT_EQ(IsUserAdmin(), geteuid() == 0);
}

TEST(WinUtilsClockTest, MeasuresCyclesAndClock)
{
    // A throwing function yields all bits set, the largest uint64_t.
    EXPECT_EQ(MeasureCycles(Throws, 1), ~std::uint64_t{0});
    EXPECT_GT(MeasureCycles(BusyWaitMs, 5), 0u);
    // Any processor this runs on counts well over 100 MHz.
    EXPECT_GT(GetCpuClockMHz(), 100);
    EXPECT_GT(CCpuSpeed().m_nMHz, 100);
}

TEST(WinUtilsConversionTest, ConversionsGiveFreshStrings)
{
    // U+00E9 takes two UTF-8 bytes, so 5000 of them give 10000 bytes, and converting back must
    // give the same 5000 units.
    const WString longText(5000, u'\u00E9');
    const std::string longUtf8 = WideToUtf8(longText);
    EXPECT_EQ(longUtf8.size(), 10000u);
    EXPECT_EQ(WideToUtf8(u"ab"), "ab");
    EXPECT_EQ(WideToUtf8(u""), "");
    EXPECT_EQ(Utf8ToWide(longUtf8), longText);
    EXPECT_EQ(Utf8ToWide("x"), u"x");
}
