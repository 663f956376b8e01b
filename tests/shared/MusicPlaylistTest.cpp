/*
 * Tests CMusicPlaylist: loading a newline-separated list against a base folder, reading M3U files
 * in UTF-8, Latin-1 and UTF-16, logging each entry left out, refusing oversized or non-regular
 * inputs, joining the list back into text, and keeping a shuffled order equal to random one-by-one
 * insertion. The fixture builds real files under the temporary folder from CTempDirTest, because
 * Load and LoadM3u keep a line only when it names an existing regular file. Tests that check
 * logging install a sink with SetPlatformLogSink just before the call and clear it right after, so
 * only lines from that call are collected.
 */
#include "shared/MusicPlaylist.h"

#include "TestEnvironment.h"
#include "shared/WinUtils.h"
#include "platform/crand.h"
#include "platform/diag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
class MusicPlaylistTest : public CTempDirTest
{
protected:
    // Creates the file (and its folders); returns its path as wide text.
    WString Touch(const std::string& name)
    {
        // TempPath gives UTF-8 text. The folders are created first because the ofstream does not
        // create them, and one byte of content makes the file exist.
        const std::filesystem::path path = std::filesystem::path(TempPath(name));
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return Utf8ToWide(TempPath(name));
    }

    // Binary mode writes the bytes unchanged, so CR, BOM and UTF-16 bytes reach the file exactly
    // as given.
    void WriteBytes(const std::string& name, const std::string& bytes)
    {
        std::ofstream(TempPath(name), std::ios::binary) << bytes;
    }

    // Copies the list out through GetCount and GetItem, so a whole order can be compared with one
    // EXPECT_EQ.
    static std::vector<WString> Items(const CMusicPlaylist& playlist)
    {
        std::vector<WString> items;
        for (std::size_t i = 0; i < playlist.GetCount(); ++i)
            items.push_back(playlist.GetItem(i));
        return items;
    }
};
} // namespace

TEST_F(MusicPlaylistTest, LoadKeepsLinesThatNameExistingFiles)
{
    const WString song = Touch("music/song.mp3");
    const WString other = Touch("other.ogg");
    const WString folder = Utf8ToWide(TempPath("music"));
    const WString base = Utf8ToWide(TempPath("music/"));

    CMusicPlaylist playlist;
    // The text holds a blank line, a comment, an absolute path, a bare name under base, the folder
    // itself, an absolute path followed by CR LF, a missing bare name, a missing absolute path,
    // and a last line with no newline. Only three of these survive.
    const WString text = u"\n#EXTM3U\n" + other + u"\nsong.mp3\n" + folder + u"\n" + other + u"\r\nmissing.mp3\n" +
        Utf8ToWide(TempPath("nothing.mp3")) + u"\n" + song;
    EXPECT_TRUE(playlist.Load(text, base));
    // Absolute lines stay as they are, relative ones get the base folder; a
    // folder is no track; a line with a CR names no file.
    EXPECT_EQ(Items(playlist), (std::vector<WString>{other, base + u"song.mp3", song}));

    // Without a base folder a bare name does not resolve; the earlier entries still count.
    EXPECT_TRUE(playlist.Load(u"song.mp3\n", u""));
    // Load returned true although this call added nothing, so the result follows whether the list
    // holds entries. The three entries from the earlier call remain.
    EXPECT_EQ(playlist.GetCount(), 3u);

    CMusicPlaylist empty;
    // An empty text, or one whose lines are all blank, comments or missing files, gives false on
    // an empty list.
    EXPECT_FALSE(empty.Load(u"", u""));
    EXPECT_FALSE(empty.Load(u"\n#only a comment\nmissing.mp3\n", base));
}

