// The school's fish skins: pairs of textures (the body's and the fins'), each
// worn by at most as many fish at once as its capacity allows. A fish gives
// its skin back and draws again on every new swim, so with capacity 1 the fish
// wear different skins whenever there are as many skins as fish.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CFishSkins
{
public:
    struct TEntry
    {
        // The fins' texture.
        std::string m_Second;
        std::int32_t m_Capacity = 0;
        std::int32_t m_InUse = 0;
    };

    // key: the body's texture. Adding a key again sets its capacity.
    void Add(const std::string& key, const std::string& second, std::int32_t capacity);
    // A random key among the skins with room; empty when none has.
    std::string Pick() const;
    // Gives back the skin worn (empty: none) and wears a new one: skin and
    // second are the textures then, both empty when no skin is free. Their
    // buffers are reused, so a fish's new swim allocates nothing.
    bool Exchange(std::string& skin, std::string& second);

    const std::map<std::string, TEntry>& GetSkins() const { return m_Skins; }
    std::int32_t GetAvailable() const { return m_Available; }

private:
    // Pick without a copy: the chosen skin, or null.
    const std::pair<const std::string, TEntry>* PickEntry() const;

    std::map<std::string, TEntry> m_Skins;
    // The sum of capacity - in use.
    std::int32_t m_Available = 0;
};

// Skin number index + 1 from the materials "Fish NN" and "Fish NN_01" (their
// "Diffuse" textures); logged and left out when either is missing.
void AddFishSkinFromMaterials(CFishSkins& skins, int index, std::int32_t capacity);

// The fish skins the renderer's school draws from, by number, each with weight 1.
inline constexpr int kRendererFishSkins[] = {16, 2, 15, 3, 13, 4, 17, 9};
