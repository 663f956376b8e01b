/*
 * Loads a bitmap font: glyph rectangles, advances and kerning are parsed into lookup tables, then
 * the glyph sheet becomes an engine texture. LoadFromFile reads the bytes and sets the texture
 * name, then passes to Load, which runs ReadTables, ReleaseTexture and LoadTexture in that order.
 * An external texture is preferred; otherwise the image embedded in the file is decoded. Lookups
 * go through a 65536-entry code map into the glyph array, and codes without a glyph fall back to
 * glyph 0.
 */
#include "Engine/TextureFont.h"

#include "Engine/FontFile.h"
#include "Engine/SceneLoader/MipTrimming.h"
#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/ResourceText.h"
#include "Engine/util/StringUtils.h"

#include <Ogre.h>

namespace
{
// Restores the texture manager's default mipmap count on every way out.
class CUnlimitedMipmaps
{
public:
    // The old default is saved before the change so that the destructor can put it back.
    explicit CUnlimitedMipmaps(Ogre::TextureManager& textures)
        : m_Textures(textures), m_Saved(textures.getDefaultNumMipmaps())
    {
        m_Textures.setDefaultNumMipmaps(Ogre::MIP_UNLIMITED);
    }
    ~CUnlimitedMipmaps() { m_Textures.setDefaultNumMipmaps(m_Saved); }
    CUnlimitedMipmaps(const CUnlimitedMipmaps&) = delete;
    CUnlimitedMipmaps& operator=(const CUnlimitedMipmaps&) = delete;

private:
    Ogre::TextureManager& m_Textures;
    Ogre::uint32 m_Saved;
};
} // namespace

float TextureFont::CGlyph::KerningBefore(std::uint16_t next) const
{
    // Pairs that are not listed add nothing.
    const auto it = m_Kerning.find(next);
    return it == m_Kerning.end() ? 0.0f : it->second;
}

TextureFont::TextureFont() = default;
TextureFont::~TextureFont() = default;

