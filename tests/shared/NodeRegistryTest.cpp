/*
 * Tests saving a Node tree to the registry store and loading it back. Each set value is stored as
 * text with a type digit, a colon and a blank in front (1 float, 2 int, 3 string), and a path with
 * slashes becomes nested subkeys. Loading merges the stored values into whatever the tree already
 * holds. The tests cover hand-written values, long and unterminated values, logging of bad names,
 * a size limit on writes, read-only roots, the decimal point under a comma locale, and a save
 * killed midway leaving the whole old or the whole new tree.
 */
#include "shared/Node.h"

#include "shared/WinUtils.h"
#include "platform/diag.h"
#include "platform/paths.h"
#include "CommaLocale.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
const WString kKey = u"Software\\Quillbrook\\Mirel Pond - Vandolin 3D Screensaver";

class NodeRegistryTest : public CTempDirTest
{
protected:
    // Stores a raw value, as another program or a hand edit might.
    void StoreRaw(const WString& name, DWORD type, const WString& text, bool terminated = true)
    {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey,
                      nullptr),
            ERROR_SUCCESS);
        // The size is in bytes: two per UTF-16 unit, plus two for the terminator when asked. For
        // example, "3: ab" unterminated gives 5 * 2 = 10.
        const DWORD size = static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * 2);
        ASSERT_EQ(RegSetValueExW(hKey, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()), size),
            ERROR_SUCCESS);
        RegCloseKey(hKey);
    }

    WString Raw(const WString& key, const WString& name)
    {
        WString text;
        // EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, key, name, text, true), S_OK) << Utf16ToUtf8(name);
        return text;
    }
};

Node SampleTree(float f, int i, const WString& s)
{
    Node tree;
    tree.At(u"Volume") = Node::Value(f);
    tree.At(u"Quality") = Node::Value(i);
    tree.At(u"Language") = Node::Value(s);
    tree.At(u"Monitors/1/Resolution") = Node::Value(i * 2);
    // At with no value creates an unset node, and the store gets no entry for it. Resolution is i
    // * 2.
    tree.At(u"Unset");
    return tree;
}
} // namespace

