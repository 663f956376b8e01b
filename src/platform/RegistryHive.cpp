/*
 * Keeps a registry-like tree of keys in memory and converts it to and from a line-based text form.
 * Each key holds its values in insertion order and its subkeys sorted case-insensitively, so
 * subkey lookup and insertion use a binary search and paths are walked one component at a time.
 * WriteHiveText emits a comment header and then one section per key in sorted depth-first order,
 * with names percent-escaped and value data as hex; ParseHiveText reads that form back, creating
 * the keys each section names and storing values into the latest section. Writer and reader share
 * one set of reserved bytes, so a written name parses back to itself.
 */
#include "RegistryHive.h"

#include <algorithm>

namespace
{
// Written in lowercase; HexDigit accepts either case when reading.
constexpr char kHex[] = "0123456789abcdef";

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Bytes that the form uses for itself, and control characters, are written as %XX.
bool NeedsEscape(unsigned char c)
{
    // Bytes from 0x80 up, the parts of multibyte UTF-8, pass through as they are.
    return c < 0x20 || c == 0x7F || c == '%' || c == '"' || c == '[' || c == ']' || c == '\\' || c == '=';
}

// Escapes per UTF-8 byte: the name a=b is written as a%3db.
void AppendEscaped(std::string& out, std::u16string_view name)
{
    for (const char c : Utf16ToUtf8(name)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte)) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
}

bool Unescape(std::string_view text, WString& out)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Two characters must follow the %, so a name ending in "%4" is refused.
            if (i + 2 >= text.size())
                return false;
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (NeedsEscape(c)) {
            return false;
        } else {
            bytes += static_cast<char>(c);
        }
    }
    // A NUL inside a name would cut it short: refuse it.
    if (bytes.find('\0') != std::string::npos)
        return false;
    out = Utf8ToUtf16(bytes);
    return true;
}

// A key's section and values. The root's values sit in the section "[]"; a key
// with subkeys and no values is named by their sections.
void WriteSection(std::string& out, const CRegKeyData& key, const std::string& path, bool isRoot)
{
    // A header is written for a key with values or a non-root key without subkeys; a key holding
    // only subkeys gets none, since its subkeys' paths create it again on reading. A root without
    // values writes nothing, and one with values writes "[]".
    if (!key.GetValues().empty() || (!isRoot && key.GetSubKeys().empty())) {
        out += '[';
        out += path;
        out += "]\n";
    }
    for (const CRegValueData& value : key.GetValues()) {
        out += '"';
        AppendEscaped(out, value.m_Name);
        out += "\"=";
        // Type in decimal, then two hex digits per byte: type 4 with bytes 01 00 00 00 becomes
        // 4:01000000.
        out += FormatInt(value.m_Type);
        out += ':';
        for (const BYTE byte : value.m_Data) {
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        out += '\n';
    }
}

// Every key in sorted order, depth first: one path text grown and cut back as the
// walk goes down and up, so each level costs its own name only.
void WriteKeys(std::string& out, const CRegKeyData& root)
{
    // An explicit stack of levels walks the tree, so depth is not bounded by the call stack.
    struct SLevel
    {
        const CRegKeyData* pKey;
        std::size_t nextSubKey;
        std::size_t pathLength;
    };
    std::string path;
    std::vector<SLevel> levels{{&root, 0, 0}};
    WriteSection(out, root, path, true);
    while (!levels.empty()) {
        SLevel& level = levels.back();
        if (level.nextSubKey == level.pKey->GetSubKeys().size()) {
            levels.pop_back();
            continue;
        }
        const CRegKeyData& subKey = *level.pKey->GetSubKeys()[level.nextSubKey++];
        // Cuts the path back to the parent's length before adding this sibling; top-level keys get
        // no leading backslash, so root, A, B gives "A" and then "A\B".
        path.resize(level.pathLength);
        if (levels.size() > 1)
            path += '\\';
        AppendEscaped(path, subKey.GetName());
        WriteSection(out, subKey, path, false);
        levels.push_back({&subKey, 0, path.size()});
    }
}

// Returns false so a parse step can end with return Fail(...); line numbers count from 1 and
// include skipped lines.
bool Fail(std::string* pError, size_t lineNumber, const char* reason)
{
    if (pError)
        *pError = "line " + FormatInt(static_cast<std::int64_t>(lineNumber)) + ": " + reason;
    return false;
}
} // namespace

