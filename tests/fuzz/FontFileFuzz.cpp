// Font files come with the content but may be replaced by anyone: the reader
// must take any bytes, never read past them, and a file it accepts must give
// glyphs that text can be measured with; the embedded image's header check reads
// no byte past it. No engine: the tables only (the image is not decoded).
// Starting corpus: FontFileFuzzSeeds <folder>.
#include "Engine/FontFile.h"
#include "Engine/SceneLoader/MipTrimming.h"
#include "Engine/TextureFont.h"
#include "Engine/TextureText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t size)
{
    CFontFile file;
    const bool bParsed = file.Parse(pData, size);
    if (bParsed) {
        const size_t used = CFontFile::kHeaderSize + file.m_Glyphs.size() * CFontFile::kGlyphSize +
                            file.m_Kerning.size() * CFontFile::kKerningSize + file.m_TextureSize;
        if (used > size || file.m_Glyphs.size() > CFontFile::kMaxGlyphs || file.m_TextureWidth <= 0 ||
            file.m_TextureHeight <= 0)
            std::abort();
        FindImageFault(file.m_pTexture, file.m_TextureSize, "TGA");
    }

    // Without a texture manager the font keeps its tables and reports false.
    TextureFont font;
    if (font.Load(pData, size))
        std::abort();
    if (!bParsed)
        return 0;
    if (font.GetGlyphCount() != file.m_Glyphs.size() + 1)
        std::abort();

    TextureText text;
    text.SetFont(&font);
    WString sample;
    for (size_t i = 0; i < file.m_Glyphs.size() && i < 64; ++i)
        sample.push_back(static_cast<char16_t>(file.m_Glyphs[i].m_Code));
    sample += u"Az\u00e9\uffff";
    const float width = text.MeasureText(sample, 1.5f);
    (void)width;
    for (std::uint32_t code = 0; code < 0x10000; code += 97)
        (void)font.GetGlyph(static_cast<std::uint16_t>(code));
    return 0;
}
