/*
 * Keeps two lookup tables of embedded data blocks, one by number and one by name, filled by
 * registration objects built during static initialisation and read by the two FindResourceData
 * overloads. A registration goes into exactly one table, and a repeated key replaces the earlier
 * entry.
 */
#include "platform/resources.h"

#include <map>
#include <string>

namespace
{
struct SResourceTable
{
    std::map<unsigned int, SResourceData> m_ById;
    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, SResourceData, std::less<>> m_ByName;
};

// Built on first use: the registrations run during static initialisation, in an
// order the linker chooses.
SResourceTable& GetTable()
{
    static SResourceTable table;
    return table;
}
} // namespace

CResourceRegistration::CResourceRegistration(
    unsigned int id, const char* pName, const unsigned char* pData, std::size_t nSize)
{
    const SResourceData data{pData, nSize};
    if (pName)
        GetTable().m_ByName[pName] = data;
    else
        GetTable().m_ById[id] = data;
}

SResourceData FindResourceData(unsigned int id)
{
    const auto& table = GetTable().m_ById;
    const auto it = table.find(id);
    return it == table.end() ? SResourceData{} : it->second;
}

SResourceData FindResourceData(std::string_view name)
{
    const auto& table = GetTable().m_ByName;
    const auto it = table.find(name);
    return it == table.end() ? SResourceData{} : it->second;
}