TEST_F(MusicPlaylistTest, OverlongLineIsSkippedAlone)
{
    const WString song = Touch("song.mp3");
    const std::string root = TempPath("");
    // Extra slashes keep naming the same file, so the path can be made any length.
    const auto padded = [&](std::size_t length) {
        // The result is exactly length characters. For a 7-byte root and length 5000, that is 4985
        // slashes plus the 8 bytes of song.mp3.
        return Utf8ToWide(root + std::string(length - root.size() - 8, '/') + "song.mp3");
    };
    CMusicPlaylist playlist;
    // The 5000-byte line is left out on its own, while the 4095-byte line naming the same file and
    // the line after it still load.
    EXPECT_TRUE(playlist.Load(padded(5000) + u"\n" + padded(4095) + u"\n" + song + u"\n", u""));
    EXPECT_EQ(Items(playlist), (std::vector<WString>{padded(4095), song}));
}

TEST_F(MusicPlaylistTest, EveryEntryLeftOutIsLoggedOnceByName)
{
    const WString song = Touch("music/song.mp3");
    const std::string missing = TempPath("nothing.mp3");
    std::vector<std::string> lines;
    SetPlatformLogSink([&lines](const std::string& line) { lines.push_back(line); });
    CMusicPlaylist playlist;
    // The last line is a slash plus kMaxPathBytes characters, one past the limit, which the log
    // reports as 4097 bytes. The comment line logs nothing, and the bare name is logged as
    // written.
    playlist.Load(u"#comment\nmissing.mp3\n" + song + u"\n" + Utf8ToWide(missing) + u"\n/" +
                      WString(CMusicPlaylist::kMaxPathBytes, u'x') + u"\n",
        Utf8ToWide(TempPath("music/")));
    SetPlatformLogSink(nullptr);
    EXPECT_EQ(Items(playlist), (std::vector<WString>{song}));
    EXPECT_EQ(lines, (std::vector<std::string>{"Playlist: missing.mp3 does not exist; left out",
                         "Playlist: " + missing + " does not exist; left out",
                         "Playlist: a line of 4097 bytes is too long for a path; left out"}));
}

TEST_F(MusicPlaylistTest, AListOfHalfAMillionMissingPathsLogsTheFirstTwentyAndACount)
{
    const WString song = Touch("lists/song.mp3");
    std::string m3u = "#EXTM3U\nsong.mp3\n";
    // With 466000 missing entries, the first kLoggedLeftOut are logged by name and the other
    // 466000 − 20 = 465980 are counted in one closing line.
    for (int i = 0; i < 466000; ++i)
        m3u += "gone/track-" + std::to_string(i) + ".mp3\n";
    WriteBytes("lists/big.m3u", m3u);
    std::vector<std::string> lines;
    SetPlatformLogSink([&lines](const std::string& line) { lines.push_back(line); });
    CMusicPlaylist playlist;
    EXPECT_TRUE(playlist.LoadM3u(Utf8ToWide(TempPath("lists/big.m3u"))));
    SetPlatformLogSink(nullptr);
    EXPECT_EQ(Items(playlist), std::vector<WString>{song});
    // lines[19] is the last named entry and lines[20] is the summary, so kLoggedLeftOut is 20
    // here.
    ASSERT_EQ(lines.size(), CMusicPlaylist::kLoggedLeftOut + 1);
    EXPECT_EQ(lines[0], "Playlist: gone/track-0.mp3 does not exist; left out");
    EXPECT_EQ(lines[19], "Playlist: gone/track-19.mp3 does not exist; left out");
    EXPECT_EQ(lines[20], "Playlist: … and 465980 more left out");
}

