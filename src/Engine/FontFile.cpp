/*
 * Reads a fnt0 font from a byte buffer into glyph and kerning records and a pointer to the
 * embedded image. Parse first checks the header: magic, version, sizes and counts. It then checks
 * that the summed record and image sizes fit in the buffer, and only after that reads anything
 * past the header.
 */
#include "Engine/FontFile.h"

#include <cstring>

namespace
{
std::int32_t ReadInt32(const std::uint8_t* p)
{
    // The bytes are assembled as unsigned and then cast, so a set top bit yields a negative value.
    const std::uint32_t value = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(value);
}

std::uint16_t ReadUInt16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
} // namespace

bool CFontFile::Parse(const std::uint8_t* pBytes, size_t length)
{
    *this = CFontFile();
    if (!pBytes || length < kHeaderSize)
        return false;
    // Only bytes 0 to 4 are checked; bytes 5 to 7 are not read.
    if (std::memcmp(pBytes, "fnt0", 4) != 0 || pBytes[4] != '1')
        return false;

    const std::int32_t lineHeight = ReadInt32(pBytes + 8);
    const std::int32_t width = ReadInt32(pBytes + 12);
    const std::int32_t height = ReadInt32(pBytes + 16);
    const std::int32_t textureSize = ReadInt32(pBytes + 20);
    const std::int32_t glyphCount = ReadInt32(pBytes + 24);
    const std::int32_t kerningCount = ReadInt32(pBytes + 28);
    // Texture coordinates divide by the texture size.
    if (width <= 0 || height <= 0)
        return false;
    if (textureSize < 0 || glyphCount < 0 || kerningCount < 0 || glyphCount > kMaxGlyphs)
        return false;
    // 64-bit sums: no count of 32-bit values can overflow them.
    const std::uint64_t glyphBytes = static_cast<std::uint64_t>(glyphCount) * kGlyphSize;
    const std::uint64_t kerningBytes = static_cast<std::uint64_t>(kerningCount) * kKerningSize;
    const std::uint64_t total = kHeaderSize + glyphBytes + kerningBytes + static_cast<std::uint64_t>(textureSize);
    // For example, 2 glyphs, 1 kerning pair and a 100-byte image need 32 + 64 + 8 + 100 = 204
    // bytes.
    if (total > length)
        return false;

    m_LineHeight = lineHeight;
    m_TextureWidth = width;
    m_TextureHeight = height;
    const std::uint8_t* p = pBytes + kHeaderSize;
    m_Glyphs.resize(static_cast<size_t>(glyphCount));
    for (CFontGlyphRecord& glyph : m_Glyphs) {
        // Bytes 2 and 3 of each glyph record are skipped.
        glyph.m_Code = ReadUInt16(p);
        glyph.m_OffsetX = ReadInt32(p + 4);
        glyph.m_OffsetY = ReadInt32(p + 8);
        glyph.m_X = ReadInt32(p + 12);
        glyph.m_Y = ReadInt32(p + 16);
        glyph.m_Width = ReadInt32(p + 20);
        glyph.m_Height = ReadInt32(p + 24);
        glyph.m_Advance = ReadInt32(p + 28);
        p += kGlyphSize;
    }
    m_Kerning.resize(static_cast<size_t>(kerningCount));
    for (CFontKerningRecord& pair : m_Kerning) {
        pair.m_First = ReadUInt16(p);
        pair.m_Second = ReadUInt16(p + 2);
        pair.m_Amount = ReadInt32(p + 4);
        p += kKerningSize;
    }
    if (textureSize > 0) {
        // The image starts right after the kerning pairs and points into the caller's buffer,
        // which must outlive its use.
        m_pTexture = p;
        m_TextureSize = static_cast<size_t>(textureSize);
    }
    return true;
}
