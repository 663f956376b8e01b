/*
 * Tests a registry API that keeps each hive as a readable text file in a folder under the test's
 * temporary folder. Helpers turn UTF-16 text into the little-endian bytes that values hold, and
 * read files back whole. The fixture wraps key creation, value setting, and a query that first
 * asks for the size and then fills a buffer of that size. The tests cover round trips, sizes,
 * snapshots taken at open, writes from another process, damaged, foreign, read-only and oversized
 * hive files, the depth limit, and the Run value mirrored into an autostart entry. Several tests
 * move the store with MIREL_REGISTRY_DIR and capture its log through the platform log sink.
 */
#include "platform/registry.h"

#include "platform/RegistryHive.h"
#include "platform/diag.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Encodes each UTF-16 unit low byte first. With terminated, two zero bytes follow, so
// u"0123456789" gives 10 × 2 + 2 = 22 bytes, the size the query test expects.
std::vector<BYTE> Bytes(const WString& text, bool terminated)
{
    std::vector<BYTE> bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    if (terminated)
        bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// Returns the file's whole text; a missing file reads as an empty string, which the link checks
// compare against.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A hive file's text with the value "Old" under Software\Test and then any lines given.
std::string HiveText(const std::string& more = std::string())
{
    // Each value line is the quoted name, then the type number, a colon and the data bytes in hex,
    // here four bytes of type 4.
    return "[Software\\Test]\n\"Old\"=4:07000000\n" + more;
}

// Set-aside copies carry ".corrupt-" in their file name; the test only needs to know that one
// exists.
bool HasCorruptCopy(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
            return true;
    }
    return false;
}

class RegistryTest : public CTempDirTest
{
protected:
    // Uses EXPECT rather than ASSERT because gtest's ASSERT works only in functions returning
    // void; on failure a null handle comes back.
    HKEY CreateKey(HKEY hRoot, const char16_t* path)
    {
        HKEY hKey = nullptr;
        EXPECT_EQ(RegCreateKeyExW(hRoot, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey,
                      nullptr),
            ERROR_SUCCESS);
        return hKey;
    }