TEST_F(MusicPlaylistTest, OnlyRegularFilesAreTracksOrLists)
{
    const WString song = Touch("music/song.mp3");
    // A FIFO, a folder and a symlink, each named like a track, show that the file kind is tested
    // after following links.
    ASSERT_EQ(mkfifo(TempPath("music/pipe.mp3").c_str(), 0600), 0);
    std::filesystem::create_directories(TempPath("music/folder.mp3"));
    std::filesystem::create_symlink(TempPath("music/song.mp3"), TempPath("music/link.mp3"));
    const struct
    {
        const char* m_Line;
        bool m_bKept;
    } cases[] = {{"song.mp3", true}, {"link.mp3", true}, {"pipe.mp3", false}, {"folder.mp3", false},
        {"/dev/zero", false}, {"/dev/null", false}};
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        SetPlatformLogSink([&lines](const std::string& line) { lines.push_back(line); });
        CMusicPlaylist playlist;
        playlist.Load(Utf8ToWide(c.m_Line), Utf8ToWide(TempPath("music/")));
        SetPlatformLogSink(nullptr);
        EXPECT_EQ(playlist.GetCount(), c.m_bKept ? 1u : 0u) << c.m_Line;
        // Absolute lines are logged as given, and relative ones appear joined to the base folder.
        const std::string path = c.m_Line[0] == '/' ? c.m_Line : TempPath("music/") + c.m_Line;
        EXPECT_EQ(lines, c.m_bKept ? std::vector<std::string>{}
                                   : std::vector<std::string>{"Playlist: " + path + " is not a regular file; left out"})
            << c.m_Line;
    }

    // A pipe, a device or a folder chosen as the list itself is not read (a pipe
    // would block the dialog until something writes to it).
    for (const std::string& list : {TempPath("music/pipe.mp3"), std::string("/dev/zero"), TempPath("music")}) {
        std::vector<std::string> lines;
        SetPlatformLogSink([&lines](const std::string& line) { lines.push_back(line); });
        CMusicPlaylist playlist;
        std::promise<bool> done;
        std::future<bool> result = done.get_future();
        // LoadM3u runs on its own thread, so a read that blocks shows up as a timeout instead of
        // hanging the whole test.
        std::thread reader([&] { done.set_value(playlist.LoadM3u(Utf8ToWide(list))); });
        // On timeout the thread must still be unblocked and joined before this iteration ends,
        // because the lambda holds playlist, done and list by reference.
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << list << " blocked the read";
            // A writer that comes and goes lets the blocked read end.
            const int fd = open(list.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
        }
        reader.join();
        SetPlatformLogSink(nullptr);
        // Each refused list returns false and logs once with "not read", while entries inside a
        // list are "left out".
        EXPECT_FALSE(result.get()) << list;
        EXPECT_EQ(lines, std::vector<std::string>{"Playlist: " + list + " is not a regular file; not read"});
    }
}

TEST_F(MusicPlaylistTest, M3uLinesAreDecodedAndResolvedAgainstItsFolder)
{
    const WString song = Touch("lists/song.mp3");
    const WString umlaut = Touch("lists/Müller – Straße.flac");
    const WString latin1 = Touch("lists/café.ogg");
    const WString absolute = Touch("elsewhere/track.wav");
    Touch("track.wav"); // must not be taken for the absolute line

    // The bytes cover a BOM, CR LF and bare LF endings, an EXTINF line, a line ending in CR CR LF,
    // a line that is not valid UTF-8, a missing file, a blank line, and a last absolute path
    // without a newline.
    WriteBytes("lists/mix.m3u",
        "\xEF\xBB\xBF#EXTM3U\r\n"
        "#EXTINF:123,Artist - Title\r\n"
        "song.mp3\r\r\n" // converted to CR LF twice
        "M\xC3\xBCller \xE2\x80\x93 Stra\xC3\x9F" "e.flac\r\n"
        "caf\xE9.ogg\n" // an older player's Latin-1
        "missing.mp3\r\n"
        "\r\n" +
        TempPath("elsewhere/track.wav"));

    CMusicPlaylist playlist;
    EXPECT_TRUE(playlist.LoadM3u(Utf8ToWide(TempPath("lists/mix.m3u"))));
    // The comment lines, the missing file and the blank line are dropped, and the rest keep their
    // file order.
    EXPECT_EQ(Items(playlist), (std::vector<WString>{song, umlaut, latin1, absolute}));

    CMusicPlaylist none;
    // A list file that does not exist gives false.
    EXPECT_FALSE(none.LoadM3u(Utf8ToWide(TempPath("no-such.m3u"))));
}

