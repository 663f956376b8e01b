/*
 * Values of the settings tree and path lookups through it. A Value carries a type tag, and only
 * the member for that tag counts; each As accessor returns zero, null or empty for any other type.
 * At walks a path one segment per level through SplitPath, creating what is missing, while Exists
 * walks the same way and creates nothing.
 */
#include "Node.h"

#include "WinUtils.h"

namespace
{
// Splits at the first "/": the head, and the rest (empty without a "/").
void SplitPath(const WString& path, WString& head, WString& rest)
{
    // Only the first slash splits: "a/b/c" gives "a" and "b/c", which the caller walks on; "/x"
    // gives an empty head and "x".
    const size_t slash = path.find(u'/');
    if (slash == WString::npos) {
        head = path;
        rest.clear();
    } else {
        head = path.substr(0, slash);
        rest = path.substr(slash + 1);
    }
}
} // namespace

Node::Value::Value() = default;

Node::Value::Value(std::unique_ptr<Node> pChild) : m_pChild(std::move(pChild)), m_Type(TypeNode) {}

Node::Value::Value(float fValue) : m_fValue(fValue), m_Type(TypeFloat) {}

Node::Value::Value(int nValue) : m_nValue(nValue), m_Type(TypeInt) {}

Node::Value::Value(const WString& sValue) : m_sValue(sValue), m_Type(TypeString) {}

Node::Value::Value(const char16_t* szValue) : m_sValue(szValue ? szValue : u""), m_Type(TypeString) {}

Node::Value::Value(const Value& other)
    : m_pChild(other.m_pChild ? std::make_unique<Node>(*other.m_pChild) : nullptr),
      m_fValue(other.m_fValue),
      m_nValue(other.m_nValue),
      m_sValue(other.m_sValue),
      m_Type(other.m_Type)
{
}

Node::Value& Node::Value::operator=(const Value& other)
{
    // Built as a temporary and then moved in, so the old subtree is freed only once the copy
    // exists, and a copy that throws leaves this value unchanged.
    if (this != &other)
        *this = Value(other);
    return *this;
}

Node::Value::~Value() = default;

Node* Node::Value::AsNode() const
{
    return m_Type == TypeNode ? m_pChild.get() : nullptr;
}

float Node::Value::AsFloat() const
{
    return m_Type == TypeFloat ? m_fValue : 0.0f;
}

int Node::Value::AsInt() const
{
    return m_Type == TypeInt ? m_nValue : 0;
}

bool Node::Value::AsBool() const
{
    // Only an integer counts here: a float 1.0 or the string "1" reads as false.
    return m_Type == TypeInt && m_nValue != 0;
}

WString Node::Value::AsString() const
{
    return m_Type == TypeString ? m_sValue : WString();
}

std::string Node::Value::AsUtf8String() const
{
    return m_Type == TypeString ? WideToUtf8(m_sValue) : std::string();
}

Node::Node() = default;

Node::Node(const Node& other) = default;

Node& Node::operator=(const Node& other) = default;

Node::~Node() = default;

Node::Value& Node::At(const WString& path)
{
    WString head;
    WString rest;
    SplitPath(path, head, rest);
    auto it = m_Entries.find(head);
    if (it == m_Entries.end()) {
        if (rest.empty())
            return m_Entries[head];
        // A missing inner segment becomes an empty subtree before the walk goes down: At("a/b") on
        // an empty tree makes subtree "a" holding an unset "b".
        Value& created = m_Entries[head] = Value(std::make_unique<Node>());
        return created.AsNode()->At(rest);
    }
    if (rest.empty())
        return it->second;
    Node* pChild = it->second.AsNode();
    // An unset entry is no subtree either, so "a/b" throws when "a" exists but is unset.
    if (!pChild)
        throw KeyNotFound();
    return pChild->At(rest);
}

Node::Value& Node::AtUtf8(const std::string& path)
{
    return At(Utf8ToWide(path));
}

Node::Value& Node::AtWithFallback(const WString& path, const WString& fallbackPath)
{
    Value& value = At(path);
    return value.GetType() == TypeUnset ? At(fallbackPath) : value;
}

bool Node::Exists(const WString& path, Type type) const
{
    WString head;
    WString rest;
    SplitPath(path, head, rest);
    const auto it = m_Entries.find(head);
    if (it == m_Entries.end())
        return false;
    if (rest.empty())
        return it->second.GetType() == type;
    const Node* pChild = it->second.AsNode();
    return pChild && pChild->Exists(rest, type);
}
