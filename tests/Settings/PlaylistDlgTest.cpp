// The playlist dialog's logic with a fake view and open-file dialog, and the
// "PlayList" value in the test's own store.
#include "FakeDialogView.h"

#include "Settings/PlaylistDlg.h"
#include "Settings/RunMode.h"

#include "TestEnvironment.h"
#include "shared/WinUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
// Stands in for the open-file dialog. It keeps the filter rows the dialog offers and returns
// whatever the test put in m_Answer, so each Add call decides exactly which paths come back and in
// what order.
class CFakeChooser : public IFileChooser
{
public:
    std::vector<WString> ChooseFiles(IDialogView&, const std::vector<CFileFilter>& filters) override
    {
        m_Filters = filters;
        return m_Answer;
    }
    std::vector<WString> m_Answer;
    std::vector<CFileFilter> m_Filters;
};

// Reads "PlayList" straight from the test's store, not from the dialog, so a test sees only what
// OK really wrote there.
WString StoredPlayList()
{
    WString value;
    ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"PlayList", value, true);
    return value;
}

class PlaylistDlgTest : public CTempDirTest
{
protected:
    // Clears the read-only switch that the refused-write test sets, so a failing test cannot leave
    // later tests' writes refused.
    void TearDown() override
    {
        ::unsetenv("MIREL_REGISTRY_READONLY");
        CTempDirTest::TearDown();
    }

    // A file below the test's folder, with the text; its full path.
    WString MakeFile(const std::string& name, const std::string& text = "x")
    {
        std::ofstream(TempPath(name), std::ios::binary) << text;
        return Utf8ToWide(TempPath(name));
    }

    // Events from m_View are routed to OnEvent before OnInitDialog runs, so every click made
    // through the fake view reaches this dialog. Tests that need a stored "PlayList" write it
    // before calling Open, because the list shown is the one found at init.
    CPlaylistDlg& Open()
    {
        m_pDialog = std::make_unique<CPlaylistDlg>(m_View, m_Settings, m_Chooser);
        m_View.SetHandler([this](int id, EViewEvent event) { m_pDialog->OnEvent(id, event); });
        m_pDialog->OnInitDialog();
        return *m_pDialog;
    }

    // Whatever paths are given, existing or not, reach the dialog in this order through the fake
    // chooser.
    void Add(std::vector<WString> paths)
    {
        m_Chooser.m_Answer = std::move(paths);
        m_View.Click(IDC_PLAYLIST_ADD);
    }

    CFakeDialogView m_View = MakePlaylistView();
    Node m_Settings;
    CFakeChooser m_Chooser;
    // Declared last, so it is destroyed before the view, settings and chooser it was built from.
    std::unique_ptr<CPlaylistDlg> m_pDialog;
};

// "/gone.mp3" does not exist, so the dialog starts with an empty list, and OK replaces the old
// value with an empty one.
TEST_F(PlaylistDlgTest, OkWithAnEmptyListWritesAnEmptyValue)
{
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"PlayList", u"/gone.mp3\n", true), 0);
    Open();
    EXPECT_EQ(m_View.GetItemCount(IDC_PLAYLIST_FILES), 0);
    m_View.Click(IDC_PLAYLIST_OK);
    EXPECT_EQ(StoredPlayList(), u"");
    EXPECT_EQ(m_View.m_EndResults, std::vector<int>{0});
}

TEST_F(PlaylistDlgTest, FilesGoInAsTheChooserReturnsThem)
{
    // The names are not in alphabetical order (c, a, b), so a sorted list would fail. "LIST.M3U"
    // and "radio.pls" go in as entries of their own rather than being expanded, and "vanished.mp3"
    // is never created, so it is dropped.
    const WString a = MakeFile("c.mp3"), b = MakeFile("a.ogg"), c = MakeFile("b.flac");
    const WString upper = MakeFile("LIST.M3U", "c.mp3\n");
    const WString pls = MakeFile("radio.pls", "[playlist]\n");
    Open();
    Add({a, b, c, upper, pls, Utf8ToWide(TempPath("vanished.mp3"))});
    const std::vector<WString> expected{a, b, c, upper, pls};
    EXPECT_EQ(m_View.Items(IDC_PLAYLIST_FILES), expected);
    m_View.Click(IDC_PLAYLIST_OK);
    // Every entry ends in "\n", the last one too, so the five entries give five newlines.
    EXPECT_EQ(StoredPlayList(), a + u"\n" + b + u"\n" + c + u"\n" + upper + u"\n" + pls + u"\n");
    // The filter rows: supported files first, each pattern its own.
    ASSERT_EQ(m_Chooser.m_Filters.size(), 9u);
    // The first row alone carries all nine patterns.
    EXPECT_EQ(m_Chooser.m_Filters[0].m_Patterns.size(), 9u);
    EXPECT_EQ(m_Chooser.m_Filters[1].m_Description, u"Playlist Files (*.m3u,*.pls)");
}