TEST_F(MusicPlaylistTest, Utf16M3uIsReadInEitherByteOrder)
{
    const WString song = Touch("lists/song.mp3");
    const WString umlaut = Touch("lists/Müller – Straße.flac");
    const WString text = u"#EXTM3U\r\nsong.mp3\r\nM\u00fcller \u2013 Stra\u00dfe.flac\r\nmissing.mp3";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // The BOM comes first in the chosen order, then each UTF-16 unit is split into its high
        // and low byte. For example, 'M' (0x004D) becomes 4D 00 little-endian and 00 4D
        // big-endian. Every character here fits one char16_t.
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t c : text) {
            const char high = static_cast<char>(c >> 8);
            const char low = static_cast<char>(c & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        WriteBytes("lists/wide.m3u", bytes);
        CMusicPlaylist playlist;
        EXPECT_TRUE(playlist.LoadM3u(Utf8ToWide(TempPath("lists/wide.m3u"))));
        EXPECT_EQ(Items(playlist), (std::vector<WString>{song, umlaut}));
    }
}

TEST_F(MusicPlaylistTest, OversizedM3uIsRefusedAndLogged)
{
    Touch("song.mp3");
    // The file is kMaxM3uBytes plus the 9 bytes of its first line, so it is over the limit even
    // though that line names a real file. The whole list is refused, not cut short.
    WriteBytes("big.m3u", "song.mp3\n" + std::string(CMusicPlaylist::kMaxM3uBytes, '#'));
    std::vector<std::string> lines;
    SetPlatformLogSink([&lines](const std::string& line) { lines.push_back(line); });
    CMusicPlaylist playlist;
    const bool loaded = playlist.LoadM3u(Utf8ToWide(TempPath("big.m3u")));
    SetPlatformLogSink(nullptr);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(playlist.GetCount(), 0u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("big.m3u is larger than"), std::string::npos) << lines[0];
}

TEST_F(MusicPlaylistTest, JoinRoundTripsThroughTheStoredPlayList)
{
    const WString key = u"Software\\Quillbrook\\Mirel Pond - Vandolin 3D Screensaver";
    const std::vector<WString> songs = {Touch("a song.mp3"), Touch("Песня.ogg")};

    CMusicPlaylist playlist;
    WString text;
    // Joining an empty list gives an empty text.
    playlist.Join(text);
    EXPECT_EQ(text, u"");

    for (const WString& song : songs)
        playlist.Add(song);
    playlist.Join(text);
    // Every entry is followed by a newline, the last one included.
    EXPECT_EQ(text, songs[0] + u"\n" + songs[1] + u"\n");
    // The text is stored as PlayList, read back, and loaded with no base folder, which works
    // because Touch returns absolute paths.
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, key, u"PlayList", text, true), S_OK);

    WString stored;
    ASSERT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, key, u"PlayList", stored, true), S_OK);
    CMusicPlaylist reloaded;
    EXPECT_TRUE(reloaded.Load(stored, u""));
    EXPECT_EQ(Items(reloaded), songs);
}

TEST_F(MusicPlaylistTest, IndexesPastTheEndAreHarmless)
{
    CMusicPlaylist playlist;
    // GetItem past the end returns an empty text and Remove past the end does nothing.
    // static_cast<size_t>(-1) is the largest possible index.
    EXPECT_EQ(playlist.GetItem(0), u"");
    playlist.Remove(0);
    playlist.Add(u"a");
    playlist.Add(u"b");
    playlist.Add(u"c");
    playlist.Remove(3);
    playlist.Remove(static_cast<std::size_t>(-1));
    EXPECT_EQ(playlist.GetItem(3), u"");
    playlist.Remove(1);
    EXPECT_EQ(Items(playlist), (std::vector<WString>{u"a", u"c"}));
}

