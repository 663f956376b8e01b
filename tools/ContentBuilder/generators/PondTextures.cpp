// Textures of the still pond, all tiling where they repeat and with sides that
// are powers of two: sand and pebbles of the bed, stone, the moss of the banks,
// the water-lily pad and duckweed (both with alpha), the sky cube map that
// the water reflects.
#include "ContentGenerator.h"
#include "ImageFiles.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Content::CImage;
using Content::CRgba;
using Content::Mix;

constexpr float kPi = 3.14159265f;

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

CRgba Scale(const CRgba& c, float f)
{
    return {c.r * f, c.g * f, c.b * f, c.a};
}

// Distance on a torus of the given size, so shapes near an edge wrap round.
float WrappedDelta(float a, float b, float size)
{
    float d = a - b;
    if (d > size * 0.5f)
        d -= size;
    if (d < -size * 0.5f)
        d += size;
    return d;
}

// The picture at 1/factor of its size, each pixel the mean of the block it
// replaces. The ground and the stones are drawn at about the size they are
// seen from the viewpoints, a texel to a pixel or a little more, so that
// software rasterisers mostly read one mip level instead of blending two.
CImage Shrunk(const CImage& image, int factor)
{
    CImage small(image.Width() / factor, image.Height() / factor);
    const float weight = 1.0f / static_cast<float>(factor * factor);
    for (int y = 0; y < small.Height(); ++y)
        for (int x = 0; x < small.Width(); ++x) {
            CRgba sum{0, 0, 0, 0};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const CRgba c = image.Get(x * factor + dx, y * factor + dy);
                    sum = {sum.r + c.r * weight, sum.g + c.g * weight, sum.b + c.b * weight, sum.a + c.a * weight};
                }
            small.Set(x, y, sum);
        }
    return small;
}

// Sand with pebbles of many colours, each lit from the upper left, with a dark
// rim where it sits in the sand.
CImage SandAndPebbles()
{
    constexpr int kSize = 512;
    CImage image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float grain = Content::TileFbm(x / 16.0f, y / 16.0f, kSize / 16, 5, 3u);
            const float speck = Content::TileNoise(x / 1.5f, y / 1.5f, static_cast<int>(kSize / 1.5f), 4u);
            CRgba sand = Mix({0.50f, 0.44f, 0.33f}, {0.70f, 0.63f, 0.48f}, Clamp01(0.5f + grain));
            image.Set(x, y, Scale(sand, 0.92f + 0.08f * speck));
        }
    }
    const CRgba stones[] = {{0.55f, 0.53f, 0.50f}, {0.40f, 0.38f, 0.36f}, {0.62f, 0.52f, 0.40f},
        {0.70f, 0.66f, 0.60f}, {0.45f, 0.36f, 0.30f}, {0.32f, 0.33f, 0.34f}, {0.75f, 0.70f, 0.62f}};
    Content::CRandom random(21);
    for (int i = 0; i < 230; ++i) {
        const float cx = random.Range(0, kSize);
        const float cy = random.Range(0, kSize);
        const float rx = random.Range(5.0f, 17.0f);
        const float ry = rx * random.Range(0.55f, 0.95f);
        const float turn = random.Range(0, kPi);
        const CRgba colour = stones[random.Below(7)];
        const float mottle = random.Range(0.0f, 100.0f);
        const int reach = static_cast<int>(rx + 4);
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                const int px = static_cast<int>(cx) + dx;
                const int py = static_cast<int>(cy) + dy;
                const float ox = WrappedDelta(static_cast<float>(px), cx, kSize);
                const float oy = WrappedDelta(static_cast<float>(py), cy, kSize);
                const float u = (ox * std::cos(turn) + oy * std::sin(turn)) / rx;
                const float v = (-ox * std::sin(turn) + oy * std::cos(turn)) / ry;
                const float d = std::sqrt(u * u + v * v);
                const int wx = ((px % kSize) + kSize) % kSize;
                const int wy = ((py % kSize) + kSize) % kSize;
                if (d < 1.0f) {
                    // A dome: brighter towards the upper left, darker at the rim.
                    const float h = std::sqrt(1.0f - d * d);
                    const float light = Clamp01(0.55f + 0.45f * h + 0.3f * (-u - v) * (1.0f - h) * 0.7f);
                    const float grain = 0.9f + 0.1f * Content::Noise2(px / 2.5f + mottle, py / 2.5f, 9u);
                    CRgba c = Scale(colour, light * grain);
                    image.Blend(wx, wy, c, Clamp01((1.0f - d) * rx));
                } else if (d < 1.35f) {
                    image.Blend(wx, wy, {0.18f, 0.15f, 0.1f, 1.0f}, 0.35f * (1.35f - d) / 0.35f);
                }
            }
        }
    }
    return image;
}