CRegKeyData::~CRegKeyData()
{
    // Subkeys are detached level by level and destroyed from a flat list, so a deep chain does not
    // recurse through nested destructors; each key's own m_SubKeys is empty by the time it is
    // destroyed.
    std::vector<std::unique_ptr<CRegKeyData>> pending = std::move(m_SubKeys);
    while (!pending.empty()) {
        std::unique_ptr<CRegKeyData> pKey = std::move(pending.back());
        pending.pop_back();
        for (auto& pSubKey : pKey->m_SubKeys)
            pending.push_back(std::move(pSubKey));
        pKey->m_SubKeys.clear();
    }
}

CRegKeyData* CRegKeyData::FindSubKey(std::u16string_view name) const
{
    const auto it = SubKeyPlace(name);
    // Only the key at the lower bound can match, and it must be equal case-insensitively.
    return (it != m_SubKeys.end() && EqualsNoCase((*it)->m_Name, name)) ? it->get() : nullptr;
}

CRegKeyData& CRegKeyData::AddSubKey(std::u16string_view name)
{
    const auto it = SubKeyPlace(name);
    if (it != m_SubKeys.end() && EqualsNoCase((*it)->m_Name, name))
        return **it;
    // An existing key of the same name in other case is returned with its first spelling; a new
    // one is inserted at the lower bound, which keeps the list sorted.
    return **m_SubKeys.insert(it, std::make_unique<CRegKeyData>(WString(name)));
}

std::vector<std::unique_ptr<CRegKeyData>>::const_iterator CRegKeyData::SubKeyPlace(std::u16string_view name) const
{
    // Needs m_SubKeys sorted by CompareNoCase, the order AddSubKey keeps.
    return std::lower_bound(m_SubKeys.begin(), m_SubKeys.end(), name,
        [](const std::unique_ptr<CRegKeyData>& key, std::u16string_view n) { return CompareNoCase(key->m_Name, n) < 0; });
}

CRegKeyData* CRegKeyData::FindPath(const std::vector<WString>& path)
{
    // An empty path names this key itself.
    CRegKeyData* pKey = this;
    for (const WString& component : path) {
        pKey = pKey->FindSubKey(component);
        if (!pKey)
            return nullptr;
    }
    return pKey;
}

CRegKeyData& CRegKeyData::AddPath(const std::vector<WString>& path)
{
    CRegKeyData* pKey = this;
    // Missing components are created along the way.
    for (const WString& component : path)
        pKey = &pKey->AddSubKey(component);
    return *pKey;
}

const CRegValueData* CRegKeyData::FindValue(std::u16string_view name) const
{
    for (const CRegValueData& value : m_Values) {
        if (EqualsNoCase(value.m_Name, name))
            return &value;
    }
    return nullptr;
}

void CRegKeyData::SetValue(std::u16string_view name, DWORD type, std::vector<BYTE> data)
{
    // A name already present in any case keeps its spelling and position; only type and data
    // change.
    for (CRegValueData& value : m_Values) {
        if (EqualsNoCase(value.m_Name, name)) {
            value.m_Type = type;
            value.m_Data = std::move(data);
            return;
        }
    }
    m_Values.push_back(CRegValueData{WString(name), type, std::move(data)});
}

bool CRegKeyData::DeleteValue(std::u16string_view name)
{
    const auto it = std::find_if(m_Values.begin(), m_Values.end(),
        [name](const CRegValueData& value) { return EqualsNoCase(value.m_Name, name); });
    if (it == m_Values.end())
        return false;
    m_Values.erase(it);
    return true;
}

