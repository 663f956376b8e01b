// Writes the font-file fuzzer's starting corpus into the folder given: a small
// font with an embedded image, and a large one with thousands of glyphs and
// kerning pairs, which libFuzzer's default input size would never reach.
#include "SeedFolder.h"
#include "FontFileMaker.h"


int main(int argc, char** argv)
{
    const CSeedFolder seeds(argc, argv);
    if (!seeds.IsOpen())
        return 2;
    const auto alpha = [](int x, int y) { return (x * 7 + y * 13) & 0xFF; };
    seeds.Save("small.fnt", MakeFontFile({{'A', 1, 2, 0, 0, 8, 12, 10}, {'B', 0, 2, 8, 0, 6, 12, 8}}, {{'A', 'B', -4}},
                          MakeTga(16, 16, alpha), 16, 16));

    std::vector<SGlyphSpec> glyphs;
    std::vector<SKerningSpec> kerning;
    for (int i = 0; i < 3000; ++i) {
        const auto code = static_cast<std::uint16_t>(32 + i);
        glyphs.push_back({code, i % 3, i % 5, (i * 8) % 128, (i / 16) % 128, 8, 12, 9});
        kerning.push_back({code, static_cast<std::uint16_t>(33 + i), -(i % 4)});
    }
    seeds.Save("large.fnt", MakeFontFile(glyphs, kerning, MakeTga(64, 64, alpha), 64, 64));
    return 0;
}
