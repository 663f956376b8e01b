// The "fnt0" bitmap font file: a header, glyph records, kerning pairs and an
// optional embedded TGA image. Little-endian, 32-bit signed integers unless
// noted. Reading checks every count and size against the file before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CFontGlyphRecord
{
    std::uint16_t m_Code = 0; // UTF-16 code unit
    std::int32_t m_OffsetX = 0; // quad from the pen position, pixels
    std::int32_t m_OffsetY = 0; // quad from the line top, pixels
    std::int32_t m_X = 0; // rectangle in the texture, pixels
    std::int32_t m_Y = 0;
    std::int32_t m_Width = 0;
    std::int32_t m_Height = 0;
    std::int32_t m_Advance = 0;
};

struct CFontKerningRecord
{
    std::uint16_t m_First = 0;
    std::uint16_t m_Second = 0;
    std::int32_t m_Amount = 0; // pixels, added to the first's advance
};

struct CFontFile
{
    static constexpr size_t kHeaderSize = 32;
    static constexpr size_t kGlyphSize = 32;
    static constexpr size_t kKerningSize = 8;
    // Glyph indices are 16-bit and 0xFFFF means "no glyph".
    static constexpr std::int32_t kMaxGlyphs = 65535;

    std::int32_t m_LineHeight = 0;
    std::int32_t m_TextureWidth = 0;
    std::int32_t m_TextureHeight = 0;
    std::vector<CFontGlyphRecord> m_Glyphs;
    std::vector<CFontKerningRecord> m_Kerning;
    // The embedded image inside the parsed bytes (null when it has none).
    const std::uint8_t* m_pTexture = nullptr;
    size_t m_TextureSize = 0;

    // False for anything but a well-formed file: short, wrong magic or version
    // ("fnt0", "1"), a texture width or height of 0 or below, negative counts or sizes,
    // more than kMaxGlyphs glyphs, or records and image running past the end.
    bool Parse(const std::uint8_t* pBytes, size_t length);
};
