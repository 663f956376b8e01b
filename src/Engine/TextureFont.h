// A bitmap font from a "fnt0" file: glyph rectangles in one texture (a texture
// file beside the font, or the image embedded in it), advances and kerning.
#pragma once

#include <OgreTexture.h>
#include <OgreVector.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct CFontKerningRecord;

class TextureFont
{
public:
    struct CGlyph
    {
        bool m_bValid = false;
        // Top-left, top-right, bottom-right, bottom-left.
        Ogre::Vector2 m_Corners[4];
        float m_fWidth = 0.0f; // pixels
        float m_fHeight = 0.0f;
        float m_fTextureWidth = 0.0f; // texture units
        float m_fTextureHeight = 0.0f;
        float m_fOffsetX = 0.0f;
        float m_fOffsetY = 0.0f;
        float m_fAdvance = 0.0f;
        // Following character code -> pixels added to the advance.
        std::unordered_map<std::uint16_t, float> m_Kerning;

        float KerningBefore(std::uint16_t next) const;
    };

    static constexpr std::uint16_t kNoGlyph = 0xFFFF;

    TextureFont();
    ~TextureFont();
    TextureFont(const TextureFont&) = delete;
    TextureFont& operator=(const TextureFont&) = delete;

    // Reads the file from the engine's resources; its texture is the file name
    // with "tga" for its last three characters (when such a texture exists),
    // else the embedded image.
    bool LoadFromFile(const std::string& fileName, const std::string& outlineTextureName);
    // A font file (its glyph sheet inside) past this is damaged: it is refused
    // before it is read. A 4096 x 4096 sheet of four bytes a pixel is 64 MB.
    static constexpr std::size_t kMaxFontFileBytes = 128u * 1024u * 1024u;
    bool Load(const std::uint8_t* pBytes, size_t length);
    // Removes the font's texture from the engine and empties the font.
    void Unload();

    int GetLineHeight() const { return m_iLineHeight; }
    // The glyph that draws code: its own, or the file's first glyph for a code
    // without one. Null when that glyph is not valid (nothing is drawn).
    const CGlyph* GetGlyph(std::uint16_t code) const;
    const std::string& GetTextureName() const { return m_TextureName; }
    const std::string& GetOutlineTextureName() const { return m_OutlineTextureName; }
    int GetTextureWidth() const { return m_iTextureWidth; }
    int GetTextureHeight() const { return m_iTextureHeight; }
    size_t GetGlyphCount() const { return m_Glyphs.size(); }

private:
    // The glyph tables from a parsed file; false when the file is not one.
    bool ReadTables(const std::uint8_t* pBytes, size_t length, const std::uint8_t*& pTexture, size_t& textureSize);
    bool LoadTexture(const std::uint8_t* pTexture, size_t textureSize);
    // Removes the font's texture from the engine.
    void ReleaseTexture();
    void Clear();

    Ogre::TexturePtr m_pTexture;
    std::vector<std::uint16_t> m_CodeMap;
    // One more than the file has; the last is never valid.
    std::vector<CGlyph> m_Glyphs;
    std::vector<CFontKerningRecord> m_KerningRecords;
    int m_iLineHeight = 0;
    int m_iTextureWidth = 0;
    int m_iTextureHeight = 0;
    std::string m_TextureName;
    std::string m_OutlineTextureName;
};