bool TextureFont::LoadFromFile(const std::string& fileName, const std::string& outlineTextureName)
{
    Ogre::ResourceGroupManager* pGroups = Ogre::ResourceGroupManager::getSingletonPtr();
    // Without the resource system the load fails, with only the log line to show it.
    if (!pGroups) {
        EngineLog(FormatString("FAILED to load font file: %s", fileName.c_str()));
        return false;
    }
    try {
        // kMaxFontFileBytes is passed as the limit.
        Ogre::DataStreamPtr pStream = ReadResourceInAnyGroup(fileName, "TextureFont::LoadFromFile", kMaxFontFileBytes);
        const std::string bytes = pStream->getAsString();
        // Example: "ui.fnt" gives "ui.tga", while a name shorter than three characters has "tga"
        // appended ("ab" gives "abtga").
        m_TextureName = fileName.size() < 3 ? fileName + "tga" : fileName.substr(0, fileName.size() - 3) + "tga";
        m_OutlineTextureName = outlineTextureName;
        // The bytes string lives until Load returns, and Load reads both the tables and the
        // embedded image from it.
        return Load(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const Ogre::Exception& e) {
        EngineLog(FormatString(
            "[EXCEPTION] FAILED to load font file: %s (%s)", fileName.c_str(), e.getDescription().c_str()));
        return false;
    }
}

bool TextureFont::Load(const std::uint8_t* pBytes, size_t length)
{
    const std::uint8_t* pTexture = nullptr;
    size_t textureSize = 0;
    // A file that does not parse leaves the previous font, tables and texture as they were.
    if (!ReadTables(pBytes, length, pTexture, textureSize))
        return false;
    // A reload replaces the texture of the previous load; left in the engine it
    // would stay there for good under its unique name.
    ReleaseTexture();
    return LoadTexture(pTexture, textureSize);
}

bool TextureFont::ReadTables(
    const std::uint8_t* pBytes, size_t length, const std::uint8_t*& pTexture, size_t& textureSize)
{
    CFontFile file;
    if (!file.Parse(pBytes, length))
        return false;

    m_iLineHeight = file.m_LineHeight;
    m_iTextureWidth = file.m_TextureWidth;
    m_iTextureHeight = file.m_TextureHeight;
    const float w = static_cast<float>(file.m_TextureWidth);
    const float h = static_cast<float>(file.m_TextureHeight);

    // One slot per 16-bit code, so lookups by code need no range check. Codes without a record
    // stay kNoGlyph, and when a code appears twice the later record wins.
    m_CodeMap.assign(65536, kNoGlyph);
    // The extra last glyph stays default-constructed and so invalid.
    m_Glyphs.assign(file.m_Glyphs.size() + 1, CGlyph());
    for (size_t i = 0; i < file.m_Glyphs.size(); ++i) {
        const CFontGlyphRecord& record = file.m_Glyphs[i];
        CGlyph& glyph = m_Glyphs[i];
        m_CodeMap[record.m_Code] = static_cast<std::uint16_t>(i);
        const float x = static_cast<float>(record.m_X);
        const float y = static_cast<float>(record.m_Y);
        const float gw = static_cast<float>(record.m_Width);
        const float gh = static_cast<float>(record.m_Height);
        // Texture coordinates are pixels divided by the sheet size. Example: x 64 and width 16 on
        // a 256-wide sheet span u 0.25 to 0.3125.
        glyph.m_Corners[0] = Ogre::Vector2(x / w, y / h);
        glyph.m_Corners[1] = Ogre::Vector2((x + gw) / w, y / h);
        glyph.m_Corners[2] = Ogre::Vector2((x + gw) / w, (y + gh) / h);
        glyph.m_Corners[3] = Ogre::Vector2(x / w, (y + gh) / h);
        glyph.m_fWidth = gw;
        glyph.m_fHeight = gh;
        glyph.m_fTextureWidth = gw / w;
        glyph.m_fTextureHeight = gh / h;
        glyph.m_fOffsetX = static_cast<float>(record.m_OffsetX);
        glyph.m_fOffsetY = static_cast<float>(record.m_OffsetY);
        glyph.m_fAdvance = static_cast<float>(record.m_Advance);
        glyph.m_bValid = true;
    }
    m_KerningRecords = file.m_Kerning;
    for (const CFontKerningRecord& pair : m_KerningRecords) {
        // A pair whose first code has no glyph maps to kNoGlyph, which the size check drops for
        // any font with fewer glyphs than that value. The second code is stored as a code, not as
        // an index.
        const std::uint16_t index = m_CodeMap[pair.m_First];
        if (index < m_Glyphs.size())
            m_Glyphs[index].m_Kerning[pair.m_Second] = static_cast<float>(pair.m_Amount);
    }
    pTexture = file.m_pTexture;
    textureSize = file.m_TextureSize;
    return true;
}

bool TextureFont::LoadTexture(const std::uint8_t* pTexture, size_t textureSize)
{
    Ogre::TextureManager* pTextures = Ogre::TextureManager::getSingletonPtr();
    if (!pTextures)
        return false;
    // The guard spans both the external and the embedded load, so MIP_DEFAULT below means a full
    // mip chain.
    CUnlimitedMipmaps mipmaps(*pTextures);

    CSceneLoader loader;
    std::string resolved;
    // The loader resolves the actual texture name, and that name is what the material later uses.
    if (loader.LoadTexture(m_TextureName, resolved)) {
        EngineLog("TextureFont::Load: External texture used.");
        m_pTexture = pTextures->getByName(resolved, Ogre::RGN_AUTODETECT);
        m_TextureName = resolved;
        return true;
    }
    EngineLog("TextureFont::Load: Loading internal texture.");
    // The header is checked against the bytes before the decoder trusts it.
    const std::string fault = FindImageFault(pTexture, textureSize, "TGA");
    // A non-empty fault text means the embedded image is refused before decoding.
    if (!fault.empty()) {
        EngineLog(FormatString("TextureFont::Load: internal texture of %s refused: %s", m_TextureName.c_str(), fault.c_str()));
        return false;
    }
    try {
        // Wraps the bytes without taking ownership and as read-only, so the stream neither frees
        // nor writes them.
        Ogre::DataStreamPtr pStream(new Ogre::MemoryDataStream(const_cast<std::uint8_t*>(pTexture), textureSize, false, true));
        Ogre::Image image;
        image.load(pStream, "tga");
        // A unique name lets several fonts, or a reload, coexist in "General".
        const std::string name = MakeUniqueName("font_texture");
        m_pTexture = pTextures->loadImage(name, "General", image, Ogre::TEX_TYPE_2D, Ogre::MIP_DEFAULT, 1.0f, false);
        m_TextureName = name;
    } catch (const std::exception& e) {
        // Out of memory included.
        EngineLog(FormatString("TextureFont::Load: internal texture of %s failed: %s", m_TextureName.c_str(), e.what()));
        return false;
    }
    return true;
}

const TextureFont::CGlyph* TextureFont::GetGlyph(std::uint16_t code) const
{
    if (m_CodeMap.empty() || m_Glyphs.empty())
        return nullptr;
    // Example: a code with no record maps to kNoGlyph and is drawn with glyph 0.
    std::uint16_t index = m_CodeMap[code];
    if (index == kNoGlyph)
        index = 0;
    // A file with no glyphs has only the invalid extra entry, so every code gives null.
    if (index >= m_Glyphs.size() || !m_Glyphs[index].m_bValid)
        return nullptr;
    return &m_Glyphs[index];
}

void TextureFont::Unload()
{
    // Clear only drops the handle, so the texture must be removed from the engine first.
    ReleaseTexture();
    Clear();
}

void TextureFont::ReleaseTexture()
{
    Ogre::TextureManager* pTextures = Ogre::TextureManager::getSingletonPtr();
    // Without a texture manager the handle is only dropped.
    if (pTextures && m_pTexture)
        pTextures->remove(m_pTexture->getName(), m_pTexture->getGroup());
    m_pTexture.reset();
}

void TextureFont::Clear()
{
    // Drops the handle without removing the texture from the engine; Unload calls ReleaseTexture
    // before this.
    m_pTexture.reset();
    m_CodeMap.clear();
    m_Glyphs.clear();
    m_KerningRecords.clear();
    m_iLineHeight = 0;
    m_iTextureWidth = 0;
    m_iTextureHeight = 0;
    m_TextureName.clear();
    m_OutlineTextureName.clear();
}
