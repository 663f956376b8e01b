// Shadow casters: the hard shadow picture of one level of the level shadow,
// drawn into a GL render texture from the projector camera.
#pragma once

#include <OgreColourValue.h>
#include <OgreMaterial.h>
#include <OgreTexture.h>

#include <string>
#include <vector>

namespace Ogre
{
class Camera;
class Entity;
class SceneManager;
class Viewport;
} // namespace Ogre

class IShadowCaster
{
public:
    virtual ~IShadowCaster() = default;
    virtual void SetEntities(const std::vector<Ogre::Entity*>& entities) = 0;
    virtual bool IsValid() const = 0;
    virtual void Render() = 0;
    virtual Ogre::TexturePtr GetTexture() const = 0;
    virtual void SetColour(const Ogre::ColourValue& colour) = 0;
    virtual void Invalidate() = 0;
};

// Draws its entities' silhouettes in the caster colour over white, through the
// technique "Shadow" it adds to their materials (made from the material
// "Shadow", alpha from each entity's own diffuse texture).
class CCaster : public IShadowCaster
{
public:
    // Square texture of preferredSize, or of fallbackSize when that cannot be
    // made; neither leaves the caster invalid.
    CCaster(const std::vector<Ogre::Entity*>& entities, unsigned preferredSize, unsigned fallbackSize,
        Ogre::Camera* pProjector, bool bStatic, Ogre::SceneManager* pSceneManager, Ogre::uint32 visibilityMask);
    ~CCaster() override;
    CCaster(const CCaster&) = delete;
    CCaster& operator=(const CCaster&) = delete;

    // Kept apart: the drawn entities stay those of the constructor.
    void SetEntities(const std::vector<Ogre::Entity*>& entities) override { m_NewEntities = entities; }
    bool IsValid() const override { return m_Valid; }
    // A static caster draws once until invalidated.
    void Render() override;
    Ogre::TexturePtr GetTexture() const override { return m_Texture; }
    // Colours the silhouettes; does not invalidate.
    void SetColour(const Ogre::ColourValue& colour) override;
    void Invalidate() override { m_Rendered = false; }
    // Renders that drew, for tests and the frame bench.
    unsigned GetRenderCount() const { return m_RenderCount; }

private:
    bool CreateTexture(unsigned size);
    void AddShadowTechnique(const Ogre::MaterialPtr& pMaterial);

    bool m_Valid = true;
    std::vector<Ogre::Entity*> m_Entities;
    std::vector<Ogre::Entity*> m_NewEntities;
    Ogre::Camera* m_pProjector = nullptr;
    Ogre::TexturePtr m_Texture;
    Ogre::ColourValue m_Colour = Ogre::ColourValue::White;
    Ogre::uint32 m_VisibilityMask = 0;
    bool m_Static = false;
    bool m_Rendered = false;
    unsigned m_RenderCount = 0;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    Ogre::MaterialPtr m_ShadowMaterial;
};

// A level with receivers but no casters: plain white, no shadow.
class CDummyCaster : public IShadowCaster
{
public:
    CDummyCaster();
    ~CDummyCaster() override;

    void SetEntities(const std::vector<Ogre::Entity*>&) override {}
    // Without its texture the level has nothing to show.
    bool IsValid() const override { return static_cast<bool>(m_Texture); }
    void Render() override {}
    Ogre::TexturePtr GetTexture() const override { return m_Texture; }
    void SetColour(const Ogre::ColourValue&) override {}
    void Invalidate() override {}

private:
    Ogre::TexturePtr m_Texture;
};

// "Error in Shadows, line N": the shadows' consistency checks.
void LogShadowError(unsigned line);
// The one viewport of a shadow render texture: no depth buffer, drawn only
// when the shadow code asks.
Ogre::Viewport* AddShadowViewport(
    const Ogre::TexturePtr& pTexture, Ogre::Camera* pCamera, const Ogre::ColourValue& background, Ogre::uint32 mask);
// Binds a render texture's viewport and clears it, at any time: the engine's
// own clear does nothing while no viewport is current, as between frames.
void ClearShadowViewport(Ogre::Viewport* pViewport, unsigned buffers, const Ogre::ColourValue& colour);
