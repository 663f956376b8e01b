/*
 * Fair picking. Reset or Add fill the items and give them zeroed use counts. Next scans the counts
 * for the least used indices that are not excluded, and Choose counts that pick and maps its index
 * to the item. The candidate list is one file-wide vector that every picker reuses.
 */
#include "pond/RandomPicker.h"

#include "platform/crand.h"

#include <algorithm>
#include <climits>

namespace
{
// Shared by every picker so that a pick never allocates once it has grown;
// picks are made on the main thread only.
std::vector<int> g_Candidates;
} // namespace

void CRandomPicker::Reset(int count)
{
    m_Items.resize(static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i < m_Items.size(); ++i)
        m_Items[i] = static_cast<int>(i);
    m_UseCounts.assign(m_Items.size(), 0);
    m_LastIndex = -1;
}

void CRandomPicker::Add(int item)
{
    m_Items.push_back(item);
    m_UseCounts.push_back(0);
    m_LastIndex = -1;
}

int CRandomPicker::Next()
{
    if (m_Items.empty())
        return m_LastIndex;
    // Never the previous pick, for this pick only.
    m_Excluded.push_back(m_LastIndex);
    // Only indices tied at the lowest count stay. For example, counts {2,1,1} with last pick 1
    // leave the single candidate 2.
    g_Candidates.clear();
    int smallest = INT_MAX;
    for (int i = 0; i < static_cast<int>(m_UseCounts.size()); ++i) {
        if (std::find(m_Excluded.begin(), m_Excluded.end(), i) != m_Excluded.end())
            continue;
        const int count = m_UseCounts[static_cast<size_t>(i)];
        if (count < smallest) {
            smallest = count;
            g_Candidates.clear();
        }
        if (count == smallest)
            g_Candidates.push_back(i);
    }
    // Every index is excluded, as with one item that was also the last pick: any index comes from
    // CRand, so a repeat is possible.
    const int chosen = g_Candidates.empty()
        ? CRand() % static_cast<int>(m_Items.size())
        : g_Candidates[static_cast<size_t>(CRand()) % g_Candidates.size()];
    m_LastIndex = chosen;
    // Drops the temporary exclusion, so m_Excluded again holds only what the caller put there.
    m_Excluded.pop_back();
    return chosen;
}

int CRandomPicker::Choose()
{
    const int index = Next();
    if (index < 0 || index >= static_cast<int>(m_UseCounts.size()))
        return 0;
    ++m_UseCounts[static_cast<size_t>(index)];
    return index < static_cast<int>(m_Items.size()) ? m_Items[static_cast<size_t>(index)] : 0;
}