TEST_F(NodeRegistryTest, TreeRoundTripsThroughTheStoreAcrossProcesses)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(SampleTree(0.5f, 15, u"de").SaveToRegistry(HKEY_LOCAL_MACHINE, kKey) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // The float is written with six decimals, and the nested path becomes a value under the subkey
    // Monitors\1, holding 15 * 2 = 30.
    EXPECT_EQ(Raw(kKey, u"Volume"), u"1: 0.500000");
    EXPECT_EQ(Raw(kKey, u"Quality"), u"2: 15");
    EXPECT_EQ(Raw(kKey, u"Language"), u"3: de");
    EXPECT_EQ(Raw(kKey + u"\\Monitors\\1", u"Resolution"), u"2: 30");
    WString unset;
    // The unset node wrote no value, so reading it fails.
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, kKey, u"Unset", unset, true), E_FAIL);

    Node loaded;
    ASSERT_TRUE(loaded.LoadFromRegistry(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_EQ(loaded.At(u"Volume").GetType(), Node::TypeFloat);
    EXPECT_FLOAT_EQ(loaded.At(u"Volume").AsFloat(), 0.5f);
    EXPECT_EQ(loaded.At(u"Quality").AsInt(), 15);
    EXPECT_EQ(loaded.At(u"Language").AsString(), u"de");
    EXPECT_EQ(loaded.At(u"Monitors/1/Resolution").AsInt(), 30);
}

TEST_F(NodeRegistryTest, ValueTextsLoadAsTheirType)
{
    struct Case
    {
        const char16_t* name;
        WString data;
        Node::Type type;
        float f;
        int i;
        WString s;
    };
    // Per the expected results, only a single digit 1 to 3 followed by a colon and a blank gives a
    // typed value. Ints take 0 and 0x prefixes as octal and hex, and strings skip leading blanks
    // and stop at the next one. A float text with no number still loads as a float of 0, and
    // anything else gives TypeUnset.
    const Case cases[] = {
        {u"OnlyStringPrefix", u"3: ", Node::TypeString, 0, 0, u""},
        {u"OnlyIntPrefix", u"2: ", Node::TypeInt, 0, 0, u""},
        {u"FloatLetter", u"1: x", Node::TypeFloat, 0, 0, u""},
        {u"Negative", u"1: -2.250000", Node::TypeFloat, -2.25f, 0, u""},
        {u"Tab", u"3: before\tafter", Node::TypeString, 0, 0, u"before"},
        {u"Blanks", u"3:   \t text", Node::TypeString, 0, 0, u"text"},
        {u"Octal", u"2: 010", Node::TypeInt, 0, 8, u""},
        {u"Hex", u"2: 0x10", Node::TypeInt, 0, 16, u""},
        {u"MinusOne", u"2: -1", Node::TypeInt, 0, -1, u""},
        {u"TypeZero", u"0: 5", Node::TypeUnset, 0, 0, u""},
        {u"TypeFour", u"4: 5", Node::TypeUnset, 0, 0, u""},
        {u"NoBlank", u"2:5", Node::TypeUnset, 0, 0, u""},
        {u"NoPrefix", u"hello", Node::TypeUnset, 0, 0, u""},
        {u"TwoDigits", u"12: 5", Node::TypeUnset, 0, 0, u""},
    };
    for (const Case& c : cases)
        StoreRaw(c.name, REG_SZ, c.data);
    StoreRaw(u"PlayList", REG_SZ, u"/music/a.ogg\n/music/b.ogg");
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_SET_VALUE, &hKey), ERROR_SUCCESS);
    const DWORD number = 0x20203A32; // "2: " as bytes, but a REG_DWORD... still no text of ours
    RegSetValueExW(hKey, u"Dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    RegCloseKey(hKey);

    Node tree;
    ASSERT_TRUE(tree.LoadFromRegistry(HKEY_LOCAL_MACHINE, kKey));
    for (const Case& c : cases) {
        const std::string name = Utf16ToUtf8(c.name);
        const Node::Value& value = tree.At(c.name);
        EXPECT_EQ(value.GetType(), c.type) << name;
        EXPECT_FLOAT_EQ(value.AsFloat(), c.f) << name;
        EXPECT_EQ(value.AsInt(), c.i) << name;
        EXPECT_EQ(value.AsString(), c.s) << name;
    }
    // PlayList has no type prefix and Dword is not a string, so neither becomes a typed entry.
    EXPECT_FALSE(tree.Exists(u"PlayList", Node::TypeString));
    EXPECT_FALSE(tree.Exists(u"Dword", Node::TypeInt));
}