    void SetValue(HKEY hKey, const char16_t* name, DWORD type, const std::vector<BYTE>& data)
    {
        // An ASSERT failure here leaves only this helper; the calling test keeps running.
        ASSERT_EQ(RegSetValueExW(hKey, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    }

    // Type and bytes of a value read through a freshly opened key.
    bool Query(HKEY hRoot, const char16_t* path, const char16_t* name, DWORD& type, std::vector<BYTE>& data)
    {
        HKEY hKey = nullptr;
        if (RegOpenKeyExW(hRoot, path, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        // The first call passes no buffer and learns only the type and size.
        LONG result = RegQueryValueExW(hKey, name, nullptr, &type, nullptr, &size);
        // Sized to what the first call reported; if that call failed, the second one is skipped.
        data.assign(size, 0);
        if (result == ERROR_SUCCESS)
            result = RegQueryValueExW(hKey, name, nullptr, &type, data.data(), &size);
        // The key is closed on both paths before the result is returned.
        RegCloseKey(hKey);
        return result == ERROR_SUCCESS;
    }
};
} // namespace

TEST_F(RegistryTest, ValuesKeepTheirTypeAndExactBytesAcrossOpens)
{
    HKEY hKey = CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Quillbrook\\Mirel Pond");
    const std::vector<BYTE> dword = {0x0F, 0, 0, 0};
    const std::vector<BYTE> binary = {0, 0x0A, '%', '"', 0xFF, '='};
    // One string is written with its terminator and one without; the store keeps the bytes as
    // given and adds no terminator.
    SetValue(hKey, u"Terminated", REG_SZ, Bytes(u"3: de", true));
    SetValue(hKey, u"Bare", REG_SZ, Bytes(u"2: 15", false));
    SetValue(hKey, u"Number", REG_DWORD, dword);
    // Type 3 data under a name with a quote, an equals sign, a percent sign and a newline,
    // characters the text form must escape; the data also holds a zero byte and a newline.
    SetValue(hKey, u"Odd \"name\" = 100%\n", 3, binary);
    // A null name sets the key's default value, which is read back below under the empty name.
    SetValue(hKey, nullptr, REG_EXPAND_SZ, Bytes(u"%HOME%", true));
    SetValue(hKey, u"Empty", REG_SZ, {});
    RegCloseKey(hKey);

    struct Expected
    {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // The names differ in case from those written, so value lookup ignores case while the data
    // must still match byte for byte.
    const Expected expected[] = {
        {u"terminated", REG_SZ, Bytes(u"3: de", true)},
        {u"BARE", REG_SZ, Bytes(u"2: 15", false)},
        {u"Number", REG_DWORD, dword},
        {u"odd \"NAME\" = 100%\n", 3, binary},
        {u"", REG_EXPAND_SZ, Bytes(u"%HOME%", true)},
        {u"Empty", REG_SZ, {}},
    };
    for (const Expected& e : expected) {
        DWORD type = 0;
        std::vector<BYTE> data;
        // The key path is also given in a different case.
        ASSERT_TRUE(Query(HKEY_LOCAL_MACHINE, u"SOFTWARE\\quillbrook\\mirel pond", e.name, type, data))
            << Utf16ToUtf8(e.name);
        EXPECT_EQ(type, e.type) << Utf16ToUtf8(e.name);
        EXPECT_EQ(data, e.data) << Utf16ToUtf8(e.name);
    }

    // Names keep their case; the file is text a person can read.
    HKEY hRead = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\QUILLBROOK\\Mirel Pond", 0, KEY_READ, &hRead), ERROR_SUCCESS);
    char16_t name[64];
    DWORD length = 64;
    // Index 0 is the first value set, and it comes back with the case it was written in. Values
    // keep creation order, since sorting would put "Bare" first.
    ASSERT_EQ(RegEnumValueW(hRead, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(WString(name, length), u"Terminated");
    RegCloseKey(hRead);
    const std::string file = ReadFile(TempPath("registry/machine.reg"));
    // The hive text shows the key header and "Terminated" as type 1, with the hex of "3: de" in
    // UTF-16LE plus the two-byte terminator.
    EXPECT_NE(file.find("[Software\\Quillbrook\\Mirel Pond]\n\"Terminated\"=1:33003a0020006400650000"), std::string::npos)
        << file;
    // Only the machine hive was written to, so no user hive file appears.
    EXPECT_FALSE(std::filesystem::exists(TempPath("registry/user.reg")));
}

TEST_F(RegistryTest, QueryAndEnumerationReportSizesAndEnds)
{
    HKEY hKey = CreateKey(HKEY_CURRENT_USER, u"Software\\Test");
    SetValue(hKey, u"Long", REG_SZ, Bytes(u"0123456789", true));
    HKEY hSub = CreateKey(hKey, u"beta");
    RegCloseKey(hSub);
    hSub = CreateKey(hKey, u"Alpha");
    RegCloseKey(hSub);

    BYTE small[4];
    DWORD size = sizeof(small);
    // A 4-byte buffer is too small for 22 bytes: the call reports ERROR_MORE_DATA and sets size to
    // the 22 bytes needed.
    EXPECT_EQ(RegQueryValueExW(hKey, u"Long", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 22u);
    EXPECT_EQ(RegQueryValueExW(hKey, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(hKey, u"Missing"), ERROR_FILE_NOT_FOUND);

    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
    // Maximum lengths count characters without a terminator: 5 for "Alpha" and 4 for "Long"; the
    // largest data is the 22-byte string.
    ASSERT_EQ(RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxName,
                  &maxData, nullptr, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 5u);
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(maxName, 4u);
    EXPECT_EQ(maxData, 22u);

    // Subkeys come sorted without regard to case; a short buffer says so.
    char16_t name[8];
    // "beta" was created first, so "Alpha" at index 0 shows sorting rather than creation order.
    ASSERT_EQ(RegEnumKeyW(hKey, 0, name, 8), ERROR_SUCCESS);
    EXPECT_EQ(WString(name), u"Alpha");
    ASSERT_EQ(RegEnumKeyW(hKey, 1, name, 8), ERROR_SUCCESS);
    EXPECT_EQ(WString(name), u"beta");
    EXPECT_EQ(RegEnumKeyW(hKey, 2, name, 8), ERROR_NO_MORE_ITEMS);
    // A 5-character buffer cannot hold "Alpha" and its terminator, so the length passed must leave
    // room for the terminator.
    EXPECT_EQ(RegEnumKeyW(hKey, 0, name, 5), ERROR_MORE_DATA);

    // An empty value copies nothing into a buffer given for it (it has no bytes to copy from).
    SetValue(hKey, u"Empty", REG_BINARY, {});
    BYTE buffer[4] = {9, 9, 9, 9};
    size = sizeof(buffer);
    EXPECT_EQ(RegQueryValueExW(hKey, u"Empty", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    DWORD length = 8;
    size = sizeof(buffer);
    // Values are not sorted: "Empty", set after "Long", is at index 1.
    ASSERT_EQ(RegEnumValueW(hKey, 1, name, &length, nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(WString(name), u"Empty");
    EXPECT_EQ(size, 0u);
    // The buffer's first byte is still 9, so nothing was written into it.
    EXPECT_EQ(buffer[0], 9);
    RegCloseKey(hKey);

    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nothing", 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
    // A handle value the store never handed out is refused with ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(std::uintptr_t{0x1234})), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, EnumerationWorksOnTheSnapshotTakenAtOpen)
{
    HKEY hWriter = CreateKey(HKEY_CURRENT_USER, u"Software\\Test");
    SetValue(hWriter, u"First", REG_DWORD, {1, 0, 0, 0});
    HKEY hReader = nullptr;
    // The reader opens after "First" is set and before "Second" is.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_READ, &hReader), ERROR_SUCCESS);
    SetValue(hWriter, u"Second", REG_DWORD, {2, 0, 0, 0});

    char16_t name[16];
    DWORD length = 16;
    // The reader's enumeration ends at index 1, so it sees only what existed when it was opened.
    EXPECT_EQ(RegEnumValueW(hReader, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    length = 16;
    // The writer's handle sees its own later value.
    EXPECT_EQ(RegEnumValueW(hWriter, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(hReader);
    // Reopening takes a new snapshot that includes "Second".
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_READ, &hReader), ERROR_SUCCESS);
    length = 16;
    EXPECT_EQ(RegEnumValueW(hReader, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(WString(name), u"Second");
    RegCloseKey(hReader);
    RegCloseKey(hWriter);
}

TEST_F(RegistryTest, AnotherProcessSeesTheWrites)
{
    // The parent reads the value only after the child has exited, so the child's write must
    // outlast the child's process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HKEY hKey = nullptr;
        const std::vector<BYTE> data = Bytes(u"from the child", true);
        const bool ok = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Shared", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &hKey, nullptr) == ERROR_SUCCESS &&
                        RegSetValueExW(hKey, u"Text", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())) ==
                            ERROR_SUCCESS;
        // _exit skips atexit handlers and stream flushing, so the forked copy of the test runner
        // ends without running its cleanup.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A zero status means both the create and the set succeeded in the child.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Query(HKEY_LOCAL_MACHINE, u"Software\\Shared", u"Text", type, data));
    EXPECT_EQ(data, Bytes(u"from the child", true));
}

TEST_F(RegistryTest, CorruptHiveIsReportedAndKeptAside)
{
    // create_directories returns false when the folder already exists, which is also accepted.
    ASSERT_TRUE(std::filesystem::create_directories(TempPath("registry")) ||
                std::filesystem::exists(TempPath("registry")));
    const std::string garbage = "[Software]\n\"A\"=1:3300\nthis is not a line of the form\n";
    std::ofstream(TempPath("registry/user.reg")) << garbage;
    std::vector<std::string> lines;
    SetPlatformLogSink([&lines](const std::string& line) { lines.push_back(line); });

    HKEY hKey = nullptr;
    // The damaged hive counts as empty, so the open finds no key, and exactly one log line reports
    // the damage.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
    SetPlatformLogSink(nullptr);

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("corrupt (line 3"), std::string::npos) << lines[0];
    std::string aside;
    for (const auto& entry : std::filesystem::directory_iterator(TempPath("registry"))) {
        // The copy is named user.reg.corrupt- plus a suffix, and it holds the original text byte
        // for byte.
        if (entry.path().filename().string().rfind("user.reg.corrupt-", 0) == 0)
            aside = entry.path();
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(ReadFile(aside), garbage);

    // The store starts again, empty, and works.
    hKey = CreateKey(HKEY_CURRENT_USER, u"Software");
    SetValue(hKey, u"A", REG_DWORD, {1, 0, 0, 0});
    RegCloseKey(hKey);
    // The new write recreates user.reg with the new value.
    EXPECT_NE(ReadFile(TempPath("registry/user.reg")).find("\"A\"=4:01000000"), std::string::npos);
}

TEST_F(RegistryTest, ReadOnlyHiveRefusesWritesOnly)
{
    HKEY hKey = CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Test");
    SetValue(hKey, u"Kept", REG_DWORD, {7, 0, 0, 0});
    // With MIREL_REGISTRY_READONLY naming HKLM, writes through hKey are refused, though hKey was
    // opened with full access before the switch, so the check happens at each write rather than at
    // open.
    setenv("MIREL_REGISTRY_READONLY", "HKLM", 1);

    const std::vector<BYTE> data = {1, 0, 0, 0};
    EXPECT_EQ(RegSetValueExW(hKey, u"New", 0, REG_DWORD, data.data(), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(hKey, u"Kept"), ERROR_ACCESS_DENIED);
    HKEY hOther = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Other", 0, nullptr, 0, KEY_READ, nullptr, &hOther,
                  nullptr),
        ERROR_ACCESS_DENIED);
    // Opening for KEY_SET_VALUE is refused too, even though the key exists.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Test", 0, KEY_SET_VALUE, &hOther), ERROR_ACCESS_DENIED);
    // Reading still works, and so does the other hive.
    DWORD type = 0;
    std::vector<BYTE> read;
    EXPECT_TRUE(Query(HKEY_LOCAL_MACHINE, u"Software\\Test", u"Kept", type, read));
    HKEY hUser = CreateKey(HKEY_CURRENT_USER, u"Software\\Test");
    // The user hive is unaffected and still takes writes.
    SetValue(hUser, u"New", REG_DWORD, data);
    RegCloseKey(hUser);
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, RunValueBecomesAnAutostartEntry)
{
    // Setting a value under the Run key writes a desktop entry, named after the value, into the
    // autostart folder under the test's home.
    HKEY hKey = CreateKey(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    const std::string entry = TempPath("home/.config/autostart/QuillbrookAnimatedWallpaper.desktop");
    SetValue(hKey, u"QuillbrookAnimatedWallpaper", REG_SZ, Bytes(u"\"/opt/mirel pond/mirel-pond\" /w", true));
    const std::string text = ReadFile(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    // The value text becomes the Exec line unchanged, quotes included.
    EXPECT_NE(text.find("\nExec=\"/opt/mirel pond/mirel-pond\" /w\n"), std::string::npos) << text;

    // An empty command removes the entry.
    SetValue(hKey, u"QuillbrookAnimatedWallpaper", REG_SZ, Bytes(u"", true));
    EXPECT_FALSE(std::filesystem::exists(entry));
    // A name that tries to leave the folder stays inside it.
    SetValue(hKey, u"../../evil", REG_SZ, Bytes(u"x", true));
    // The slashes in the name come out as underscores, with or without an "entry" prefix, so the
    // file lands inside the autostart folder.
    EXPECT_TRUE(std::filesystem::exists(TempPath("home/.config/autostart/.._.._evil.desktop")) ||
                std::filesystem::exists(TempPath("home/.config/autostart/entry.._.._evil.desktop")));
    RegCloseKey(hKey);
}

// A folder someone else made (in a shared place, before us) is neither read nor
// written: it could hold a planted hive, or links.
TEST_F(RegistryTest, FolderOfAnotherUserIsNotUsed)
{
    std::filesystem::create_directories(TempPath("theirs"));
    std::ofstream(TempPath("theirs/user.reg")) << HiveText();
    // Giving the folder to uid 65534 needs root; without root the test is skipped.
    if (chown(TempPath("theirs").c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "giving a folder away needs root";
    setenv("MIREL_REGISTRY_DIR", TempPath("theirs").c_str(), 1);
    std::vector<std::string> lines;
    SetPlatformLogSink([&lines](const std::string& line) { lines.push_back(line); });

    DWORD type = 0;
    std::vector<BYTE> data;
    // The planted hive is not read, so its "Old" value is not found, and no key can be created
    // there.
    EXPECT_FALSE(Query(HKEY_CURRENT_USER, u"Software\\Test", u"Old", type, data));
    HKEY hKey = nullptr;
    EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                  nullptr),
        ERROR_SUCCESS);
    SetPlatformLogSink(nullptr);
    // The file stays exactly as planted, and the first log line names the owning user id.
    EXPECT_EQ(ReadFile(TempPath("theirs/user.reg")), HiveText());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("belongs to user 65534"), std::string::npos) << lines[0];

    // Folders the store makes itself are private.
    setenv("MIREL_REGISTRY_DIR", TempPath("new/registry/").c_str(), 1);
    // A trailing slash is accepted in the folder path; the store creates both missing folders,
    // each with mode 0700.
    hKey = CreateKey(HKEY_CURRENT_USER, u"Software\\New");
    RegCloseKey(hKey);
    for (const char* folder : {"new", "new/registry"}) {
        struct stat info;
        ASSERT_EQ(stat(TempPath(folder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST(RegistryHiveTest, DeepKeysCostTheirOwnNamesAndStopAtTheDepthLimit)
{
    // Written text grows with the keys, not with the square of their depth.
    CRegKeyData root;
    // kMaxKeyDepth levels of 40-character names, about 41 written characters each with a
    // separator. Staying under twice that per level means no header repeats the full path.
    std::vector<WString> path(kMaxKeyDepth, WString(40, u'k'));
    root.AddPath(path).SetValue(u"Leaf", REG_DWORD, {1, 0, 0, 0});
    const std::string text = WriteHiveText(root, "test");
    EXPECT_LT(text.size(), 2 * kMaxKeyDepth * 41) << "written sizes: " << text.size();
    CRegKeyData again;
    // The text parses back with the full path and its value.
    ASSERT_TRUE(ParseHiveText(text, again));
    ASSERT_NE(again.FindPath(path), nullptr);
    EXPECT_NE(again.FindPath(path)->FindValue(u"Leaf"), nullptr);

    // A key path past the limit makes the file corrupt, however long it is, and no
    // tree is too deep to free.
    for (const std::size_t depth : {kMaxKeyDepth + 1, std::size_t{200000}}) {
        std::string line = "[k";
        for (std::size_t level = 1; level < depth; ++level)
            line += "\\k";
        CRegKeyData parsed;
        std::string error;
        EXPECT_FALSE(ParseHiveText(line + "]\n", parsed, &error)) << depth;
        EXPECT_EQ(error, "line 1: a key path is too deep");
    }
    {
        // A 200000-level tree is built and destroyed within this block; destroying it must not
        // fail however deep it is.
        CRegKeyData tall;
        tall.AddPath(std::vector<WString>(200000, u"k"));
    }

    // The store makes no key deeper than it would read.
    HKEY hKey = nullptr;
    WString deep = u"k";
    for (std::size_t level = 1; level < kMaxKeyDepth; ++level)
        deep += u"\\k";
    // deep has kMaxKeyDepth components; one more is refused with ERROR_INVALID_PARAMETER, matching
    // what the parser would reject.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (deep + u"\\k").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &hKey, nullptr),
        ERROR_INVALID_PARAMETER);
}

TEST(RegistryHiveTest, TextFormRoundTripsAndRefusesMalformedLines)
{
    CRegKeyData root;
    // Names with brackets, a percent sign, a quote and an equals sign test the escaping. The empty
    // key is kept though it has no values, and the root holds a default value.
    root.AddPath(SplitKeyPath(u"Software\\Odd [key] 100%")).SetValue(u"a\"=b", 1, {0x41, 0});
    root.AddPath(SplitKeyPath(u"Software\\Empty"));
    root.SetValue(u"", 4, {1, 2, 3, 4});
    const std::string text = WriteHiveText(root, "test");
    CRegKeyData again;
    ASSERT_TRUE(ParseHiveText(text, again));
    // Writing the parsed tree again gives identical text, so the output is fixed for a given tree.
    EXPECT_EQ(WriteHiveText(again, "test"), text);
    // Key lookup in the parsed tree ignores case.
    ASSERT_NE(again.FindPath(SplitKeyPath(u"software\\EMPTY")), nullptr);

    const char* const malformed[] = {
        "[Software\n",
        "garbage\n",
        "\"name\"=1\n",
        "\"name\"=x:00\n",
        "\"name\"=1:0\n",
        "\"name\"=1:zz\n",
        "\"name=1:00\n",
        "\"na%2\"=1:00\n",
        "\"nul%00\"=1:00\n",
        "[a\\\\b]\n",
        "\"name\"=99999999999:00\n",
    };
    for (const char* text : malformed) {
        CRegKeyData parsed;
        std::string error;
        EXPECT_FALSE(ParseHiveText(text, parsed, &error)) << text;
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    }
}

// Whatever lies where a hive file should be, the store neither hangs nor reads
// through it; what it cannot read it never replaces, and a file it can read but
// not accept (too large, too deep) it sets aside.
TEST_F(RegistryTest, HostileHiveFilesAreNeverReadThroughOrOverwritten)
{
    const std::string outside = TempPath("outside.txt");
    std::string deep;
    // deep has 513 components; deepest, with its last "\k" cut off, has 512.
    for (int level = 0; level < 513; ++level)
        deep += (level ? "\\k" : "k");
    const std::string deepest = deep.substr(0, deep.size() - 2);
    struct Case
    {
        const char* name;
        // Makes what lies at the hive's path.
        std::function<void(const std::string& hive)> make;
        // An errno every read of the file fails with, as a failing disk gives.
        int readFault;
        // Whether "Old" can be read before any write.
        bool oldValueRead;
        // The expected result of creating a key.
        LONG writeResult;
        // Whether the file ends up set aside as a corrupt copy.
        bool setAside;
        // The expected log fragment, or null for a case that must log nothing.
        const char* logged;
    };
    // A read error, a folder, a pipe and links refuse both reading and writing with ERROR_BADDB
    // and are left in place. A link planted at the temporary-file name neither stops the write nor
    // is written through. CR LF and 512 levels read normally; 513 levels or over 16 MB are set
    // aside, and the store starts empty.
    const Case cases[] = {
        {"read error", [](const std::string& hive) { std::ofstream(hive) << HiveText(); }, EIO, false, ERROR_BADDB,
            false, "Input/output error"},
        {"folder", [](const std::string& hive) { std::filesystem::create_directory(hive); }, 0, false, ERROR_BADDB,
            false, "not a regular file"},
        {"named pipe", [](const std::string& hive) { ASSERT_EQ(mkfifo(hive.c_str(), 0600), 0); }, 0, false,
            ERROR_BADDB, false, "not a regular file"},
        {"link to /dev/zero", [](const std::string& hive) { std::filesystem::create_symlink("/dev/zero", hive); },
            0, false, ERROR_BADDB, false, "a link"},
        {"link to a hive elsewhere",
            [&](const std::string& hive) {
                std::ofstream(outside) << HiveText();
                std::filesystem::create_symlink(outside, hive);
            },
            0, false, ERROR_BADDB, false, "a link"},
        {"planted temporary file",
            [&](const std::string& hive) {
                std::ofstream(hive) << HiveText();
                std::ofstream(outside) << "not the store's";
                std::filesystem::create_symlink(outside, hive + ".tmp");
            },
            0, true, ERROR_SUCCESS, false, nullptr},
        {"CR LF",
            [](const std::string& hive) {
                std::ofstream(hive) << "; edited elsewhere\r\n[Software\\Test]\r\n\"Old\"=4:07000000\r\n";
            },
            0, true, ERROR_SUCCESS, false, nullptr},
        {"512 keys deep", [&](const std::string& hive) { std::ofstream(hive) << HiveText("[" + deepest + "]\n"); },
            0, true, ERROR_SUCCESS, false, nullptr},
        {"513 keys deep", [&](const std::string& hive) { std::ofstream(hive) << HiveText("[" + deep + "]\n"); },
            0, false, ERROR_SUCCESS, true, "too deep"},
        {"over 16 MB",
            [](const std::string& hive) {
                std::ofstream(hive) << HiveText("\"Big\"=3:" + std::string(16 * 1024 * 1024, '0') + "\n");
            },
            0, false, ERROR_SUCCESS, true, "larger than"},
    };
    // A store that waits on a pipe or reads /dev/zero for ever fails here, not in the time-out.
    alarm(60);
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so files from earlier cases cannot affect it.
        const std::string folder = TempPath("case" + std::to_string(++number) + "/");
        std::filesystem::create_directories(folder);
        setenv("MIREL_REGISTRY_DIR", folder.c_str(), 1);
        const std::string hive = folder + "user.reg";
        c.make(hive);
        // A snapshot of the outside file, taken before the store runs, to show that nothing was
        // written through a link to it.
        const std::string before = ReadFile(outside);
        std::vector<std::string> lines;
        SetPlatformLogSink([&lines](const std::string& line) { lines.push_back(line); });
        // Every read of the hive fails with this errno until the fault is cleared below, before
        // the checks that read again.
        SetHiveReadFault(c.readFault);

        DWORD type = 0;
        std::vector<BYTE> data;
        EXPECT_EQ(Query(HKEY_CURRENT_USER, u"Software\\Test", u"Old", type, data), c.oldValueRead);
        HKEY hKey = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                      nullptr),
            c.writeResult);
        // Only a successful create leaves a handle to close.
        if (c.writeResult == ERROR_SUCCESS)
            RegCloseKey(hKey);

        SetHiveReadFault(0);
        SetPlatformLogSink(nullptr);
        EXPECT_EQ(HasCorruptCopy(folder), c.setAside);
        EXPECT_EQ(ReadFile(outside), before) << "written through a link";
        std::string log;
        for (const std::string& line : lines)
            log += line + "\n";
        if (c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
        struct stat info;
        if (c.writeResult == ERROR_SUCCESS) {
            // Written, as a regular file of its own, holding what could be read.
            ASSERT_EQ(lstat(hive.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            // The rewritten file keeps the old value exactly when it could be read, and it holds
            // the new key.
            EXPECT_EQ(Query(HKEY_CURRENT_USER, u"Software\\Test", u"Old", type, data), c.oldValueRead);
            HKEY hNew = nullptr;
            EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, KEY_READ, &hNew), ERROR_SUCCESS);
            RegCloseKey(hNew);
        } else if (c.readFault != 0) {
            // Once it reads again, every value is still there.
            EXPECT_TRUE(Query(HKEY_CURRENT_USER, u"Software\\Test", u"Old", type, data));
        }
    }
    // The alarm is cancelled once every case has finished.
    alarm(0);
}
