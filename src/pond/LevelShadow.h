// The pond's soft shadows from one orthographic projector: per level a caster
// texture, its blur, and receivers that take it through a projective "Shadow"
// unit (the shader receivers through "matShadowProjection").
#pragma once

#include "pond/ShadowBlur.h"
#include "pond/ShadowCaster.h"

#include <OgreMatrix4.h>

#include <memory>
#include <utility>
#include <vector>

namespace Ogre
{
class Camera;
class Entity;
class SceneManager;
class TextureUnitState;
} // namespace Ogre

// One receiver group: prepares its materials once, then binds the shadow
// texture and the projector's matrix when they change.
class CShadowReceivers
{
public:
    CShadowReceivers(const std::vector<Ogre::Entity*>& entities, Ogre::Camera* pProjector);
    // Projective texturing off; the added units and passes stay.
    ~CShadowReceivers();
    CShadowReceivers(const CShadowReceivers&) = delete;
    CShadowReceivers& operator=(const CShadowReceivers&) = delete;

    void Update(Ogre::TexturePtr pTexture);
    const Ogre::TexturePtr& GetTexture() const { return m_Texture; }

    bool m_Valid = true;

private:
    std::vector<Ogre::Entity*> m_Entities;
    Ogre::TexturePtr m_Texture;
    Ogre::Camera* m_pProjector = nullptr;
    // Projection x view at the last push; NaN at first, so the first update pushes.
    Ogre::Matrix4 m_LastProjection;
    bool m_MissingConstantLogged = false;
};

// The "Shadow" unit of a receiver material: pass 0 first, then a pass named "Shadow".
Ogre::TextureUnitState* FindShadowUnit(const Ogre::MaterialPtr& pMaterial);

// Where the projector hangs: at the offset the scene gives it from its first
// viewpoint, from the viewpoint in use when the shadows are made. It stays
// there, so its window must take in every viewpoint's fish.
inline Ogre::Vector3 ShadowProjectorPosition(const Ogre::Vector3& viewpoint, const Ogre::Vector3& offset)
{
    return viewpoint + offset;
}

class CLevelShadow
{
public:
    // Which levels are built from groups of these sizes: group i casts onto
    // group i + 1; no receivers, no level; no casters, a dummy.
    struct TLevel
    {
        int m_Level = 0;
        bool m_Dummy = false;
        Ogre::uint32 m_VisibilityMask = 0;
    };
    static std::vector<TLevel> PlanLevels(const std::vector<size_t>& groupSizes);

    // casterSizes and staticFlags: one per level (preferred, fallback edge).
    CLevelShadow(const std::vector<std::vector<Ogre::Entity*>>& groups,
        const std::vector<std::pair<unsigned, unsigned>>& casterSizes, Ogre::Camera* pProjector,
        Ogre::SceneManager* pSceneManager, const std::vector<bool>& staticFlags);
    ~CLevelShadow();
    CLevelShadow(const CLevelShadow&) = delete;
    CLevelShadow& operator=(const CLevelShadow&) = delete;

    void Update();
    void Invalidate();
    // Index: among the built levels. Out of range: empty, or nothing done.
    Ogre::TexturePtr GetTexture(size_t index) const;
    void SetBlur(int iterations, int steps, float displacement, float lightMaskFactor, size_t index);
    void SetCasterColour(const Ogre::ColourValue& colour, size_t index);
    // Both re-render every level when they change what the projector sees.
    void SetProjectorPosition(const Ogre::Vector3& position);
    void SetProjectionSize(float halfWidth, float halfHeight);

    bool IsEnabled() const { return m_Enabled; }
    size_t GetLevelCount() const { return m_Casters.size(); }
    IShadowCaster* GetCaster(size_t index) const { return index < m_Casters.size() ? m_Casters[index].get() : nullptr; }
    CShadowBlur* GetBlur(size_t index) const { return index < m_Blurs.size() ? m_Blurs[index].get() : nullptr; }

private:
    Ogre::SceneManager* m_pSceneManager = nullptr;
    std::vector<std::vector<Ogre::Entity*>> m_Groups;
    std::vector<std::unique_ptr<IShadowCaster>> m_Casters;
    std::vector<std::unique_ptr<CShadowBlur>> m_Blurs;
    std::vector<std::unique_ptr<CShadowReceivers>> m_Receivers;
    Ogre::Camera* m_pProjector = nullptr;
    bool m_Enabled = true;
};