TEST_F(NodeRegistryTest, EachValueIsReadWholeAndOnItsOwn)
{
    // A short value stored without a terminator after a longer one; a string far
    // longer than any fixed buffer.
    StoreRaw(u"A", REG_SZ, u"3: a much longer text than the next");
    // Unterminated B is 10 bytes. Loading must give exactly ab, with nothing carried over from the
    // longer A.
    StoreRaw(u"B", REG_SZ, u"3: ab", false);
    const WString longText(5000, u'x');
    Node tree;
    tree.At(u"Long") = Node::Value(longText);
    ASSERT_TRUE(tree.SaveToRegistry(HKEY_LOCAL_MACHINE, kKey));

    Node loaded;
    ASSERT_TRUE(loaded.LoadFromRegistry(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_EQ(loaded.At(u"B").AsString(), u"ab");
    EXPECT_EQ(loaded.At(u"Long").AsString(), longText);
}

TEST_F(NodeRegistryTest, LoadingMergesIntoTheDefaults)
{
    Node stored;
    stored.At(u"Language") = Node::Value(u"de");
    stored.At(u"Monitors/1/Quality") = Node::Value(3);
    ASSERT_TRUE(stored.SaveToRegistry(HKEY_LOCAL_MACHINE, kKey));
    // An empty text is not written: the stored one comes back on the next load.
    stored.At(u"Language") = Node::Value(u"");
    ASSERT_TRUE(stored.SaveToRegistry(HKEY_LOCAL_MACHINE, kKey));
    // A value beside a subkey of the same name replaces the subtree entry.
    StoreRaw(u"Monitors", REG_SZ, u"2: 9");

    Node settings;
    settings.At(u"Antialiasing") = Node::Value(4);
    settings.At(u"Language") = Node::Value(u"en");
    // Antialiasing exists only in the defaults and stays. Language comes from the store, and
    // Monitors holds 9 in place of its subtree.
    ASSERT_TRUE(settings.LoadFromRegistry(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_EQ(settings.At(u"Antialiasing").AsInt(), 4);
    EXPECT_EQ(settings.At(u"Language").AsString(), u"de");
    EXPECT_EQ(settings.At(u"Monitors").AsInt(), 9);

    Node untouched;
    untouched.At(u"Kept") = Node::Value(1);
    // A missing key gives false and leaves the tree as it was.
    EXPECT_FALSE(untouched.LoadFromRegistry(HKEY_LOCAL_MACHINE, u"Software\\Missing"));
    EXPECT_EQ(untouched.GetEntries().size(), 1u);
}

TEST_F(NodeRegistryTest, ValueNameThroughANonSubtreeIsSkippedAndLogged)
{
    StoreRaw(u"Language", REG_SZ, u"3: de");
    // This name passes through Language, which is a plain value, so it cannot be placed. It is
    // skipped and logged once, quoted, and the load still succeeds with the other values.
    StoreRaw(u"Language/Sub", REG_SZ, u"2: 1");
    StoreRaw(u"Zeta", REG_SZ, u"2: 7");
    std::vector<std::string> lines;
    SetPlatformLogSink([&lines](const std::string& line) { lines.push_back(line); });

    Node tree;
    const bool loaded = tree.LoadFromRegistry(HKEY_LOCAL_MACHINE, kKey);
    SetPlatformLogSink(nullptr);

    EXPECT_TRUE(loaded);
    EXPECT_EQ(tree.At(u"Language").AsString(), u"de");
    EXPECT_EQ(tree.At(u"Zeta").AsInt(), 7);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"Language/Sub\""), std::string::npos) << lines[0];
}

// The store keeps a text as hex of UTF-16: 80,000 tracks make a play
// list past what the store reads. Such a write is refused, and the next start
// (a fresh read) still finds every setting and the old list; a long list that
// fits is written.
TEST_F(NodeRegistryTest, AWriteThatWouldOutgrowWhatTheStoreReadsIsRefusedAndEverySettingStays)
{
    ASSERT_TRUE(SampleTree(0.5f, 15, u"de").SaveToRegistry(HKEY_LOCAL_MACHINE, kKey));
    const WString oldList = u"/music/a.ogg\n/music/b.ogg\n";
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kKey, u"PlayList", oldList, true), S_OK);
    // Each line is 55 characters: 38 of folder, six digits for 100000 + i, and 11 for " track.mp3"
    // with its newline. So 80,000 lines make 4.4 million characters and 40,000 make half that.
    const auto listOf = [](int tracks) {
        WString list;
        for (int i = 0; i < tracks; ++i)
            list += u"/home/someone/Music/A long album name/" + Utf8ToUtf16(std::to_string(100000 + i)) + u" track.mp3\n";
        return list;
    };
    std::vector<std::string> lines;
    SetPlatformLogSink([&lines](const std::string& line) { lines.push_back(line); });
    const HRESULT refused = WriteRegistryString(HKEY_LOCAL_MACHINE, kKey, u"PlayList", listOf(80000), true);
    SetPlatformLogSink(nullptr);
    // The refused write returns E_FAIL and logs exactly one line.
    EXPECT_EQ(refused, E_FAIL);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("the change is not written"), std::string::npos) << lines[0];

    Node loaded;
    ASSERT_TRUE(loaded.LoadFromRegistry(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_FLOAT_EQ(loaded.At(u"Volume").AsFloat(), 0.5f);
    EXPECT_EQ(loaded.At(u"Quality").AsInt(), 15);
    EXPECT_EQ(loaded.At(u"Language").AsString(), u"de");
    EXPECT_EQ(loaded.At(u"Monitors/1/Resolution").AsInt(), 30);
    EXPECT_EQ(Raw(kKey, u"PlayList"), oldList);
    // No file with ".corrupt-" in its name may appear in the store's folder after the refused
    // write.
    for (const auto& entry : std::filesystem::directory_iterator(GetRegistryFolder()))
        EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos) << entry.path();

    const WString fits = listOf(40000);
    EXPECT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kKey, u"PlayList", fits, true), S_OK);
    EXPECT_EQ(Raw(kKey, u"PlayList"), fits);
}

