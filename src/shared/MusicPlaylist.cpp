#include "MusicPlaylist.h"

#include "WinUtils.h"
#include "platform/crand.h"
#include "platform/diag.h"
#include "platform/paths.h"

#include <fstream>

namespace
{
// Appends each line of the text, decoded, with a line feed; CRs ending a line are
// dropped, and so are lines holding a NUL.
template <typename Char, typename Decode>
void AppendLines(std::basic_string_view<Char> text, Decode decode, WString& out)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(Char('\n'), start);
        if (end == std::basic_string_view<Char>::npos)
            end = text.size();
        std::basic_string_view<Char> line = text.substr(start, end - start);
        start = end + 1;
        // Files converted to CR LF twice end their lines in CR CR LF.
        while (!line.empty() && line.back() == Char('\r'))
            line.remove_suffix(1);
        if (line.find(Char(0)) != std::basic_string_view<Char>::npos)
            continue;
        out += decode(line);
        out += u'\n';
    }
}

WString DecodeLine(std::string_view line)
{
    // Only valid UTF-8 survives the round trip: the converter turns anything
    // else into U+FFFD. The line holds no NUL, at which conversion would stop.
    WString text = Utf8ToUtf16(line);
    if (Utf16ToUtf8(text) == line)
        return text;
    // Older players write playlists in a Western 8-bit code page.
    text.clear();
    text.reserve(line.size());
    for (const char c : line)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

void CMusicPlaylist::Add(const WString& path)
{
    if (!m_bShuffle) {
        m_Items.push_back(path);
        return;
    }
    const std::size_t position = static_cast<std::size_t>(CRand()) % (m_Items.size() + 1);
    m_Items.insert(m_Items.begin() + static_cast<std::ptrdiff_t>(position), path);
}

WString CMusicPlaylist::GetItem(std::size_t index) const
{
    return index < m_Items.size() ? m_Items[index] : WString();
}

void CMusicPlaylist::Remove(std::size_t index)
{
    if (index < m_Items.size())
        m_Items.erase(m_Items.begin() + static_cast<std::ptrdiff_t>(index));
}

bool CMusicPlaylist::Load(const WString& text, const WString& baseFolder)
{
    // A list of half a million dead paths must not write half a million lines.
    std::size_t leftOut = 0;
    const auto leaveOut = [&leftOut](const std::string& line) {
        if (++leftOut <= kLoggedLeftOut)
            PlatformLog(line);
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == WString::npos)
            end = text.size();
        const WString line = text.substr(start, end - start);
        start = end + 1;

        // A NUL would cut the path short on its way to the file system.
        if (line.empty() || line.front() == u'#' || line.find(u'\0') != WString::npos)
            continue;
        const std::string utf8 = Utf16ToUtf8(line);
        if (utf8.size() > kMaxPathBytes) {
            leaveOut("Playlist: a line of " + FormatInt(static_cast<std::int64_t>(utf8.size())) +
                     " bytes is too long for a path; left out");
            continue;
        }
        // An absolute line is never put behind the base folder: "/base//abs" would
        // name a different file here.
        const bool bBased = !baseFolder.empty() && line.front() != u'/';
        const std::string based = bBased ? Utf16ToUtf8(baseFolder + line) : std::string();
        // Only a regular file can be played: a pipe or a device would block the
        // reader or never end, a folder holds no sound.
        if (bBased && IsRegularFile(based))
            Add(baseFolder + line);
        else if (IsRegularFile(utf8))
            Add(line);
        else if (bBased && FileExists(based))
            leaveOut("Playlist: " + based + " is not a regular file; left out");
        else if (FileExists(utf8))
            leaveOut("Playlist: " + utf8 + " is not a regular file; left out");
        else
            leaveOut("Playlist: " + utf8 + " does not exist; left out");
    }
    if (leftOut > kLoggedLeftOut)
        PlatformLog("Playlist: … and " + FormatInt(static_cast<std::int64_t>(leftOut - kLoggedLeftOut)) +
                    " more left out");
    return !m_Items.empty();
}

bool CMusicPlaylist::LoadM3u(const WString& path)
{
    const std::size_t slash = path.rfind(u'/');
    const WString baseFolder = slash == WString::npos ? WString() : path.substr(0, slash + 1);

    // A pipe would block the dialog in the read below, and a device never end.
    const std::string utf8 = Utf16ToUtf8(path);
    if (!IsRegularFile(utf8)) {
        PlatformLog("Playlist: " + utf8 + (FileExists(utf8) ? " is not a regular file" : " does not exist") +
                    "; not read");
        return !m_Items.empty();
    }
    std::string bytes;
    std::ifstream file(utf8, std::ios::binary);
    char buffer[65536];
    while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > kMaxM3uBytes) {
            PlatformLog("Playlist: " + utf8 + " is larger than " +
                        FormatInt(static_cast<std::int64_t>(kMaxM3uBytes)) + " bytes; not read");
            return !m_Items.empty();
        }
    }
    return Load(DecodeM3u(bytes), baseFolder);
}

void CMusicPlaylist::Join(WString& text) const
{
    for (const WString& item : m_Items) {
        text += item;
        text += u'\n';
    }
}

WString CMusicPlaylist::DecodeM3u(std::string_view bytes)
{
    WString text;
    // Some players save UTF-16 with a byte-order mark.
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        const bool bigEndian = bytes[0] == '\xFE';
        WString units;
        units.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned first = static_cast<unsigned char>(bytes[i]);
            const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
            units.push_back(static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first)));
        }
        AppendLines(std::u16string_view(units), [](std::u16string_view line) { return line; }, text);
        return text;
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    AppendLines(bytes, DecodeLine, text);
    return text;
}
