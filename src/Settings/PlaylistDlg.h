// The playlist dialog's logic: the user's music files as a list, added through
// the open-file dialog (".m3u" playlists expanded), removed, shuffled, and
// stored as the "PlayList" value on OK.
#pragma once

#include "DialogView.h"

#include "shared/MusicPlaylist.h"
#include "shared/Node.h"

// Control ids of template 162.
enum PlaylistControl
{
    IDC_PLAYLIST_OK = 1,
    IDC_PLAYLIST_CANCEL = 2,
    IDC_PLAYLIST_SHUFFLE = 1074,
    IDC_PLAYLIST_FILES = 1082,
    IDC_PLAYLIST_ADD = 1080,
    IDC_PLAYLIST_REMOVE = 1081,
};

// "Error writing to the system registry..." over the dialog, translated.
void ShowRegistryErrorBox(IDialogView& view);

// The open-file dialog's filter rows, in their order, translated.
std::vector<CFileFilter> GetPlaylistFilters();

class CPlaylistDlg
{
public:
    // settings: the settings dialog's tree, which takes the shuffle switch.
    CPlaylistDlg(IDialogView& view, Node& settings, IFileChooser& chooser);
    CPlaylistDlg(const CPlaylistDlg&) = delete;
    CPlaylistDlg& operator=(const CPlaylistDlg&) = delete;

    // Initialises, shows the dialog and waits until it closes; 0.
    int DoModal();
    void OnInitDialog();
    void OnEvent(int controlId, EViewEvent event);

    // One path: a ".m3u" playlist's entries, else the path itself.
    void AddFile(const WString& path);
    // True once the user has switched shuffling.
    bool HasShuffleChanged() const { return m_bShuffleChanged; }

private:
    void OnOK();
    void OnAdd();
    void OnRemove();
    void OnShuffle();
    void AddEntry(const WString& path);

    IDialogView& m_View;
    Node& m_Settings;
    IFileChooser& m_Chooser;
    CMusicPlaylist m_Playlist;
    bool m_bShuffleChanged = false;
};