TEST_F(NodeRegistryTest, SaveFailsWithoutTheRightToWrite)
{
    // Marking HKLM read-only through this variable makes the save fail there, while the same tree
    // still saves under HKEY_CURRENT_USER.
    setenv("MIREL_REGISTRY_READONLY", "HKLM", 1);
    EXPECT_FALSE(SampleTree(1.0f, 1, u"x").SaveToRegistry(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_TRUE(SampleTree(1.0f, 1, u"x").SaveToRegistry(HKEY_CURRENT_USER, kKey));
}

TEST_F(NodeRegistryTest, FloatsAreStoredWithAPointInAnyLocale)
{
    if (!SwitchToCommaLocale(m_TempDir))
        GTEST_SKIP() << "no de_DE locale can be built here";
    Node tree;
    tree.At(u"Volume") = Node::Value(0.5f);
    const bool saved = tree.SaveToRegistry(HKEY_LOCAL_MACHINE, kKey);
    Node loaded;
    StoreRaw(u"Speed", REG_SZ, u"1: 1.25");
    const bool read = loaded.LoadFromRegistry(HKEY_LOCAL_MACHINE, kKey);
    // The C locale is restored before any ASSERT, because a failing ASSERT returns at once and
    // would leave the comma locale in place.
    RestoreCLocale();
    ASSERT_TRUE(saved && read);
    EXPECT_EQ(Raw(kKey, u"Volume"), u"1: 0.500000");
    EXPECT_FLOAT_EQ(loaded.At(u"Speed").AsFloat(), 1.25f);
}

// A writer killed at any moment leaves a store that loads, and a saved tree that is
// all old or all new: a save is one replacement of the file.
TEST_F(NodeRegistryTest, KilledWriterLeavesTheWholeOldOrTheWholeNewTree)
{
    const Node before = SampleTree(0.25f, 1, u"old");
    const Node after = SampleTree(0.75f, 2, u"new");
    ASSERT_TRUE(before.SaveToRegistry(HKEY_LOCAL_MACHINE, kKey));

    // A fixed seed gives the same delays, up to 20 ms each, on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
    int mixed = 0;
    for (int round = 0; round < 60; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child alternates the new and old trees without end, starting with the new one,
            // until SIGKILL stops it at a random moment.
            for (int i = 0;; ++i)
                (i % 2 ? before : after).SaveToRegistry(HKEY_LOCAL_MACHINE, kKey);
        }
        usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        Node loaded;
        ASSERT_TRUE(loaded.LoadFromRegistry(HKEY_LOCAL_MACHINE, kKey)) << "round " << round;
        const float volume = loaded.At(u"Volume").AsFloat();
        const int quality = loaded.At(u"Quality").AsInt();
        const WString language = loaded.At(u"Language").AsString();
        const int resolution = loaded.At(u"Monitors/1/Resolution").AsInt();
        // In SampleTree, Resolution is twice Quality, so it is 2 for the old tree and 4 for the
        // new.
        const bool old = volume == 0.25f && quality == 1 && language == u"old" && resolution == 2;
        const bool young = volume == 0.75f && quality == 2 && language == u"new" && resolution == 4;
        if (!old && !young)
            ++mixed;
    }
    EXPECT_EQ(mixed, 0) << "trees of mixed old and new values out of 60";
    // One clean save runs after the last kill, and then no corrupt or temporary file may remain in
    // the store's folder.
    ASSERT_TRUE(before.SaveToRegistry(HKEY_LOCAL_MACHINE, kKey));
    for (const auto& entry : std::filesystem::directory_iterator(TempPath("registry"))) {
        EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos) << entry.path();
        // A killed writer's temporary file goes with the next write.
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}
