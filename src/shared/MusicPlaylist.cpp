#include "MusicPlaylist.h"

#include "WinUtils.h"
#include "platform/crand.h"
#include "platform/diag.h"
#include "platform/paths.h"

#include <algorithm>
#include <bit>
#include <fstream>

namespace
{
// Pending entries placed by plain insertion at a read; more are placed together.
constexpr std::size_t kInsertOneByOne = 4;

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
    const std::size_t count = GetCount();
    const std::size_t position = m_bShuffle ? static_cast<std::size_t>(CRand()) % (count + 1) : count;
    // At the end it stays after every entry pending: they all went in before it.
    if (position == count)
        m_Items.push_back(path);
    else
        m_Pending.push_back({path, position});
}

void CMusicPlaylist::Settle() const
{
    if (m_Pending.empty())
        return;
    const std::size_t count = GetCount();
    // A few entries into a long list: moving its tail once per entry costs less
    // than building it anew.
    if (m_Pending.size() <= kInsertOneByOne) {
        // Room first, so that no insert can throw with the entries half moved.
        if (m_Items.capacity() < count)
            m_Items.reserve(std::max(count, 2 * m_Items.capacity()));
        for (CPending& entry : m_Pending)
            m_Items.insert(m_Items.begin() + static_cast<std::ptrdiff_t>(entry.m_Position), std::move(entry.m_Path));
        m_Pending.clear();
        return;
    }
    // Placed from the last added back: the last keeps its drawn position, and
    // each earlier one, as the later ones went in around it, ends in the free
    // slot with as many free slots before it as its drawn position. A Fenwick
    // tree counts the free slots (slot i at index i + 1). The settled entries
    // fill the slots left, in order.
    std::vector<std::size_t> freeSlots(count + 1);
    for (std::size_t i = 1; i <= count; ++i)
        freeSlots[i] = i & (~i + 1);
    std::vector<WString> items(count);
    std::vector<bool> taken(count);
    for (auto entry = m_Pending.rbegin(); entry != m_Pending.rend(); ++entry) {
        std::size_t slot = 0;
        std::size_t before = entry->m_Position;
        for (std::size_t step = std::bit_floor(count); step != 0; step /= 2) {
            if (slot + step <= count && freeSlots[slot + step] <= before) {
                slot += step;
                before -= freeSlots[slot];
            }
        }
        for (std::size_t i = slot + 1; i <= count; i += i & (~i + 1))
            --freeSlots[i];
        items[slot] = std::move(entry->m_Path);
        taken[slot] = true;
    }
    auto settled = m_Items.begin();
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (!taken[slot])
            items[slot] = std::move(*settled++);
    }
    m_Items = std::move(items);
    m_Pending.clear();
}

WString CMusicPlaylist::GetItem(std::size_t index) const
{
    Settle();
    return index < m_Items.size() ? m_Items[index] : WString();
}

void CMusicPlaylist::Remove(std::size_t index)
{
    Settle();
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
    return GetCount() != 0;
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
        return GetCount() != 0;
    }
    std::string bytes;
    std::ifstream file(utf8, std::ios::binary);
    char buffer[65536];
    while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > kMaxM3uBytes) {
            PlatformLog("Playlist: " + utf8 + " is larger than " +
                        FormatInt(static_cast<std::int64_t>(kMaxM3uBytes)) + " bytes; not read");
            return GetCount() != 0;
        }
    }
    return Load(DecodeM3u(bytes), baseFolder);
}

void CMusicPlaylist::Join(WString& text) const
{
    Settle();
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