TEST(MusicPlaylistShuffleTest, ShuffledAddsReachEveryOrder)
{
    // The fixed seed makes the 200 rounds repeatable. Three items have 3! = 6 orders, and every
    // one must appear.
    CSRand(7);
    std::set<std::vector<WString>> orders;
    for (int round = 0; round < 200; ++round) {
        CMusicPlaylist playlist;
        playlist.SetShuffle(true);
        playlist.Add(u"1");
        // A single entry has only one place, so it is first whatever the shuffle.
        EXPECT_EQ(playlist.GetItem(0), u"1");
        playlist.Add(u"2");
        playlist.Add(u"3");
        std::vector<WString> order;
        for (std::size_t i = 0; i < playlist.GetCount(); ++i)
            order.push_back(playlist.GetItem(i));
        orders.insert(order);
    }
    EXPECT_EQ(orders.size(), 6u);
}

namespace
{
// The list as it always was: each shuffled entry put in its place on its own.
class CInsertedOneByOne
{
public:
    void SetShuffle(bool bShuffle) { m_bShuffle = bShuffle; }
    void Add(const WString& path)
    {
        // Each shuffled add takes one CRand draw and picks a slot from 0 to size inclusive. For
        // example, 5 items and a draw of 13 put the new item at 13 % 6 = 1. An unshuffled add
        // takes no draw and goes to the end.
        const std::size_t position =
            m_bShuffle ? static_cast<std::size_t>(CRand()) % (m_Items.size() + 1) : m_Items.size();
        m_Items.insert(m_Items.begin() + static_cast<std::ptrdiff_t>(position), path);
    }
    std::size_t GetCount() const { return m_Items.size(); }
    // RunShuffleScript only passes indexes below GetCount(), so GetItem and Remove take them as
    // they are.
    WString GetItem(std::size_t index) const { return m_Items[index]; }
    void Remove(std::size_t index) { m_Items.erase(m_Items.begin() + static_cast<std::ptrdiff_t>(index)); }
    // Appends to text without clearing it, so callers pass an empty string.
    void Join(WString& text) const
    {
        for (const WString& item : m_Items)
            text += item + u'\n';
    }

private:
    std::vector<WString> m_Items;
    bool m_bShuffle = false;
};

// One run: the number of adds, the seed, and how often to read, remove or add in order, each
// checked against the add number i.
struct CShuffleScript
{
    int m_Adds;
    unsigned m_Seed;
    int m_ReadEvery;    // 0: read only at the end
    int m_RemoveEvery;  // 0: never
    int m_InOrderEvery; // every so many adds with shuffle off; 0: never
};

// What a run saw: the count after each add and removal, each item read, the final order from Join,
// and the generator's next number afterwards.
struct CShuffleTrace
{
    std::vector<std::size_t> m_Counts;
    std::vector<WString> m_Reads;
    std::vector<WString> m_Order;
    int m_NextRand;
};

template <typename List>
CShuffleTrace RunShuffleScript(const CShuffleScript& script)
{
    CShuffleTrace trace;
    CSRand(script.m_Seed);
    List list;
    for (int i = 1; i <= script.m_Adds; ++i) {
        // Shuffle is off only when i is a multiple of m_InOrderEvery.
        const bool bInOrder = script.m_InOrderEvery != 0 && i % script.m_InOrderEvery == 0;
        list.SetShuffle(!bInOrder);
        list.Add(u"t" + Utf8ToWide(std::to_string(i)));
        trace.m_Counts.push_back(list.GetCount());
        if (script.m_ReadEvery != 0 && i % script.m_ReadEvery == 0)
            trace.m_Reads.push_back(list.GetItem(static_cast<std::size_t>(i * 31) % list.GetCount()));
        if (script.m_RemoveEvery != 0 && i % script.m_RemoveEvery == 0) {
            // The removal index is i*17 modulo the count, taken after an add, so the list is never
            // empty here.
            list.Remove(static_cast<std::size_t>(i * 17) % list.GetCount());
            trace.m_Counts.push_back(list.GetCount());
        }
    }
    // Read through Join, the first read for scripts that read nothing before.
    WString text;
    list.Join(text);
    // Each entry ends in a newline, so every find succeeds and start lands exactly on text.size()
    // after the last entry.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find(u'\n', start);
        trace.m_Order.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Any other user of the generator sees the same numbers after the list.
    trace.m_NextRand = CRand();
    return trace;
}
} // namespace

