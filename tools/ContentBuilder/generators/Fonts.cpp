// The bitmap font of the on-screen texts ("app_system_font.fnt", format "fnt0")
// rasterised with FreeType from DejaVu Sans, with its glyph picture embedded as
// a TGA, and the outline picture ("Outline.png", found for the name
// "Outline.dds") that the help text draws under the glyphs: the same layout,
// each glyph widened by a soft rim.
#include "ContentGenerator.h"
#include "ImageFiles.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{
// The font is read through output.ReadInput from this fixed path, not from the content source
// folder.
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kPixelSize = 22;
constexpr int kAtlasSize = 512;
// Room round every glyph for the outline.
constexpr int kPad = 3;
// With kPad at 3, the outline's fade (kOutlineRadius + 1 minus distance) is above zero only within
// 2 pixels sideways, so each rim stays inside its own glyph's padded cell.
constexpr int kOutlineRadius = 2;

// English, German, French and Russian texts, and the punctuation they use.
std::vector<char16_t> CharacterSet()
{
    // 95 printable ASCII codes, 96 Latin-1 codes, 96 Cyrillic codes and 18 extra codes: 305 in
    // all. This order is the order of the atlas and of the glyph records.
    std::vector<char16_t> codes;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        codes.push_back(c);
    for (char16_t c = 0xA0; c <= 0xFF; ++c)
        codes.push_back(c);
    for (char16_t c = 0x400; c <= 0x45F; ++c)
        codes.push_back(c);
    for (char16_t c : {0x152, 0x153, 0x178, 0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E, 0x2022,
             0x2026, 0x2039, 0x203A, 0x20AC, 0x2116, 0x2122})
        codes.push_back(c);
    return codes;
}

struct CGlyph
{
    // Offsets place the padded cell relative to the pen at the top of the line; X and Y are the
    // cell's corner in the picture; width and height include kPad on both sides; advance is in
    // whole pixels.
    char16_t m_Code;
    int m_OffsetX, m_OffsetY, m_X, m_Y, m_Width, m_Height, m_Advance;
};

