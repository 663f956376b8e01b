// The settings tree in the registry: one REG_SZ text per value ("1: 0.500000",
// "2: 15", "3: de") and one subkey per subtree, so that both programs read what
// the other wrote.
#include "Node.h"

#include "WinUtils.h"
#include "platform/diag.h"

#include <vector>

namespace
{
bool IsScanSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

void LogSkipped(const WString& subKey, const WString& name, const char* what)
{
    PlatformLog("Settings: " + std::string(what) + " \"" + WideToUtf8(name) + "\" of key \"" + WideToUtf8(subKey) +
                "\" skipped: its path runs through a value that is no subtree");
}

// The value as the tree stores it, from "%u: %[^\t]": the text after the prefix
// and any white space, up to the first tab.
bool ParseTypedText(const WString& data, Node::Value& value)
{
    if (data.size() < 3 || data[1] != u':' || data[2] != u' ' || data[0] < u'1' || data[0] > u'3')
        return false;
    size_t start = 3;
    while (start < data.size() && IsScanSpace(data[start]))
        ++start;
    const WString text = data.substr(start, data.find(u'\t', start) - start);
    switch (data[0]) {
    case u'1':
        value = Node::Value(static_cast<float>(ParseFloatPrefix(WideToUtf8(text))));
        break;
    case u'2':
        value = Node::Value(static_cast<int>(ParseIntPrefix(WideToUtf8(text))));
        break;
    default:
        value = Node::Value(text);
        break;
    }
    return true;
}

// Adds the tree below subKey to the batch: a key per subtree, a value per typed value.
void AddToBatch(const Node& node, const WString& subKey, CRegBatch& batch)
{
    batch.CreateKey(subKey);
    for (const auto& [key, value] : node.GetEntries()) {
        WString text;
        switch (value.GetType()) {
        case Node::TypeNode:
            AddToBatch(*value.AsNode(), subKey.empty() ? key : subKey + u"\\" + key, batch);
            continue;
        case Node::TypeFloat:
            text = u"1: " + Utf8ToWide(FormatFixed(value.AsFloat(), 6));
            break;
        case Node::TypeInt:
            text = u"2: " + Utf8ToWide(FormatInt(value.AsInt()));
            break;
        case Node::TypeString:
            // An empty text is not written: the stored one, if any, stays.
            if (value.AsString().empty())
                continue;
            text = u"3: " + value.AsString();
            break;
        default:
            continue;
        }
        batch.SetValue(subKey, key, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
            static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    }
}
} // namespace

// The whole tree goes in one write: a reader, or a kill mid-save, sees all of the
// old tree or all of the new.
bool Node::SaveToRegistry(HKEY hRoot, const WString& subKey) const
{
    CRegBatch batch(hRoot);
    AddToBatch(*this, subKey, batch);
    return batch.Commit() == ERROR_SUCCESS;
}

bool Node::LoadFromRegistry(HKEY hRoot, const WString& subKey)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hRoot, subKey.c_str(), 0, KEY_READ | RegistryViewFlag(true), &hKey) != ERROR_SUCCESS)
        return false;

    DWORD valueCount = 0;
    DWORD maxSubKeyLength = 0;
    DWORD maxNameLength = 0;
    DWORD maxDataLength = 0;
    if (RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, nullptr, &maxSubKeyLength, nullptr, &valueCount,
            &maxNameLength, &maxDataLength, nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(hKey);
        return false;
    }

    // Subkeys first: a value of the same name then replaces the subtree entry.
    std::vector<char16_t> keyName(maxSubKeyLength + 1);
    for (DWORD index = 0; RegEnumKeyW(hKey, index, keyName.data(), static_cast<DWORD>(keyName.size())) ==
                          ERROR_SUCCESS;
         ++index) {
        const WString name(keyName.data());
        try {
            if (!Exists(name, TypeNode))
                At(name) = Value(std::make_unique<Node>());
            if (!At(name).AsNode()->LoadFromRegistry(hKey, name)) {
                RegCloseKey(hKey);
                return false;
            }
        } catch (const KeyNotFound&) {
            LogSkipped(subKey, name, "key");
        }
    }

    // Sized from the key's own longest name and data, so values of any length are read.
    std::vector<char16_t> valueName(maxNameLength + 1);
    std::vector<char16_t> data(maxDataLength / 2 + 1);
    for (DWORD index = 0; index < valueCount; ++index) {
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        DWORD dataSize = static_cast<DWORD>(data.size() * sizeof(char16_t));
        DWORD type = 0;
        if (RegEnumValueW(hKey, index, valueName.data(), &nameLength, nullptr, &type,
                reinterpret_cast<LPBYTE>(data.data()), &dataSize) != ERROR_SUCCESS)
            continue;
        // The characters returned, up to the first NUL.
        WString text(data.data(), dataSize / sizeof(char16_t));
        text.resize(std::min(text.size(), text.find(u'\0')));

        Value value;
        if (!ParseTypedText(text, value))
            continue;
        const WString name(valueName.data(), nameLength);
        try {
            At(name) = std::move(value);
        } catch (const KeyNotFound&) {
            LogSkipped(subKey, name, "value");
        }
    }

    RegCloseKey(hKey);
    return true;
}