TEST(MusicPlaylistShuffleTest, OrderIsTheOneByOneInsertionsWhateverTheReadsBetween)
{
    // The fields are, in order: adds, seed, read every, remove every, in order every. The scripts
    // range from no adds at all to 5000 adds with the largest unsigned seed.
    const CShuffleScript scripts[] = {
        {0, 1, 0, 0, 0},
        {1, 1, 0, 0, 0},
        {2, 3, 0, 0, 0},
        {2, 3, 1, 0, 0},
        {300, 1, 0, 0, 0},
        {300, 99, 1, 0, 0},   // every entry read before the next is added
        {300, 99, 0, 7, 0},   // removals between adds, nothing read
        {500, 5, 3, 0, 0},
        {700, 42, 17, 0, 0},
        {1000, 11, 0, 0, 5},  // shuffle off for some adds
        {1000, 12, 40, 0, 3},
        {3000, 7, 250, 0, 0}, // long runs of adds onto a read list
        {3000, 9, 101, 13, 0},
        {5000, 0xFFFFFFFFu, 0, 0, 0},
    };
    for (const CShuffleScript& script : scripts) {
        SCOPED_TRACE(testing::Message() << "adds " << script.m_Adds << ", seed " << script.m_Seed << ", read every "
                                        << script.m_ReadEvery << ", remove every " << script.m_RemoveEvery
                                        << ", in order every " << script.m_InOrderEvery);
        // Both lists run the same script from the same seed. Any difference in counts, reads,
        // final order or the generator's next number means CMusicPlaylist placed an entry or drew
        // a number differently.
        const CShuffleTrace expected = RunShuffleScript<CInsertedOneByOne>(script);
        const CShuffleTrace actual = RunShuffleScript<CMusicPlaylist>(script);
        EXPECT_EQ(actual.m_Counts, expected.m_Counts);
        EXPECT_EQ(actual.m_Reads, expected.m_Reads);
        EXPECT_EQ(actual.m_Order, expected.m_Order);
        EXPECT_EQ(actual.m_NextRand, expected.m_NextRand);
    }
}

TEST(MusicPlaylistDecodeTest, OnlyValidUtf8LinesAreReadAsUtf8)
{
    struct CCase
    {
        const char* m_pBytes;
        WString m_Expected;
    };
    // As the expected texts show, a line decodes as UTF-8 only when the whole sequence is valid.
    // Otherwise each byte becomes the character of the same value.
    const CCase cases[] = {
        {"\xF0\x9F\x8E\xB5.mp3", u"\U0001F3B5.mp3"},  // four bytes
        {"\xEF\xBF\xBD.mp3", u"\uFFFD.mp3"},          // a real replacement character
        {"\xC0\xAF.mp3", u"\u00C0\u00AF.mp3"},        // over-long "/"
        {"\xE0\x80\xAF.mp3", u"\u00E0\u0080\u00AF.mp3"}, // over-long, three bytes
        {"\xED\xA0\x80.mp3", u"\u00ED\u00A0\u0080.mp3"}, // a surrogate
        {"\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"}, // past U+10FFFF
        {"\xC3", u"\u00C3"},                          // cut short
    };
    for (const CCase& entry : cases)
        EXPECT_EQ(CMusicPlaylist::DecodeM3u(entry.m_pBytes), entry.m_Expected + u"\n") << entry.m_pBytes;
}