std::vector<WString> SplitKeyPath(std::u16string_view path)
{
    std::vector<WString> components;
    size_t start = 0;
    // The <= also takes a final component with no backslash after it; empty components are
    // dropped, so "\A\\B\" gives A and B, and an empty path gives none.
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            components.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

bool ParseHiveText(std::string_view text, CRegKeyData& root, std::string* pError)
{
    CRegKeyData* pSection = &root;
    size_t lineNumber = 0;
    size_t start = 0;
    // Lines split on newline; a last line without one is still read.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // A file edited on another system ends its lines in CR LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        // Blank lines and lines starting with ; are skipped, which skips the header WriteHiveText
        // writes.
        if (line.empty() || line[0] == ';')
            continue;

        if (line[0] == '[') {
            if (line.back() != ']')
                return Fail(pError, lineNumber, "a section does not end in ]");
            // "[]" gives an empty path: no components, so the section is the root, as the writer
            // emits it.
            const std::string_view path = line.substr(1, line.size() - 2);
            std::vector<WString> components;
            size_t partStart = 0;
            while (partStart <= path.size() && !path.empty()) {
                size_t partEnd = path.find('\\', partStart);
                if (partEnd == std::string_view::npos)
                    partEnd = path.size();
                WString component;
                // Unlike SplitKeyPath, an empty component here is an error: [A\\B] is refused.
                if (partEnd == partStart || !Unescape(path.substr(partStart, partEnd - partStart), component) ||
                    component.empty())
                    return Fail(pError, lineNumber, "a key name is not valid");
                components.push_back(std::move(component));
                if (components.size() > kMaxKeyDepth)
                    return Fail(pError, lineNumber, "a key path is too deep");
                partStart = partEnd + 1;
            }
            // Intermediate keys are created; a section repeated later adds its values to the same
            // key.
            pSection = &root.AddPath(components);
            continue;
        }

        if (line[0] != '"')
            return Fail(pError, lineNumber, "neither a section nor a value");
        // The name ends at the first quote, which holds because a quote inside a name is always
        // escaped.
        const size_t nameEnd = line.find('"', 1);
        if (nameEnd == std::string_view::npos || nameEnd + 1 >= line.size() || line[nameEnd + 1] != '=')
            return Fail(pError, lineNumber, "a value name is not closed by \"=");
        WString name;
        // An empty name "" is accepted.
        if (!Unescape(line.substr(1, nameEnd - 1), name))
            return Fail(pError, lineNumber, "a value name is not valid");

        std::string_view rest = line.substr(nameEnd + 2);
        const size_t colon = rest.find(':');
        // At most 10 digits, enough for 4294967295; the 64-bit sum cannot overflow, and 4294967296
        // passes here but fails the range check.
        if (colon == 0 || colon == std::string_view::npos || colon > 10)
            return Fail(pError, lineNumber, "a value has no type");
        std::uint64_t type = 0;
        for (const char c : rest.substr(0, colon)) {
            if (c < '0' || c > '9')
                return Fail(pError, lineNumber, "a value type is not a number");
            type = type * 10 + static_cast<unsigned>(c - '0');
        }
        if (type > 0xFFFFFFFFu)
            return Fail(pError, lineNumber, "a value type is out of range");
        rest = rest.substr(colon + 1);
        // Empty data is allowed: "x"=3: stores type 3 with no bytes.
        if (rest.size() % 2 != 0)
            return Fail(pError, lineNumber, "value data has an odd number of hex digits");
        std::vector<BYTE> data;
        data.reserve(rest.size() / 2);
        for (size_t i = 0; i < rest.size(); i += 2) {
            const int high = HexDigit(rest[i]);
            const int low = HexDigit(rest[i + 1]);
            if (high < 0 || low < 0)
                return Fail(pError, lineNumber, "value data is not hex");
            data.push_back(static_cast<BYTE>(high * 16 + low));
        }
        // Values before any section go to the root; a repeated name overwrites the earlier one.
        pSection->SetValue(name, static_cast<DWORD>(type), std::move(data));
    }
    return true;
}

std::string WriteHiveText(const CRegKeyData& root, std::string_view title)
{
    std::string out = "; Mirel Pond settings store: ";
    out += title;
    out += "\n; One [key] section per key with values or without subkeys, one \"name\"=type:hex-bytes line"
           " per value.\n";
    WriteKeys(out, root);
    return out;
}
