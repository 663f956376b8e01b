/*
 * Runs the playlist dialog through IDialogView. DoModal installs the event handler, fills the list
 * from the stored "PlayList" value, translates the texts and then blocks in the view's modal loop.
 * The view's list and m_Playlist are kept index for index, so every add and remove touches both.
 * The shuffle switch is written into the shared settings tree the moment it is clicked, while the
 * file list is stored only on OK.
 */
#include "PlaylistDlg.h"

#include "RunMode.h"

#include "shared/Translator.h"
#include "shared/WinUtils.h"

namespace
{
bool EndsWithLowerM3u(const WString& path)
{
    // As the original: the last three characters, lower case, no dot asked for.
    return path.size() >= 3 && path.compare(path.size() - 3, 3, u"m3u") == 0;
}
} // namespace

void ShowRegistryErrorBox(IDialogView& view)
{
    // The button the user presses is not used; the box only informs.
    view.MessageBox(TranslateText(u"Error writing to the system registry. Please NOTE: You need to have sufficient "
                              u"administrative rights to run this program successfully."),
        TranslateText(u"Error!"), kViewMbIconError);
}

std::vector<CFileFilter> GetPlaylistFilters()
{
    // The first row, all supported files, is the one the chooser preselects. Only the first two
    // descriptions go through the translator.
    return {
        {TranslateText(u"All supported files") + u" (*.m3u,*.pls;*.mp3;*.wma;*.aac;*.ogg;*.flac;*.wav;*.mid)",
            {u"*.m3u", u"*.pls", u"*.mp3", u"*.wma", u"*.aac", u"*.ogg", u"*.flac", u"*.wav", u"*.mid"}},
        {TranslateText(u"Playlist Files") + u" (*.m3u,*.pls)", {u"*.m3u", u"*.pls"}},
        {u"MP3 (*.mp3)", {u"*.mp3"}},
        {u"Windows Media Audio (*.wma)", {u"*.wma"}},
        {u"Advanced Audio Coding (*.aac)", {u"*.aac"}},
        {u"Ogg Vorbis (*.ogg)", {u"*.ogg"}},
        {u"FLAC (*.flac)", {u"*.flac"}},
        {u"Windows Audio File (*.wav)", {u"*.wav"}},
        {u"MIDI File (*.mid)", {u"*.mid"}},
    };
}

CPlaylistDlg::CPlaylistDlg(IDialogView& view, Node& settings, IFileChooser& chooser)
    : m_View(view)
    , m_Settings(settings)
    , m_Chooser(chooser)
{
}

int CPlaylistDlg::DoModal()
{
    // The handler is installed before filling, but filling through the view never calls it.
    m_View.SetHandler([this](int controlId, EViewEvent event) { OnEvent(controlId, event); });
    OnInitDialog();
    return m_View.RunModal();
}

void CPlaylistDlg::OnInitDialog()
{
    WString stored;
    ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"PlayList", stored, true);
    // Lines naming files that are gone are dropped here, and so from the next OK.
    m_Playlist.Load(stored, WString());
    // Entries appear in the model's order, each carrying item data 0.
    for (size_t i = 0; i < m_Playlist.GetCount(); ++i)
        m_View.AddItem(IDC_PLAYLIST_FILES, m_Playlist.GetItem(i), 0);

    // Without a translator, the template's English texts stay as they are.
    if (CTranslator* pTranslator = CTranslator::GetInstance()) {
        pTranslator->SelectTextBlock(u"Screensaver Settings Dialog");
        pTranslator->TranslateWindow(m_View);
    }
    const Node::Value& shuffle = m_Settings.AtUtf8("ShufflePlayList");
    // The box is checked only for an integer value that is not zero; a value of any other type
    // leaves it clear.
    m_View.SetCheck(IDC_PLAYLIST_SHUFFLE, shuffle.GetType() == Node::TypeInt && shuffle.AsInt() != 0);
}

void CPlaylistDlg::OnEvent(int controlId, EViewEvent event)
{
    if (event == EViewEvent::Close) {
        // Close and Cancel both end with 0 without storing the list, but a shuffle click has
        // already been written to the settings tree.
        m_View.EndDialog(0);
        return;
    }
    if (event != EViewEvent::Clicked)
        return;
    switch (controlId) {
    case IDC_PLAYLIST_OK:
        OnOK();
        break;
    case IDC_PLAYLIST_CANCEL:
        m_View.EndDialog(0);
        break;
    case IDC_PLAYLIST_SHUFFLE:
        OnShuffle();
        break;
    case IDC_PLAYLIST_ADD:
        OnAdd();
        break;
    case IDC_PLAYLIST_REMOVE:
        OnRemove();
        break;
    default:
        break;
    }
}

void CPlaylistDlg::AddFile(const WString& path)
{
    if (!EndsWithLowerM3u(path)) {
        AddEntry(path);
        return;
    }
    // Relative lines are taken from the playlist's folder; missing files and
    // an unreadable playlist add nothing.
    CMusicPlaylist entries;
    entries.LoadM3u(path);
    for (size_t i = 0; i < entries.GetCount(); ++i)
        AddEntry(entries.GetItem(i));
}

void CPlaylistDlg::AddEntry(const WString& path)
{
    // The list and the model stay index for index.
    m_View.AddItem(IDC_PLAYLIST_FILES, path, 0);
    // Both are appended together, keeping view index i and model index i the same entry.
    m_Playlist.Add(path);
}

void CPlaylistDlg::OnAdd()
{
    // Files are added in the order the chooser returns them.
    for (const WString& path : m_Chooser.ChooseFiles(m_View, GetPlaylistFilters())) {
        // The chooser saw it, but it may be gone by now.
        if (FileExists(path))
            AddFile(path);
    }
}

void CPlaylistDlg::OnRemove()
{
    size_t index = 0;
    // With items 0, 1 and 2 and the first two selected: index 0 is deleted, the old 1 moves into
    // index 0 and is deleted too, the old 2 is then unselected and the loop ends.
    while (index < m_Playlist.GetCount()) {
        if (m_View.IsSelected(IDC_PLAYLIST_FILES, static_cast<int>(index))) {
            // The next item moves into this index: look at it again.
            m_View.DeleteItem(IDC_PLAYLIST_FILES, static_cast<int>(index));
            m_Playlist.Remove(index);
        } else {
            ++index;
        }
    }
}

void CPlaylistDlg::OnShuffle()
{
    m_Settings.AtUtf8("ShufflePlayList") = Node::Value(m_View.GetCheck(IDC_PLAYLIST_SHUFFLE) ? 1 : 0);
    // Set on every click, even when the box is switched back to its first state.
    m_bShuffleChanged = true;
}

void CPlaylistDlg::OnOK()
{
    WString text;
    m_Playlist.Join(text);
    // A non-zero result counts as failure: the error box is shown, and the dialog still closes
    // with 0.
    if (WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"PlayList", text, true) != 0)
        ShowRegistryErrorBox(m_View);
    m_View.EndDialog(0);
}
