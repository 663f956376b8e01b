// Screen text as one dynamic engine mesh: a textured quad per character, built
// each frame from the entries added since the last Clear. The "Font" material's
// vertex program places the quads in pixels of a reference viewport.
//
// Per frame: AddText..., Update, Clear. Main thread only.
#pragma once

#include "platform/wstr.h"

#include <OgreColourValue.h>
#include <OgreCommon.h>
#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareVertexBuffer.h>
#include <OgreMesh.h>
#include <OgreVector.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Ogre
{
class Entity;
class SceneManager;
} // namespace Ogre
class TextureFont;

class TextureText
{
public:
    struct CEntry
    {
        WString m_Text;
        float m_fX = 0.0f;
        float m_fY = 0.0f;
        Ogre::ColourValue m_Colour;
        float m_fSize = 1.0f;
        float m_fOffsetX = 0.0f;
        float m_fOffsetY = 0.0f;
    };

    TextureText();
    virtual void CreateMesh(size_t capacity);
    virtual ~TextureText();
    TextureText(const TextureText&) = delete;
    TextureText& operator=(const TextureText&) = delete;

    // A transparent colour adds nothing. Returns the width when asked to measure.
    float AddText(float x, float y, const WString& text, const Ogre::ColourValue& colour, float size = 1.0f,
        bool bMeasure = false, float offsetX = 0.0f, float offsetY = 0.0f);
    // Narrow text widened byte by byte.
    float AddString(float x, float y, const std::string& text, const Ogre::ColourValue& colour, float size = 1.0f,
        bool bMeasure = false, float offsetX = 0.0f, float offsetY = 0.0f);
    // Aligned in a box at (x, y): 0 left/top, 0.5 centre, 1 right/bottom.
    void AddTextInBox(float x, float y, float alignX, float alignY, const WString& text,
        const Ogre::ColourValue& colour, float size = 1.0f);
    // Width in pixels, measured the way Update draws it.
    float MeasureText(const WString& text, float size) const;
    void Clear();
    // Builds the mesh from the entries; makes room for 1000 more characters
    // whenever the text outgrows its mesh.
    void Update();

    void SetFont(TextureFont* pFont) { m_pFont = pFont; }
    TextureFont* GetFont() const { return m_pFont; }
    void SetSceneManager(Ogre::SceneManager* pSceneManager) { m_pSceneManager = pSceneManager; }
    // Takes effect at the next CreateMesh.
    void SetVisibilityFlags(std::uint32_t flags) { m_VisibilityFlags = flags; }
    void SetTextureFiltering(Ogre::TextureFilterOptions filtering)
    {
        m_Filtering = filtering;
        m_bFilteringApplied = false;
    }

    static void SetGlobalScale(float scale) { s_fGlobalScale = scale; }
    static float GetGlobalScale() { return s_fGlobalScale; }
    static void SetOriginalViewportSize(float width, float height);
    static const Ogre::Vector4& GetOriginalViewportSize() { return s_OriginalViewportSize; }

    std::span<const CEntry> GetEntries() const { return {m_Entries.data(), m_EntryCount}; }
    size_t GetCapacity() const { return m_Capacity; }
    size_t GetCharacterCount() const { return m_CharacterCount; }
    size_t GetQuadCount() const { return m_QuadCount; }
    bool IsBuilt() const { return m_bBuilt; }
    Ogre::Entity* GetEntity() const { return m_pEntity; }
    const std::string& GetMaterialName() const { return m_MaterialName; }
    Ogre::HardwareIndexBuffer::IndexType GetIndexType() const;

private:
    void BuildGeometry();
    void ApplyMaterialParameters();

    std::string m_MaterialName;
    std::string m_MaterialBaseName;
    // The first m_EntryCount are this frame's; Clear keeps the entries, so that
    // their text buffers serve the next frames without allocating.
    std::vector<CEntry> m_Entries;
    size_t m_EntryCount = 0;
    // AddString's widened text, kept for the same reason.
    WString m_WideText;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    Ogre::Entity* m_pEntity = nullptr;
    Ogre::MeshPtr m_pMesh;
    Ogre::HardwareVertexBufferSharedPtr m_pVertexBuffer;
    Ogre::HardwareIndexBufferSharedPtr m_pIndexBuffer;
    size_t m_Capacity = 0;
    TextureFont* m_pFont = nullptr;
    size_t m_CharacterCount = 0;
    size_t m_QuadCount = 0;
    bool m_bBuilt = false;
    Ogre::TextureFilterOptions m_Filtering = Ogre::TFO_TRILINEAR;
    // Set once per material and change: setting it dirties the sampler's state.
    bool m_bFilteringApplied = false;
    // The reference viewport size the material has; zero for a new material.
    Ogre::Vector4 m_AppliedViewportSize = Ogre::Vector4::ZERO;
    std::uint8_t m_RenderQueueGroup = 99;
    std::uint32_t m_VisibilityFlags = 0xFFFFFFFF;

    static float s_fGlobalScale;
    static Ogre::Vector4 s_OriginalViewportSize;
};