TEST_F(PlaylistDlgTest, AnM3uPlaylistAddsItsEntries)
{
    // The list lives in music/, so "one.mp3" and "sub/two.ogg" resolve against the list's own
    // folder, while three is written as a full path. The "#EXTM3U" header, the CRLF line ends and
    // the missing entry add nothing, and "unreadable.m3u" is never created.
    std::filesystem::create_directories(TempPath("music/sub"));
    const WString one = MakeFile("music/one.mp3"), two = MakeFile("music/sub/two.ogg"), three = MakeFile("three.wav");
    const WString list = MakeFile("music/list.m3u",
        "#EXTM3U\r\none.mp3\r\nmissing.mp3\r\nsub/two.ogg\r\n" + WideToUtf8(three) + "\r\n");
    Open();
    Add({list, Utf8ToWide(TempPath("music/unreadable.m3u"))});
    EXPECT_EQ(m_View.Items(IDC_PLAYLIST_FILES), (std::vector<WString>{one, two, three}));
}

TEST_F(PlaylistDlgTest, RemoveTakesExactlyTheSelectedEntries)
{
    std::vector<WString> files;
    WString stored;
    for (int i = 0; i < 6; ++i) {
        files.push_back(MakeFile("f" + std::to_string(i) + ".mp3"));
        stored += files.back() + u"\n";
    }
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"PlayList", stored, true), 0);
    Open();
    ASSERT_EQ(m_View.Items(IDC_PLAYLIST_FILES), files);
    // Nothing selected: nothing goes.
    m_View.Click(IDC_PLAYLIST_REMOVE);
    EXPECT_EQ(m_View.GetItemCount(IDC_PLAYLIST_FILES), 6);
    // Rows 2 and 3 are adjacent and 5 is the last row, so a removal whose indices shifted as it
    // went would take the wrong rows; only files 1 and 4 may remain.
    for (const int index : {0, 2, 3, 5})
        m_View.SetSelected(IDC_PLAYLIST_FILES, index, true);
    m_View.Click(IDC_PLAYLIST_REMOVE);
    EXPECT_EQ(m_View.Items(IDC_PLAYLIST_FILES), (std::vector<WString>{files[1], files[4]}));
    m_View.Click(IDC_PLAYLIST_OK);
    EXPECT_EQ(StoredPlayList(), files[1] + u"\n" + files[4] + u"\n");
}

// Only OK writes the list: Cancel after emptying it keeps the stored value byte for byte.
TEST_F(PlaylistDlgTest, CancelAfterRemovingEverythingLeavesTheValue)
{
    const WString stored = MakeFile("a.mp3") + u"\n" + MakeFile("b.mp3") + u"\n";
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"PlayList", stored, true), 0);
    Open();
    for (int i = 0; i < 2; ++i)
        m_View.SetSelected(IDC_PLAYLIST_FILES, i, true);
    m_View.Click(IDC_PLAYLIST_REMOVE);
    EXPECT_EQ(m_View.GetItemCount(IDC_PLAYLIST_FILES), 0);
    m_View.Click(IDC_PLAYLIST_CANCEL);
    EXPECT_EQ(StoredPlayList(), stored);
    EXPECT_EQ(m_View.m_EndResults, std::vector<int>{0});
}

TEST_F(PlaylistDlgTest, ShuffleGoesIntoTheSettingsTreeAtOnce)
{
    m_Settings.AtUtf8("ShufflePlayList") = Node::Value(1);
    Open();
    EXPECT_TRUE(m_View.GetCheck(IDC_PLAYLIST_SHUFFLE));
    EXPECT_FALSE(m_pDialog->HasShuffleChanged());
    // One click both writes 0 into the settings tree and flags the change, before any OK.
    m_View.Click(IDC_PLAYLIST_SHUFFLE);
    EXPECT_EQ(m_Settings.AtUtf8("ShufflePlayList").AsInt(), 0);
    EXPECT_TRUE(m_pDialog->HasShuffleChanged());
    m_View.Close();
    EXPECT_EQ(m_View.m_EndResults, std::vector<int>{0});
}

// Fails when a refused "PlayList" write goes unreported.
TEST_F(PlaylistDlgTest, ARefusedWriteShowsTheErrorBoxAndCloses)
{
    Open();
    Add({MakeFile("a.mp3")});
    ::setenv("MIREL_REGISTRY_READONLY", "HKLM", 1);
    m_View.Click(IDC_PLAYLIST_OK);
    ASSERT_EQ(m_View.m_Boxes.size(), 1u);
    EXPECT_EQ(m_View.m_Boxes[0].m_Caption, u"Error!");
    EXPECT_EQ(m_View.m_EndResults, std::vector<int>{0});
    EXPECT_EQ(StoredPlayList(), u"");
}
} // namespace
