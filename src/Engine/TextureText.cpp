/*
 * Draws queued text as one dynamic mesh of glyph quads. AddText and its wrappers queue entries and
 * count characters, Update grows the mesh when the count reaches capacity, then writes the quads
 * and refreshes the material. Clear resets the counts for the next frame but keeps the entry
 * storage. Each vertex carries its entry's anchor, a packed colour, the glyph's texture
 * coordinates and a pixel offset from the anchor; the material's vertex programs place quads from
 * these, using the reference viewport size.
 */
#include "Engine/TextureText.h"

#include "Engine/MaterialHelpers.h"
#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/TextureFont.h"
#include "Engine/util/StringUtils.h"

#include <Ogre.h>

#include <cmath>
#include <cstring>

float TextureText::s_fGlobalScale = 1.0f;
// Holds the width and height of the reference viewport with their reciprocals in z and w.
Ogre::Vector4 TextureText::s_OriginalViewportSize(1280.0f, 720.0f, 1.0f / 1280.0f, 1.0f / 720.0f);

namespace
{
// 12 bytes of position, 4 of colour and two sets of 8 bytes of coordinates, which matches the
// declaration in CreateMesh.
constexpr size_t kVertexSize = 32;
// 16-bit indices reach 65536 vertices: 16384 characters.
constexpr size_t kMax16BitCharacters = 65536 / 4;

bool IsTransparent(const Ogre::ColourValue& colour)
{
    // An alpha within float epsilon of zero counts as invisible, and such text is neither queued
    // nor counted.
    return std::fabs(colour.a) < 1.1920929e-7f;
}

// Red in the low byte: R, G, B, A in memory.
std::uint32_t PackColour(const Ogre::ColourValue& colour)
{
    auto byte = [](float value) {
        const float clamped = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
        // Clamps, then rounds to the nearest byte: 0.5 becomes 128.
        return static_cast<std::uint32_t>(clamped * 255.0f + 0.5f);
    };
    return byte(colour.r) | byte(colour.g) << 8 | byte(colour.b) << 16 | byte(colour.a) << 24;
}

// The previous drawn character's kerning before code; an unmapped previous
// character was drawn with the font's first glyph, so its kerning counts.
float KerningBetween(const TextureFont& font, std::uint16_t previousCode, std::uint16_t code)
{
    // Code 0 stands for no previous drawn character, so kerning starts fresh at each entry.
    if (previousCode == 0)
        return 0.0f;
    const TextureFont::CGlyph* pPrevious = font.GetGlyph(previousCode);
    return pPrevious ? pPrevious->KerningBefore(code) : 0.0f;
}

template <typename Index>
void FillQuadIndices(Index* pIndices, size_t quads)
{
    // Two triangles per quad over corners in top-left, top-right, bottom-right, bottom-left order.
    // Example: quad 1 gives 4, 5, 6, 6, 7, 4.
    for (size_t quad = 0; quad < quads; ++quad) {
        const Index q = static_cast<Index>(quad * 4);
        Index* p = pIndices + quad * 6;
        p[0] = q;
        p[1] = static_cast<Index>(q + 1);
        p[2] = static_cast<Index>(q + 2);
        p[3] = static_cast<Index>(q + 2);
        p[4] = static_cast<Index>(q + 3);
        p[5] = q;
    }
}
} // namespace

TextureText::TextureText() = default;

TextureText::~TextureText()
{
    // The entity, mesh and material clone stay with the engine.
    m_pVertexBuffer.reset();
    m_pIndexBuffer.reset();
    m_pMesh.reset();
}

void TextureText::SetOriginalViewportSize(float width, float height)
{
    // The reciprocals are stored so that the shader does not have to divide.
    s_OriginalViewportSize = Ogre::Vector4(width, height, 1.0f / width, 1.0f / height);
}

float TextureText::AddText(float x, float y, const WString& text, const Ogre::ColourValue& colour, float size,
    bool bMeasure, float offsetX, float offsetY)
{
    if (IsTransparent(colour))
        return 0.0f;
    // Entries are reused from frame to frame; the vector only grows, and m_EntryCount marks how
    // many are live.
    if (m_EntryCount == m_Entries.size())
        m_Entries.emplace_back();
    CEntry& entry = m_Entries[m_EntryCount++];
    entry.m_Text.assign(text);
    entry.m_fX = x;
    entry.m_fY = y;
    entry.m_Colour = colour;
    entry.m_fSize = size;
    entry.m_fOffsetX = offsetX;
    entry.m_fOffsetY = offsetY;
    // Every character counts, even one without a glyph, so the count is an upper bound on the
    // quads.
    m_CharacterCount += text.size();
    return bMeasure ? MeasureText(text, size) : 0.0f;
}