// Grey stone with darker veins and green moss in its hollows.
CImage Stone()
{
    constexpr int kSize = 256;
    CImage image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float base = Content::TileFbm(x / 32.0f, y / 32.0f, kSize / 32, 5, 31u);
            const float vein = std::fabs(Content::TileFbm(x / 64.0f, y / 64.0f, kSize / 64, 4, 32u));
            const float moss = Content::TileFbm(x / 64.0f, y / 64.0f, kSize / 64, 4, 33u);
            CRgba c = Mix({0.36f, 0.35f, 0.33f}, {0.62f, 0.60f, 0.56f}, Clamp01(0.5f + base * 0.9f));
            c = Mix(Scale(c, 0.7f), c, Clamp01(vein * 8.0f));
            const float mossAmount = Clamp01((moss - 0.15f) * 3.0f);
            const float tuft = 0.8f + 0.2f * Content::TileNoise(x / 2.0f, y / 2.0f, kSize / 2, 34u);
            c = Mix(c, Scale({0.22f, 0.36f, 0.12f}, tuft), mossAmount * 0.85f);
            image.Set(x, y, c);
        }
    }
    return image;
}

// Moss and short grass of the banks, with bare earth showing through.
CImage Moss()
{
    constexpr int kSize = 512;
    CImage image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float patch = Content::TileFbm(x / 64.0f, y / 64.0f, kSize / 64, 5, 41u);
            const float blade = Content::TileNoise(x / 1.7f, y / 3.4f, 0, 42u);
            const float fine = Content::TileFbm(x / 6.0f, y / 6.0f, 0, 3, 43u);
            CRgba c = Mix({0.14f, 0.25f, 0.07f}, {0.33f, 0.47f, 0.16f}, Clamp01(0.5f + patch + 0.3f * fine));
            c = Scale(c, 0.85f + 0.2f * blade);
            const float earth = Clamp01((-patch - 0.25f) * 4.0f);
            c = Mix(c, {0.30f, 0.24f, 0.16f}, earth * 0.8f);
            image.Set(x, y, c);
        }
    }
    return image;
}

// A round pad with the notch to its centre, veins running out from the stem.
CImage WaterlilyPad()
{
    constexpr int kSize = 256;
    CImage image(kSize, kSize, {0.2f, 0.35f, 0.1f, 0.0f});
    const float centre = kSize * 0.5f;
    const float radius = kSize * 0.48f;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float dx = x + 0.5f - centre;
            const float dy = y + 0.5f - centre;
            const float d = std::hypot(dx, dy);
            const float angle = std::atan2(dy, dx);
            // The notch opens along +u, widening towards the rim.
            const float notch = std::fabs(angle) - 0.05f - 0.22f * (d / radius);
            const float coverage = Clamp01(radius - d) * Clamp01(notch * d);
            if (coverage <= 0.0f)
                continue;
            const float vein = std::pow(std::fabs(std::cos(angle * 11.0f)), 40.0f) * Clamp01(d / 20.0f);
            const float mottle = Content::Fbm2(x / 20.0f, y / 20.0f, 4, 51u);
            CRgba c = Mix({0.16f, 0.36f, 0.09f}, {0.30f, 0.52f, 0.15f}, Clamp01(0.55f + mottle));
            c = Mix(c, {0.42f, 0.60f, 0.24f}, vein * 0.5f);
            // Older pads yellow and redden at the rim.
            c = Mix(c, {0.45f, 0.35f, 0.12f}, Clamp01((d / radius - 0.86f) * 6.0f) * 0.6f);
            c.a = coverage;
            image.Set(x, y, c);
        }
    }
    return image;
}

// A raft of duckweed: fronds of two or three budding together, thick in the
// middle and thinning out towards the edge, on transparent water.
CImage Duckweed()
{
    constexpr int kSize = 256;
    CImage image(kSize, kSize, {0.35f, 0.5f, 0.15f, 0.0f});
    Content::CRandom random(61);
    for (int i = 0; i < 420; ++i) {
        // Denser towards the middle: the raft has no square outline.
        const float spread = std::sqrt(-2.0f * std::log(std::max(random.Fraction(), 1e-4f))) * kSize * 0.17f;
        const float direction = random.Range(0, 2 * kPi);
        const float cx = kSize * 0.5f + std::cos(direction) * spread;
        const float cy = kSize * 0.5f + std::sin(direction) * spread;
        if (std::hypot(cx - kSize * 0.5f, cy - kSize * 0.5f) > kSize * 0.45f)
            continue;
        const int fronds = 1 + random.Below(3);
        float angle = random.Range(0, 2 * kPi);
        const float shade = random.Range(0.75f, 1.05f);
        const CRgba tone = Mix({0.30f, 0.46f, 0.10f}, {0.48f, 0.60f, 0.18f}, random.Fraction());
        for (int f = 0; f < fronds; ++f) {
            const float rx = random.Range(3.5f, 6.0f);
            const float ry = rx * random.Range(0.6f, 0.8f);
            const float fx = cx + std::cos(angle) * rx * 0.9f * static_cast<float>(f);
            const float fy = cy + std::sin(angle) * rx * 0.9f * static_cast<float>(f);
            for (int y = static_cast<int>(fy - rx - 2); y <= static_cast<int>(fy + rx + 2); ++y) {
                for (int x = static_cast<int>(fx - rx - 2); x <= static_cast<int>(fx + rx + 2); ++x) {
                    if (x < 0 || y < 0 || x >= kSize || y >= kSize)
                        continue;
                    const float ox = x + 0.5f - fx;
                    const float oy = y + 0.5f - fy;
                    const float u = (ox * std::cos(angle) + oy * std::sin(angle)) / rx;
                    const float v = (-ox * std::sin(angle) + oy * std::cos(angle)) / ry;
                    const float d = std::sqrt(u * u + v * v);
                    if (d >= 1.0f)
                        continue;
                    const float light = 0.85f + 0.2f * (1.0f - d) - 0.1f * (u + v);
                    CRgba c = Scale(tone, shade * light);
                    c.a = 1.0f;
                    image.Blend(x, y, c, Clamp01((1.0f - d) * rx));
                }
            }
            angle += random.Range(1.2f, 2.2f);
        }
    }
    return image;
}

