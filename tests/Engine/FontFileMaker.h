// Builds "fnt0" font files and small TGA images in memory for the font tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One glyph record as MakeFontFile writes it: the 16-bit code, two zero bytes, then the seven
// 32-bit fields in declared order, 32 bytes in all.
struct SGlyphSpec
{
    std::uint16_t m_Code;
    std::int32_t m_OffsetX, m_OffsetY, m_X, m_Y, m_Width, m_Height, m_Advance;
};

// One kerning pair as written: two 16-bit codes then the 32-bit amount, 8 bytes in all.
struct SKerningSpec
{
    std::uint16_t m_First, m_Second;
    std::int32_t m_Amount;
};

// Writes low byte first; a negative value goes out as its 32-bit two's complement, so -1 becomes
// four 0xFF bytes.
inline void PutInt32(std::string& out, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF));
}

inline void PutUInt16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

inline std::string MakeFontFile(const std::vector<SGlyphSpec>& glyphs, const std::vector<SKerningSpec>& kerning,
    const std::string& texture = std::string(), std::int32_t width = 32, std::int32_t height = 16,
    std::int32_t lineHeight = 14)
{
    // Header: "fnt01" padded with zeros to 8 bytes, then six 32-bit fields at offsets 8 (line
    // height), 12 (width), 16 (height), 20 (image size), 24 (glyph count) and 28 (kerning count),
    // ending at byte 32.
    std::string out = "fnt01";
    out.append(3, '\0');
    PutInt32(out, lineHeight);
    PutInt32(out, width);
    PutInt32(out, height);
    PutInt32(out, static_cast<std::int32_t>(texture.size()));
    PutInt32(out, static_cast<std::int32_t>(glyphs.size()));
    PutInt32(out, static_cast<std::int32_t>(kerning.size()));
    for (const SGlyphSpec& g : glyphs) {
        PutUInt16(out, g.m_Code);
        PutUInt16(out, 0);
        for (std::int32_t v : {g.m_OffsetX, g.m_OffsetY, g.m_X, g.m_Y, g.m_Width, g.m_Height, g.m_Advance})
            PutInt32(out, v);
    }
    for (const SKerningSpec& k : kerning) {
        PutUInt16(out, k.m_First);
        PutUInt16(out, k.m_Second);
        PutInt32(out, k.m_Amount);
    }
    // The image comes last, after every glyph and kerning record, and its length is the field at
    // offset 20.
    return out + texture;
}

// An uncompressed 32-bit TGA, rows from the top; alpha(x, y) gives each pixel's
// alpha over white.
template <typename AlphaAt>
std::string MakeTga(int width, int height, AlphaAt alpha)
{
    // Standard 18-byte TGA header: type 2 is uncompressed true colour, width and height are
    // little-endian 16-bit at 12 to 15, depth at 16.
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = static_cast<char>(width & 0xFF);
    out[13] = static_cast<char>(width >> 8);
    out[14] = static_cast<char>(height & 0xFF);
    out[15] = static_cast<char>(height >> 8);
    out[16] = 32;
    out[17] = 0x28; // top-left origin, 8 alpha bits
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.append(3, static_cast<char>(0xFF)); // B, G, R
            out.push_back(static_cast<char>(alpha(x, y)));
        }
    }
    return out;
}
