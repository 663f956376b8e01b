/*
 * Tracks how many fish wear each skin, keyed by body texture, and draws free skins at random with
 * the C run-time generator. Add and Exchange keep m_Available in step as the total room left,
 * which lets PickEntry return at once when it is not positive. Exchange gives back the worn skin
 * before drawing, so the same skin can come back. AddFishSkinFromMaterials fills the set from
 * paired materials.
 */
#include "pond/FishSkins.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "pond/FishRandom.h"

#include <OgreMaterialManager.h>
#include <OgreTechnique.h>

void CFishSkins::Add(const std::string& key, const std::string& second, std::int32_t capacity)
{
    const auto found = m_Skins.find(key);
    if (found != m_Skins.end()) {
        // A repeated key changes only its capacity and the total; its fins' texture and its wearer
        // count stay as they were.
        m_Available += capacity - found->second.m_Capacity;
        found->second.m_Capacity = capacity;
        return;
    }
    m_Available += capacity;
    m_Skins.emplace(key, TEntry{second, capacity, 0});
}

const std::pair<const std::string, CFishSkins::TEntry>* CFishSkins::PickEntry() const
{
    if (m_Available <= 0)
        return nullptr;
    // Counted twice rather than collected: a pick on every new swim allocates
    // nothing.
    int free = 0;
    for (const auto& [key, entry] : m_Skins)
        free += entry.m_InUse < entry.m_Capacity;
    if (free == 0)
        return nullptr;
    // The map's key order fixes which skin is the n-th free one. With three free skins, a draw of
    // 7 picks the second.
    int index = CRand() % free;
    for (const auto& skin : m_Skins)
        if (skin.second.m_InUse < skin.second.m_Capacity && index-- == 0)
            return &skin;
    return nullptr;
}

std::string CFishSkins::Pick() const
{
    const auto* pSkin = PickEntry();
    return pSkin ? pSkin->first : std::string();
}

bool CFishSkins::Exchange(std::string& skin, std::string& second)
{
    const auto worn = m_Skins.find(skin);
    if (worn != m_Skins.end() && worn->second.m_InUse > 0) {
        --worn->second.m_InUse;
        ++m_Available;
    }
    if (const auto* pSkin = PickEntry()) {
        // The skin is looked up again by key because PickEntry hands back a const entry.
        TEntry& entry = m_Skins.at(pSkin->first);
        ++entry.m_InUse;
        --m_Available;
        skin.assign(pSkin->first);
        second.assign(entry.m_Second);
        return true;
    }
    skin.clear();
    second.clear();
    return false;
}

namespace
{
// The texture of the unit "Diffuse" of the first pass; empty without one.
std::string DiffuseTexture(const Ogre::MaterialPtr& pMaterial)
{
    const Ogre::Technique* pTechnique = pMaterial->getNumTechniques() > 0 ? pMaterial->getTechnique(0) : nullptr;
    const Ogre::Pass* pPass = pTechnique && pTechnique->getNumPasses() > 0 ? pTechnique->getPass(0) : nullptr;
    const Ogre::TextureUnitState* pUnit = pPass ? pPass->getTextureUnitState("Diffuse") : nullptr;
    return pUnit ? pUnit->getTextureName() : std::string();
}
} // namespace

void AddFishSkinFromMaterials(CFishSkins& skins, int index, std::int32_t capacity)
{
    // Index 0 names the materials Fish 01 and Fish 01_01.
    const std::string main = FormatString("Fish %02i", index + 1);
    const std::string second = main + "_01";
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    const Ogre::MaterialPtr pMain = materials.getByName(main, Ogre::RGN_AUTODETECT);
    const Ogre::MaterialPtr pSecond = materials.getByName(second, Ogre::RGN_AUTODETECT);
    if (!pMain || !pSecond) {
        EngineLog(FormatString("Fish materials %s %s are NOT found!", main.c_str(), second.c_str()));
        return;
    }
    const std::string key = DiffuseTexture(pMain);
    // A skin without a body texture would give its fish no picture.
    if (key.empty()) {
        EngineLog(FormatString("Fish material %s has no Diffuse texture: skin left out", main.c_str()));
        return;
    }
    // The fins' texture is not checked and may be empty.
    skins.Add(key, DiffuseTexture(pSecond), capacity);
}
