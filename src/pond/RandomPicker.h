// A fair random choice among a few items: each pick takes one of the least
// chosen items that is neither excluded nor the previous pick. The cameras, the
// waves, the dragonflies and the sounds choose through it. Main thread only.
#pragma once

#include <vector>

class CRandomPicker
{
public:
    // Items 0 … count−1, none chosen yet.
    void Reset(int count);
    // One more item, not chosen yet; the next pick may take any item.
    void Add(int item);

    // The index of the next choice; the last index unchanged when there are no
    // items. It neither counts the choice nor reads the items.
    int Next();
    // Next, counted: the chosen item, or 0 when the index is out of range.
    int Choose();

    std::vector<int> m_Items;
    std::vector<int> m_UseCounts;
    int m_LastIndex = -1;
    std::vector<int> m_Excluded;
};
