// The settings tree both programs share: typed values (float, integer, wide
// string) and subtrees, addressed by "/"-separated paths. Looking a path up
// creates what is missing, so readers can ask for any value and see it unset;
// only a path that runs through a value which is no subtree throws KeyNotFound.
#pragma once

#include "platform/registry.h"
#include "platform/wstr.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class Node
{
public:
    // Thrown by value when a path continues below a value that is no subtree.
    class KeyNotFound
    {
    };

    enum Type : std::uint32_t
    {
        TypeNode = 0,
        TypeFloat = 1,
        TypeInt = 2,
        TypeString = 3,
        TypeUnset = 4,
    };

    class Value
    {
    public:
        // Unset, as a lookup creates it.
        Value();
        // A subtree, owned by the value.
        explicit Value(std::unique_ptr<Node> pChild);
        Value(float fValue);
        Value(int nValue);
        Value(const WString& sValue);
        Value(const char16_t* szValue);

        // Copies take a deep copy of the subtree; assignment replaces every member,
        // freeing the subtree the value held.
        Value(const Value& other);
        Value& operator=(const Value& other);
        Value(Value&& other) noexcept = default;
        Value& operator=(Value&& other) noexcept = default;
        ~Value();

        Type GetType() const { return m_Type; }
        Node* AsNode() const;
        float AsFloat() const;
        int AsInt() const;
        bool AsBool() const;
        WString AsString() const;
        std::string AsUtf8String() const;

    private:
        std::unique_ptr<Node> m_pChild;
        float m_fValue = 0.0f;
        std::int32_t m_nValue = 0;
        WString m_sValue;
        Type m_Type = TypeUnset;
    };

    Node();
    Node(const Node& other);
    Node& operator=(const Node& other);
    ~Node();

    // The value at the path, created unset where missing (with every missing level).
    Value& At(const WString& path);
    Value& AtUtf8(const std::string& path);
    // At(path), unless that is unset: then At(fallbackPath).
    Value& AtWithFallback(const WString& path, const WString& fallbackPath);
    // True when the path exists with exactly that type; creates nothing, never throws.
    bool Exists(const WString& path, Type type) const;

    // The registry form below a key: subtrees as subkeys, values as REG_SZ "1: %f",
    // "2: %i", "3: %s" texts; unset values and empty strings are not written.
    bool SaveToRegistry(HKEY hRoot, const WString& subKey) const;
    // Merges the key's typed values into the tree; other values are ignored.
    bool LoadFromRegistry(HKEY hRoot, const WString& subKey);

    const std::map<WString, Value>& GetEntries() const { return m_Entries; }

private:
    std::map<WString, Value> m_Entries;
};
