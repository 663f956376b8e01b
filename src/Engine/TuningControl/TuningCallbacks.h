// The callback tables behind TuningControl's AddHandler/RemoveHandlers/NotifyChanged.
#pragma once

#include "Engine/TuningControl/TuningControl.h"

#include <array>
#include <map>
#include <unordered_map>

// One table per number of values: entries keyed by path in registration order,
// and an index from handle to entry so that removal by handle never touches an
// entry twice.
template <std::size_t N>
struct CCallbackTable
{
    using Values = std::array<float, N>;
    struct SEntry
    {
        TuningControl::Handle m_Handle;
        std::function<void(const Values&)> m_Call;
        std::array<std::string, N> m_Paths;
    };
    using Map = std::multimap<std::string, SEntry>;

    void RemovePath(const std::string& path)
    {
        const auto [first, last] = m_Entries.equal_range(path);
        for (auto it = first; it != last; ++it)
            m_Index.erase(it->second.m_Handle);
        m_Entries.erase(first, last);
    }

    void RemoveHandle(TuningControl::Handle handle)
    {
        const auto found = m_Index.find(handle);
        if (found == m_Index.end())
            return;
        m_Entries.erase(found->second);
        m_Index.erase(found);
    }

    Map m_Entries;
    std::unordered_map<TuningControl::Handle, typename Map::iterator> m_Index;
};

struct TuningControl::SCallbackTables
{
    CCallbackTable<1> m_Table1;
    CCallbackTable<2> m_Table2;
    CCallbackTable<3> m_Table3;
    CCallbackTable<4> m_Table4;
    Handle m_NextHandle = 1;
};