// Writes the low 16 bits, low byte first.
void Put16(std::string& out, std::uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Negative values go out as two's complement, low half first: -2 becomes FE FF FF FF.
void Put32(std::string& out, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Run needs its steps in this order: load the face, rasterise and pack the glyphs, read kerning,
// free FreeType, crop the picture, then write both files.
class CFontsGenerator : public Content::IContentGenerator
{
public:
    void Run(Content::COutput& output) override
    {
        // FreeType reads a memory face from this buffer without copying it, so faceBytes must
        // outlive the face until FT_Done_Face.
        const std::string faceBytes = output.ReadInput(kFontFile);
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            throw std::runtime_error("FT_Init_FreeType failed");
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(faceBytes.data()),
                static_cast<FT_Long>(faceBytes.size()), 0, &face) != 0)
            throw std::runtime_error(std::string("FT_New_Memory_Face failed for ") + kFontFile);
        FT_Set_Pixel_Sizes(face, 0, kPixelSize);
        // Size metrics are 26.6 fixed point, so shifting by 6 drops the fraction: 1344 becomes 21
        // pixels.
        const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
        const int lineHeight = static_cast<int>(face->size->metrics.height >> 6);

        // Glyph coverage into the alpha of a white picture, row by row.
        Content::CImage glyphs(kAtlasSize, kAtlasSize, {1, 1, 1, 0});
        std::vector<CGlyph> records;
        int penX = 0;
        int penY = 0;
        int rowHeight = 0;
        for (char16_t code : CharacterSet()) {
            const FT_UInt index = FT_Get_Char_Index(face, code);
            // Index 0 means the face has no glyph for the code; such codes are skipped, but the
            // space is always kept so text has a space advance.
            if (index == 0 && code != 0x20)
                continue;
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
                throw std::runtime_error("FT_Load_Glyph failed for U+" + std::to_string(code));
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            // Each cell is the bitmap plus kPad on every side: a 10-pixel-wide glyph takes 16
            // pixels.
            const int width = static_cast<int>(bitmap.width) + 2 * kPad;
            const int height = static_cast<int>(bitmap.rows) + 2 * kPad;
            // Cells are packed in shelves: a cell that would cross the right edge starts a new row
            // below the tallest cell of the current row.
            if (penX + width > kAtlasSize) {
                penX = 0;
                penY += rowHeight;
                rowHeight = 0;
            }
            if (penY + height > kAtlasSize)
                throw std::runtime_error("the glyphs do not fit the font picture");
            for (unsigned row = 0; row < bitmap.rows; ++row)
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    // The pitch is the row stride of FreeType's buffer and may exceed the width,
                    // so rows are indexed by it.
                    const std::uint8_t value = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column];
                    glyphs.Set(penX + kPad + static_cast<int>(column), penY + kPad + static_cast<int>(row), {1, 1, 1, value / 255.0f});
                }
            // With ascender 21 and bitmap_top 16, the cell is drawn 21 - 16 - 3 = 2 pixels below
            // the line's top.
            records.push_back({code, slot->bitmap_left - kPad, ascender - slot->bitmap_top - kPad, penX, penY, width, height,
                static_cast<int>(std::lround(slot->advance.x / 64.0))});
            penX += width;
            rowHeight = std::max(rowHeight, height);
        }

        // Kerning between the printable ASCII characters, where the face has it.
        std::vector<std::array<std::int32_t, 3>> kerning;
        if (FT_HAS_KERNING(face)) {
            for (char16_t first = 0x21; first < 0x7F; ++first)
                for (char16_t second = 0x21; second < 0x7F; ++second) {
                    FT_Vector delta{};
                    FT_Get_Kerning(face, FT_Get_Char_Index(face, first), FT_Get_Char_Index(face, second), FT_KERNING_DEFAULT, &delta);
                    // Pairs whose rounded kerning is zero are not stored.
                    const auto amount = static_cast<std::int32_t>(std::lround(delta.x / 64.0));
                    if (amount != 0)
                        kerning.push_back({first, second, amount});
                }
        }
        // The face is freed only here because the kerning loop above still queries it.
        FT_Done_Face(face);
        FT_Done_FreeType(library);

        // The picture keeps only the rows in use, its height still a power of two.
        int height = 1;
        // The smallest power of two covering the used rows: 150 rows give a 256-row picture, and a
        // full atlas stays at 512.
        while (height < penY + rowHeight)
            height *= 2;
        Content::CImage used(kAtlasSize, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < kAtlasSize; ++x)
                used.Set(x, y, glyphs.Get(x, y));
        glyphs = used;
        const std::string picture = Content::EncodeTga(glyphs);
        // An 8-byte magic, then six 32-bit header values (32 bytes). Each glyph record follows at
        // 32 bytes, and each kerning pair at 8 bytes. The TGA comes last, with its byte count
        // taken from the header.
        std::string file("fnt01\0\0\0", 8);
        Put32(file, lineHeight);
        Put32(file, glyphs.Width());
        Put32(file, glyphs.Height());
        Put32(file, static_cast<std::int32_t>(picture.size()));
        Put32(file, static_cast<std::int32_t>(records.size()));
        Put32(file, static_cast<std::int32_t>(kerning.size()));
        for (const CGlyph& glyph : records) {
            Put16(file, glyph.m_Code);
            // Padding that brings the code to 4 bytes, so each glyph record is 32 bytes.
            Put16(file, 0);
            for (int value : {glyph.m_OffsetX, glyph.m_OffsetY, glyph.m_X, glyph.m_Y, glyph.m_Width, glyph.m_Height, glyph.m_Advance})
                Put32(file, value);
        }
        for (const auto& [first, second, amount] : kerning) {
            Put16(file, static_cast<std::uint32_t>(first));
            Put16(file, static_cast<std::uint32_t>(second));
            Put32(file, amount);
        }
        file += picture;
        output.Write(Content::EArchive::Main, "app_system_font.fnt", file);
        // The outline is built from the cropped picture, so it shares the glyph rectangles written
        // in the font file.
        output.Write(Content::EArchive::Main, "Outline.png", Content::EncodePng(Outline(glyphs)));
    }

private:
    // Each pixel takes the strongest coverage within the rim's reach, fading
    // with distance, so the outline shows round the glyph drawn over it.
    static Content::CImage Outline(const Content::CImage& glyphs)
    {
        // For each pixel, the 7 by 7 window takes the strongest neighbour coverage times fade =
        // clamp(3 - distance). Pixels within 2 get fade 1, one at distance 2.5 gets 0.5, and
        // corners at distance 4.2 get 0.
        Content::CImage outline(glyphs.Width(), glyphs.Height(), {0, 0, 0, 0});
        for (int y = 0; y < glyphs.Height(); ++y)
            for (int x = 0; x < glyphs.Width(); ++x) {
                float strongest = 0.0f;
                for (int dy = -kOutlineRadius - 1; dy <= kOutlineRadius + 1; ++dy)
                    for (int dx = -kOutlineRadius - 1; dx <= kOutlineRadius + 1; ++dx) {
                        const int sx = x + dx;
                        const int sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= glyphs.Width() || sy >= glyphs.Height())
                            continue;
                        const float fade = std::clamp(kOutlineRadius + 1.0f - std::hypot(static_cast<float>(dx), static_cast<float>(dy)), 0.0f, 1.0f);
                        strongest = std::max(strongest, glyphs.Get(sx, sy).a * fade);
                    }
                outline.Set(x, y, {0, 0, 0, strongest});
            }
        return outline;
    }
};
} // namespace

MIREL_CONTENT_GENERATOR(Fonts, CFontsGenerator)
