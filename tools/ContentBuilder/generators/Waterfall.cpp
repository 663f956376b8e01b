// The waterfall's textures: "bump.dds", the tiling normal map of streaming
// water that the falling sheet scrolls along its flow (v), with white water in
// its alpha; "Drops.tga", a soft spray blob, and "DropsBubble.tga", a bubble
// ring, the sprites of its particles. Everything is made from fixed seeds.
#include "ContentGenerator.h"
#include "ImageFiles.h"
#include "Noise.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using Content::CImage;
using Content::CRgba;

constexpr int kBumpSize = 256;
constexpr int kSpriteSize = 64;

float Smoothstep(float a, float b, float x)
{
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Falling water: long thin ridges drawn out along y (the flow), some ten
// times longer than wide, tiling both ways, so that scrolled along v they
// read as streaks pouring down, not as spots.
CImage StreamingBump()
{
    const struct
    {
        int m_Across, m_Along;
        float m_Weight;
    } octaves[] = {{12, 1, 1.0f}, {24, 2, 0.6f}, {48, 5, 0.35f}, {96, 9, 0.2f}};
    std::vector<float> height(static_cast<size_t>(kBumpSize * kBumpSize));
    for (int y = 0; y < kBumpSize; ++y)
        for (int x = 0; x < kBumpSize; ++x) {
            float sum = 0.0f;
            std::uint32_t seed = 41u;
            for (const auto& octave : octaves)
                // More cells across than along draws the noise out along y.
                sum += octave.m_Weight * Content::TileNoise(static_cast<float>(x) * octave.m_Across / kBumpSize,
                                             static_cast<float>(y) * octave.m_Along / kBumpSize, octave.m_Across, octave.m_Along, seed++);
            height[static_cast<size_t>(y * kBumpSize + x)] = sum / 2.15f;
        }
    const auto at = [&](int x, int y) {
        return height[static_cast<size_t>(((y + kBumpSize) % kBumpSize) * kBumpSize + (x + kBumpSize) % kBumpSize)];
    };
    CImage image(kBumpSize, kBumpSize);
    constexpr float kStrength = 12.0f;
    for (int y = 0; y < kBumpSize; ++y) {
        for (int x = 0; x < kBumpSize; ++x) {
            const float dx = (at(x + 1, y) - at(x - 1, y)) * kStrength;
            const float dy = (at(x, y + 1) - at(x, y - 1)) * kStrength;
            const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            // The ridges' crests are white water.
            const float foam = Smoothstep(0.0f, 0.35f, at(x, y));
            image.Set(x, y, {0.5f - 0.5f * dx / length, 0.5f - 0.5f * dy / length, 0.5f + 0.5f / length, foam});
        }
    }
    return image;
}

// A sprite from its pixels' colour at (u, v) in [-1, 1] and r, the distance
// from the middle.
template <class TPixel>
CImage Sprite(const TPixel& pixel)
{
    CImage image(kSpriteSize, kSpriteSize);
    for (int y = 0; y < kSpriteSize; ++y) {
        for (int x = 0; x < kSpriteSize; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / kSpriteSize * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / kSpriteSize * 2.0f - 1.0f;
            image.Set(x, y, pixel(u, v, std::sqrt(u * u + v * v)));
        }
    }
    return image;
}

// White, fading softly to the edge, a little lumpy like a cloud of drops.
CImage Spray()
{
    return Sprite([](float u, float v, float r) {
        const float lumps = 0.75f + 0.25f * Content::Noise2(u * 4.0f + 9.0f, v * 4.0f, 5u);
        const float body = 1.0f - Smoothstep(0.0f, 1.0f, r);
        return CRgba{1.0f, 1.0f, 1.0f, std::clamp(body * body * lumps * 1.3f, 0.0f, 1.0f)};
    });
}

// A thin bright rim, a clear middle and a highlight up to one side.
CImage Bubble()
{
    return Sprite([](float u, float v, float r) {
        const float rim = std::exp(-std::pow((r - 0.78f) / 0.09f, 2.0f));
        const float highlight = std::exp(-(std::pow(u + 0.35f, 2.0f) + std::pow(v + 0.35f, 2.0f)) / 0.02f);
        const float inside = r < 0.8f ? 0.12f : 0.0f;
        return CRgba{0.92f, 0.97f, 1.0f, std::clamp(rim * 0.9f + highlight + inside, 0.0f, 1.0f)};
    });
}

class CWaterfallGenerator : public Content::IContentGenerator
{
public:
    void Run(Content::COutput& output) override
    {
        output.Write(Content::EArchive::Main, "bump.dds", Content::EncodeDdsMipmapped(StreamingBump()));
        output.Write(Content::EArchive::Main, "Drops.tga", Content::EncodeTga(Spray()));
        output.Write(Content::EArchive::Main, "DropsBubble.tga", Content::EncodeTga(Bubble()));
    }
};
} // namespace

MIREL_CONTENT_GENERATOR(Waterfall, CWaterfallGenerator)