float TextureText::AddString(float x, float y, const std::string& text, const Ogre::ColourValue& colour, float size,
    bool bMeasure, float offsetX, float offsetY)
{
    m_WideText.clear();
    // Each byte becomes one code unit with no multi-byte decoding. m_WideText is reused so its
    // storage stays.
    for (const char c : text)
        m_WideText.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return AddText(x, y, m_WideText, colour, size, bMeasure, offsetX, offsetY);
}

void TextureText::AddTextInBox(
    float x, float y, float alignX, float alignY, const WString& text, const Ogre::ColourValue& colour, float size)
{
    if (IsTransparent(colour))
        return;
    // Example: width 100 with alignX 0.5 at x 300 stores x 250 with offset 50. BuildGeometry adds
    // the 50 back to the anchor and subtracts it from every corner, so the anchor stays at 300 and
    // the text is centred on it.
    const float width = MeasureText(text, size);
    const float lineHeight = m_pFont ? static_cast<float>(m_pFont->GetLineHeight()) : 0.0f;
    // alignY works in the same way, in units of the scaled line height.
    const float v = lineHeight * size * alignY;
    AddText(x - width * alignX, y - v, text, colour, size, false, width * alignX, v);
}

float TextureText::MeasureText(const WString& text, float size) const
{
    if (!m_pFont)
        return 0.0f;
    // The same walk as the geometry build: unmapped characters take the font's
    // first glyph, and kerning comes from the previous drawn character.
    float pen = 0.0f;
    std::uint16_t previousCode = 0;
    for (const char16_t code : text) {
        const TextureFont::CGlyph* pGlyph = m_pFont->GetGlyph(code);
        if (!pGlyph)
            continue;
        // The pen is in font pixels and is scaled only at the end.
        pen += KerningBetween(*m_pFont, previousCode, code) + pGlyph->m_fAdvance;
        previousCode = code;
    }
    return pen * size;
}

void TextureText::Clear()
{
    // Entries are not destroyed, so their strings keep their storage for the next frame.
    m_EntryCount = 0;
    m_CharacterCount = 0;
    m_bBuilt = false;
}

Ogre::HardwareIndexBuffer::IndexType TextureText::GetIndexType() const
{
    // Before any mesh exists this reports 16-bit.
    return m_pIndexBuffer ? m_pIndexBuffer->getType() : Ogre::HardwareIndexBuffer::IT_16BIT;
}

