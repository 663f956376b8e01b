// The user's own music: an ordered list of file paths and a shuffle flag. It is
// stored as the "PlayList" registry value (Join's text) and filled from that text
// or from ".m3u" files. It plays nothing. One thread at a time, reads included.
#pragma once

#include "platform/wstr.h"

#include <cstddef>
#include <string_view>
#include <vector>

class CMusicPlaylist
{
public:
    // Longest path accepted from a playlist line, in UTF-8 bytes; longer lines are
    // passed over.
    static constexpr std::size_t kMaxPathBytes = 4096;
    // Largest ".m3u" file read; a larger one is reported in the log and not read.
    static constexpr std::size_t kMaxM3uBytes = 16 * 1024 * 1024;
    // Lines left out of one load that are logged by name; the rest are counted
    // in one line.
    static constexpr std::size_t kLoggedLeftOut = 20;

    void SetShuffle(bool bShuffle) { m_bShuffle = bShuffle; }
    // Appends, or with shuffle on inserts at a random place (end included).
    void Add(const WString& path);
    std::size_t GetCount() const { return m_Items.size() + m_Pending.size(); }
    // An empty string for an index past the end.
    WString GetItem(std::size_t index) const;
    // Does nothing for an index past the end.
    void Remove(std::size_t index);

    // Adds every line of text that names an existing file or folder: first tried as
    // baseFolder followed directly by the line (relative lines only), then as the
    // line itself. Empty lines and lines starting with "#" are passed over. The list
    // is not cleared; true when it holds any entry afterwards.
    bool Load(const WString& text, const WString& baseFolder);
    // As Load, with the lines of an ".m3u" file relative to its folder.
    bool LoadM3u(const WString& path);
    // Every entry followed by a line feed, appended to text.
    void Join(WString& text) const;

    // An ".m3u" file's bytes as playlist text: UTF-16 after its byte-order mark
    // (either order), else UTF-8 (Latin-1 where the bytes are not valid UTF-8, line
    // by line); CRs ending a line, lines holding a NUL and a leading byte-order mark
    // are dropped.
    static WString DecodeM3u(std::string_view bytes);

private:
    struct CPending
    {
        WString m_Path;
        // Where it went in the list as it was then.
        std::size_t m_Position;
    };

    // Puts the pending entries in their places; every read comes here first.
    void Settle() const;

    // A shuffled add draws its place at once, but goes in at the next read with
    // the others pending: placing each at once would take time growing with
    // the square of a long list. Mutable, as the const readers settle them.
    mutable std::vector<WString> m_Items;
    mutable std::vector<CPending> m_Pending;
    bool m_bShuffle = false;
};
