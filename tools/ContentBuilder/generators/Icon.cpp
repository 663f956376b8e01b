// The programs' icon (resource 100): a round pond seen from above, rings of a
// drop on dark water and a lily pad, as one icon file holding a PNG picture per
// size the tray asks for; and the same pond as "mirel-pond-<size>.png" for the
// desktop's icon theme, which the install puts under share/icons/hicolor/.
// Each size is drawn on its own, not scaled, so the small ones stay sharp.
#include "ContentGenerator.h"
#include "ImageFiles.h"

#include <cmath>
#include <string>

namespace
{
constexpr int kSizes[] = {16, 22, 24, 32, 48};
// The icon theme's usual sizes; cmake/MirelInstall.cmake installs each.
constexpr int kThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr float kPi = 3.14159265f;

Content::CImage DrawPond(int size)
{
    using Content::CRgba;
    Content::CImage picture(size, size, CRgba{0.0f, 0.0f, 0.0f, 0.0f});
    const float centre = size * 0.5f;
    const float radius = size * 0.47f;
    const CRgba rim{0.16f, 0.30f, 0.18f};
    const CRgba deep{0.03f, 0.18f, 0.24f};
    const CRgba shallow{0.16f, 0.46f, 0.50f};
    const CRgba crest{0.78f, 0.93f, 0.92f};
    const CRgba pad{0.30f, 0.62f, 0.22f};
    const float padX = centre - size * 0.16f;
    const float padY = centre + size * 0.14f;
    const float padRadius = size * 0.15f;
    // Four samples a pixel, so every edge is smooth at 16 px.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            CRgba sum{0.0f, 0.0f, 0.0f, 0.0f};
            int covered = 0;
            for (int sample = 0; sample < 4; ++sample) {
                const float px = x + 0.25f + 0.5f * (sample % 2);
                const float py = y + 0.25f + 0.5f * (sample / 2);
                const float r = std::hypot(px - centre, py - centre);
                if (r > radius)
                    continue;
                CRgba colour = r > radius - std::max(1.0f, size * 0.06f)
                                   ? rim
                                   : Content::Mix(shallow, deep, std::clamp(r / radius, 0.0f, 1.0f));
                // Two rings spreading from the drop, up and right of the middle.
                const float d = std::hypot(px - centre - size * 0.1f, py - centre + size * 0.1f);
                for (const float ring : {0.12f, 0.26f}) {
                    const float edge = std::fabs(d - ring * size) / std::max(0.7f, size * 0.035f);
                    if (edge < 1.0f && r < radius - size * 0.06f)
                        colour = Content::Mix(colour, crest, 1.0f - edge);
                }
                // The lily pad with its notch.
                const float padDistance = std::hypot(px - padX, py - padY);
                const float angle = std::atan2(py - padY, px - padX);
                if (padDistance < padRadius && std::fabs(angle + kPi * 0.25f) > 0.35f)
                    colour = pad;
                sum.r += colour.r;
                sum.g += colour.g;
                sum.b += colour.b;
                ++covered;
            }
            if (covered > 0)
                picture.Set(x, y, CRgba{sum.r / covered, sum.g / covered, sum.b / covered, covered / 4.0f});
        }
    }
    return picture;
}

void PutLittle(std::string& bytes, unsigned value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

class CIconGenerator : public Content::IContentGenerator
{
public:
    void Run(Content::COutput& output) override
    {
        std::string directory;
        std::string pictures;
        const unsigned count = sizeof(kSizes) / sizeof(kSizes[0]);
        PutLittle(directory, 0, 2);
        PutLittle(directory, 1, 2);
        PutLittle(directory, count, 2);
        unsigned offset = 6 + 16 * count;
        for (const int size : kSizes) {
            const std::string png = Content::EncodePng(DrawPond(size));
            directory += static_cast<char>(size);
            directory += static_cast<char>(size);
            PutLittle(directory, 0, 2);  // no palette
            PutLittle(directory, 1, 2);  // planes
            PutLittle(directory, 32, 2); // bits per pixel
            PutLittle(directory, static_cast<unsigned>(png.size()), 4);
            PutLittle(directory, offset, 4);
            offset += static_cast<unsigned>(png.size());
            pictures += png;
        }
        output.Write(Content::EArchive::Program, "MirelPond.ico", directory + pictures);
        for (const int size : kThemeSizes)
            output.Write(Content::EArchive::Program, "mirel-pond-" + std::to_string(size) + ".png",
                Content::EncodePng(DrawPond(size)));
    }
};
} // namespace

MIREL_CONTENT_GENERATOR(Icon, CIconGenerator)