void TextureText::CreateMesh(size_t capacity)
{
    if (!m_pSceneManager) {
        // Without a scene manager of its own, the first one the root knows is used; with none,
        // nothing is made and Update draws nothing.
        const Ogre::SceneManagerEnumerator::Instances& managers = Ogre::Root::getSingleton().getSceneManagers();
        if (managers.empty())
            return;
        m_pSceneManager = managers.begin()->second;
    }
    // The old entity and mesh are destroyed before their larger replacement is made.
    if (m_pEntity) {
        m_pEntity->detachFromParent();
        m_pSceneManager->destroyEntity(m_pEntity);
        m_pEntity = nullptr;
    }
    if (m_pMesh) {
        Ogre::MeshManager::getSingleton().remove(m_pMesh);
        m_pMesh.reset();
    }
    m_pVertexBuffer.reset();
    m_pIndexBuffer.reset();

    m_Capacity = capacity;
    // Four vertices and six indices per character.
    const size_t vertexCapacity = 4 * capacity;
    const size_t indexCapacity = 6 * capacity;

    m_pMesh = Ogre::MeshManager::getSingleton().createManual(MakeUniqueName("font_mesh"), "General");
    Ogre::SubMesh* pSubMesh = m_pMesh->createSubMesh();
    pSubMesh->useSharedVertices = false;
    pSubMesh->operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    pSubMesh->vertexData = new Ogre::VertexData();
    Ogre::VertexDeclaration* pDeclaration = pSubMesh->vertexData->vertexDeclaration;
    pDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    pDeclaration->addElement(0, 12, Ogre::VET_UBYTE4_NORM, Ogre::VES_DIFFUSE);
    pDeclaration->addElement(0, 16, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
    pDeclaration->addElement(0, 24, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 1);

    Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
    m_pVertexBuffer = buffers.createVertexBuffer(
        kVertexSize, vertexCapacity, Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE);
    pSubMesh->vertexData->vertexBufferBinding->setBinding(0, m_pVertexBuffer);
    pSubMesh->vertexData->vertexStart = 0;
    // Nothing is drawn until BuildGeometry sets the counts.
    pSubMesh->vertexData->vertexCount = 0;

    // Past 16384 characters 16-bit indices would wrap onto the first quads.
    const bool b32Bit = capacity > kMax16BitCharacters;
    m_pIndexBuffer = buffers.createIndexBuffer(
        b32Bit ? Ogre::HardwareIndexBuffer::IT_32BIT : Ogre::HardwareIndexBuffer::IT_16BIT, indexCapacity,
        Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    if (indexCapacity > 0) {
        Ogre::HardwareBufferLockGuard lock(m_pIndexBuffer, Ogre::HardwareBuffer::HBL_DISCARD);
        if (b32Bit)
            FillQuadIndices(static_cast<std::uint32_t*>(lock.pData), capacity);
        else
            FillQuadIndices(static_cast<std::uint16_t*>(lock.pData), capacity);
    }
    pSubMesh->indexData->indexBuffer = m_pIndexBuffer;
    pSubMesh->indexData->indexStart = 0;
    pSubMesh->indexData->indexCount = 0;

    // Each mesh gets its own clone of "Font", so its texture and constants do not reach other text
    // objects.
    m_MaterialName = MakeUniqueName(m_MaterialBaseName);
    CloneMaterial("Font", m_MaterialName);
    // Reset so that ApplyMaterialParameters sets filtering and the viewport constants on the fresh
    // clone.
    m_bFilteringApplied = false;
    m_AppliedViewportSize = Ogre::Vector4::ZERO;
    pSubMesh->setMaterialName(m_MaterialName, "General");

    Ogre::MaterialPtr pMaterial = Ogre::MaterialManager::getSingleton().getByName(m_MaterialName, "General");
    if (pMaterial && pMaterial->getNumTechniques() > 0) {
        Ogre::Technique* pTechnique = pMaterial->getTechnique(0);
        if (Ogre::Pass* pShadow = pTechnique->getPass("Shadow")) {
            const std::string outline = m_pFont ? m_pFont->GetOutlineTextureName() : std::string();
            std::string resolved;
            if (!outline.empty() && pShadow->getNumTextureUnitStates() > 0
                && CSceneLoader().LoadTexture(outline, resolved)) {
                pShadow->getTextureUnitState(0)->setTextureName(resolved, Ogre::TEX_TYPE_2D);
            } else {
                // No outline to draw: the outline pass goes, wherever it stands.
                // Its own texture is a placeholder that would black out every
                // glyph's box.
                pTechnique->removePass(pShadow->getIndex());
            }
        }
    }

    // The real quad positions are computed in the shader, so infinite bounds keep the mesh from
    // being culled.
    m_pMesh->_setBounds(Ogre::AxisAlignedBox(Ogre::AxisAlignedBox::EXTENT_INFINITE));
    m_pMesh->_setBoundingSphereRadius(100000.0f);
    m_pMesh->load();

    m_pEntity = m_pSceneManager->createEntity(MakeUniqueName("font_entity"), m_pMesh->getName(), "General");
    m_pSceneManager->getRootSceneNode()->attachObject(m_pEntity);
    m_pEntity->setRenderQueueGroup(m_RenderQueueGroup);
    m_pEntity->setVisibilityFlags(m_VisibilityFlags);
}

void TextureText::Update()
{
    // Example: 1500 queued characters against a capacity of 1000 rebuild the mesh for 2500.
    if (m_CharacterCount >= m_Capacity)
        CreateMesh(m_CharacterCount + 1000);
    // CreateMesh may have found no scene manager.
    if (!m_pMesh)
        return;
    BuildGeometry();
    ApplyMaterialParameters();
    m_bBuilt = true;
}

void TextureText::BuildGeometry()
{
    m_QuadCount = 0;
    if (m_Capacity > 0 && m_pFont) {
        Ogre::HardwareBufferLockGuard lock(m_pVertexBuffer, Ogre::HardwareBuffer::HBL_DISCARD);
        auto* pOut = static_cast<std::uint8_t*>(lock.pData);
        for (const CEntry& entry : GetEntries()) {
            const std::uint32_t colour = PackColour(entry.m_Colour);
            const float size = entry.m_fSize;
            // One anchor for all quads of the entry; z is fixed at -1.
            const Ogre::Vector3 anchor(entry.m_fX + entry.m_fOffsetX, entry.m_fY + entry.m_fOffsetY, -1.0f);
            float pen = 0.0f;
            std::uint16_t previousCode = 0;
            for (const char16_t code : entry.m_Text) {
                const TextureFont::CGlyph* pGlyph = m_pFont->GetGlyph(code);
                // A character without a glyph neither draws nor moves the pen, nor does it become
                // the previous code.
                if (!pGlyph)
                    continue;
                // Stops at capacity rather than writing past the buffer.
                if (m_QuadCount >= m_Capacity)
                    break;
                const float kern = KerningBetween(*m_pFont, previousCode, code);
                // Example: offset 2, pen 10, kern -1 and size 2 with an entry offset of 50 give (2
                // + 10 - 1) * 2 - 50 = -28.
                const float ox = (pGlyph->m_fOffsetX + pen + kern) * size - entry.m_fOffsetX;
                const float oy = pGlyph->m_fOffsetY * size - entry.m_fOffsetY;
                const float w = pGlyph->m_fWidth * size;
                const float h = pGlyph->m_fHeight * size;
                const Ogre::Vector2 corners[4] = {
                    Ogre::Vector2(ox, oy), Ogre::Vector2(ox + w, oy), Ogre::Vector2(ox + w, oy + h), Ogre::Vector2(ox, oy + h)};
                for (int v = 0; v < 4; ++v) {
                    // Slot 3 is the colour slot, filled with bytes below; the order follows the
                    // declaration offsets 0, 12, 16 and 24.
                    float vertex[8] = {anchor.x, anchor.y, anchor.z, 0.0f, pGlyph->m_Corners[v].x,
                        pGlyph->m_Corners[v].y, corners[v].x, corners[v].y};
                    // Copies the packed bytes into the float slot bit for bit, without conversion.
                    std::memcpy(&vertex[3], &colour, sizeof(colour));
                    std::memcpy(pOut, vertex, kVertexSize);
                    pOut += kVertexSize;
                }
                ++m_QuadCount;
                pen += kern + pGlyph->m_fAdvance;
                previousCode = code;
            }
        }
    }
    Ogre::SubMesh* pSubMesh = m_pMesh->getSubMesh(0);
    // Only the quads written are drawn; the rest of the capacity is ignored.
    pSubMesh->vertexData->vertexCount = 4 * m_QuadCount;
    pSubMesh->indexData->indexCount = 6 * m_QuadCount;
}

void TextureText::ApplyMaterialParameters()
{
    if (!m_pEntity || m_pEntity->getNumSubEntities() == 0)
        return;
    const Ogre::MaterialPtr& pMaterial = m_pEntity->getSubEntity(0)->getMaterial();
    if (!pMaterial || pMaterial->getNumTechniques() == 0)
        return;
    Ogre::Technique* pTechnique = pMaterial->getTechnique(0);
    // Only what changed, without copies: this runs every frame.
    Ogre::Pass* pMain = pTechnique->getPass("Main");
    if (pMain && pMain->getNumTextureUnitStates() > 0 && m_pFont && !m_pFont->GetTextureName().empty()) {
        Ogre::TextureUnitState* pUnit = pMain->getTextureUnitState(0);
        // Set only when the name differs.
        if (pUnit->getTextureName() != m_pFont->GetTextureName())
            pUnit->setTextureName(m_pFont->GetTextureName(), Ogre::TEX_TYPE_2D);
        // Filtering is applied once for each material clone.
        if (!m_bFilteringApplied) {
            pUnit->setTextureFiltering(m_Filtering);
            m_bFilteringApplied = true;
        }
    }
    // Every pass that places quads gets the sizes, so that the outline stays under
    // the glyphs whatever the reference viewport. Only when they change: the
    // engine copies every long constant name it looks up.
    if (m_AppliedViewportSize == s_OriginalViewportSize)
        return;
    // CreateMesh resets this to zero, so a new clone always gets the constants on its first
    // update.
    m_AppliedViewportSize = s_OriginalViewportSize;
    for (Ogre::Pass* pPass : pTechnique->getPasses()) {
        if (!pPass->hasVertexProgram())
            continue;
        const Ogre::GpuProgramParametersSharedPtr& pParameters = pPass->getVertexProgramParameters();
        // Checked first, so a program without the constant is skipped.
        if (pParameters->_findNamedConstantDefinition("original_viewport_size"))
            pParameters->setNamedConstant("original_viewport_size", s_OriginalViewportSize);
        if (pParameters->_findNamedConstantDefinition("anchor_position"))
            pParameters->setNamedConstant("anchor_position", Ogre::Vector4(0.5f, 0.5f, 0.0f, 0.0f));
    }
}
