// One hive of the settings store in memory, and its text file form:
//
//   ; comment
//   [Software\Quillbrook\Some Key]
//   "Value name"=1:33003a00...
//
// one section per key (its path from the hive's root, components joined by "\"),
// one line per value: its name, its registry type number and its raw bytes in hex.
// Names are UTF-8 with "%XX" escapes for the few bytes the form itself uses. A key
// without values that has subkeys needs no section of its own: their sections name
// it. Lines may end in CR LF.
#pragma once

#include "wintypes.h"
#include "wstr.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Deepest key path, in components, the store makes or reads (as the registry's own
// limit): a deeper hive file counts as corrupt.
constexpr std::size_t kMaxKeyDepth = 512;

struct CRegValueData
{
    WString m_Name;
    DWORD m_Type = 0;
    std::vector<BYTE> m_Data;
};

// A key: its values in the order they were first written, its subkeys sorted by
// name without regard to case (the order enumeration gives them in).
class CRegKeyData
{
public:
    explicit CRegKeyData(WString name = WString()) : m_Name(std::move(name)) {}
    // Frees the subtree level by level, without a call per level.
    ~CRegKeyData();
    CRegKeyData(CRegKeyData&&) = default;
    CRegKeyData& operator=(CRegKeyData&&) = default;

    const WString& GetName() const { return m_Name; }
    const std::vector<CRegValueData>& GetValues() const { return m_Values; }
    const std::vector<std::unique_ptr<CRegKeyData>>& GetSubKeys() const { return m_SubKeys; }

    CRegKeyData* FindSubKey(std::u16string_view name) const;
    // Finds the subkey or adds it in its sorted place.
    CRegKeyData& AddSubKey(std::u16string_view name);
    // Follows a path of components from this key; null when a step is missing.
    CRegKeyData* FindPath(const std::vector<WString>& path);
    CRegKeyData& AddPath(const std::vector<WString>& path);

    const CRegValueData* FindValue(std::u16string_view name) const;
    // Replaces the value's type and bytes, keeping its place; a new value goes last.
    void SetValue(std::u16string_view name, DWORD type, std::vector<BYTE> data);
    bool DeleteValue(std::u16string_view name);

private:
    // Where the subkey is, or would go, in the sorted list.
    std::vector<std::unique_ptr<CRegKeyData>>::const_iterator SubKeyPlace(std::u16string_view name) const;

    WString m_Name;
    std::vector<CRegValueData> m_Values;
    std::vector<std::unique_ptr<CRegKeyData>> m_SubKeys;
};

// Splits a key path at "\", dropping empty components.
std::vector<WString> SplitKeyPath(std::u16string_view path);

// Reads the text form into an empty root. False, with the line and the reason in
// *pError, when any line is not of the form or a key path is deeper than
// kMaxKeyDepth; the root then holds what came before.
bool ParseHiveText(std::string_view text, CRegKeyData& root, std::string* pError = nullptr);
std::string WriteHiveText(const CRegKeyData& root, std::string_view title);