// The sky over the garden for the water to reflect: blue overhead, soft green
// of trees round the horizon.
// A cube map in the engine's face order, each texel coloured by its world
// direction (not normalised). The pond is Z-up and its shaders look cube maps
// up with world directions.
std::string CubeMap(int size, const std::function<CRgba(float, float, float)>& colour)
{
    std::vector<CImage> faces(6, CImage(size, size));
    for (int face = 0; face < 6; ++face) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const float a = (x + 0.5f) / size * 2.0f - 1.0f;
                const float b = (y + 0.5f) / size * 2.0f - 1.0f;
                float dx = 0, dy = 0, dz = 0;
                switch (face) {
                case 0: dx = 1; dy = -b; dz = -a; break;
                case 1: dx = -1; dy = -b; dz = a; break;
                case 2: dx = a; dy = 1; dz = b; break;
                case 3: dx = a; dy = -1; dz = -b; break;
                case 4: dx = a; dy = -b; dz = 1; break;
                default: dx = -a; dy = -b; dz = -1; break;
                }
                faces[static_cast<size_t>(face)].Set(x, y, colour(dx, dy, dz));
            }
        }
    }
    const CImage* pFaces[6] = {&faces[0], &faces[1], &faces[2], &faces[3], &faces[4], &faces[5]};
    return Content::EncodeDdsCube(pFaces);
}

std::string SkyCube()
{
    return CubeMap(64, [](float dx, float dy, float dz) {
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Elevation is the z part.
        const float up = dz / length;
        const float trees = 0.5f + 0.5f * Content::Fbm2(std::atan2(dy, dx) * 3.0f, up * 4.0f, 4, 71u);
        CRgba c = Mix({0.62f, 0.72f, 0.80f}, {0.30f, 0.48f, 0.78f}, Clamp01(up));
        if (up < 0.35f)
            c = Mix(c, Scale({0.16f, 0.30f, 0.12f}, 0.8f + 0.4f * trees), Clamp01((0.35f - up) * 5.0f * trees + 0.2f));
        if (up < 0.0f)
            c = {0.08f, 0.12f, 0.06f};
        return c;
    });
}

// The sun the water glints with: black but for a small bright disc and a soft
// halo towards (-0.25, 0.25, 1), added to the water's colour.
std::string SunCube()
{
    const float sunLength = std::sqrt(0.25f * 0.25f * 2.0f + 1.0f);
    const float sx = -0.25f / sunLength, sy = 0.25f / sunLength, sz = 1.0f / sunLength;
    return CubeMap(128, [=](float dx, float dy, float dz) {
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float cosine = (dx * sx + dy * sy + dz * sz) / length;
        const float angle = std::acos(std::min(1.0f, cosine)) * 180.0f / kPi;
        const float disc = Clamp01(2.0f - angle);
        const float halo = 0.15f * std::exp(-angle / 2.5f);
        const float light = Clamp01(disc + halo);
        return CRgba{light, light * 0.95f, light * 0.82f};
    });
}

class CPondTexturesGenerator : public Content::IContentGenerator
{
public:
    void Run(Content::COutput& output) override
    {
        using Content::EArchive;
        using Content::EncodePng;
        output.Write(EArchive::Main, "PondSand.png", EncodePng(Shrunk(SandAndPebbles(), 2), true));
        output.Write(EArchive::Main, "PondStone.png", EncodePng(Shrunk(Stone(), 2), true));
        output.Write(EArchive::Main, "PondMoss.png", EncodePng(Shrunk(Moss(), 4), true));
        output.Write(EArchive::Main, "Waterlily.png", EncodePng(WaterlilyPad()));
        output.Write(EArchive::Main, "Duckweed.png", EncodePng(Duckweed()));
        output.Write(EArchive::Main, "PondSky.dds", SkyCube());
        output.Write(EArchive::Main, "PondSun.dds", SunCube());
        // What the water shows beneath it until the pond renders the view under
        // the surface: nothing (alpha 0), so the bed shows through.
        output.Write(EArchive::Main, "WaterUnderwater.png", EncodePng(CImage(8, 8, {0, 0, 0, 0})));
    }
};
} // namespace

MIREL_CONTENT_GENERATOR(PondTextures, CPondTexturesGenerator)
