// The start picture that the splash shows while the scene loads: still water
// seen from above, rings spreading over it and a few lily pads.
#include "ContentGenerator.h"
#include "ImageFiles.h"
#include "Noise.h"

#include <cmath>

namespace
{
constexpr int kWidth = 1024;
constexpr int kHeight = 512;

class CSplashGenerator : public Content::IContentGenerator
{
public:
    void Run(Content::COutput& output) override
    {
        using Content::CRgba;
        Content::CImage picture(kWidth, kHeight);
        const CRgba deep{0.02f, 0.12f, 0.13f};
        const CRgba shallow{0.10f, 0.32f, 0.30f};
        const float ringX = kWidth * 0.62f;
        const float ringY = kHeight * 0.48f;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const float fx = static_cast<float>(x) / kWidth;
                const float fy = static_cast<float>(y) / kHeight;
                // The x and y frequencies of 6 and 3 over a 1024 by 512 picture both come to one
                // noise unit per about 170 pixels, so the mottling is not stretched; four octaves,
                // seed 11.
                const float shade = 0.5f + 0.35f * Content::Fbm2(fx * 6.0f, fy * 3.0f, 4, 11u);
                // The factor falls from 1.1 at the top row to 0.5 at the bottom, so the water
                // darkens downwards before the clamp to 0..1.
                CRgba colour = Content::Mix(deep, shallow, std::clamp(shade * (1.1f - fy * 0.6f), 0.0f, 1.0f));
                // Rings of a drop: bright crests fading outwards.
                const float r = std::hypot(static_cast<float>(x) - ringX, static_cast<float>(y) - ringY);
                // Crests repeat every 2π/0.09, about 70 pixels; the eighth power narrows them to
                // thin lines, and exp(-r/260) halves their strength about every 180 pixels, giving
                // a 0.7 mix at the centre.
                const float crest = std::pow(0.5f + 0.5f * std::cos(r * 0.09f), 8.0f) * std::exp(-r / 260.0f);
                colour = Content::Mix(colour, CRgba{0.65f, 0.85f, 0.82f}, std::clamp(crest * 0.7f, 0.0f, 1.0f));
                picture.Set(x, y, colour);
            }
        }
        Content::CRandom random(7);
        for (int i = 0; i < 7; ++i) {
            // Pads keep to the left 5–40% of the width, away from the ring centre at 62%.
            const float cx = random.Range(0.05f, 0.4f) * kWidth;
            const float cy = random.Range(0.15f, 0.9f) * kHeight;
            const float radius = random.Range(28.0f, 60.0f);
            const float notch = random.Range(0.0f, 6.2831853f);
            for (int y = static_cast<int>(cy - radius - 2); y <= static_cast<int>(cy + radius + 2); ++y) {
                for (int x = static_cast<int>(cx - radius - 2); x <= static_cast<int>(cx + radius + 2); ++x) {
                    // A pad near the left edge (cx about 51, radius up to 60) reaches past the
                    // border, so those pixels are skipped.
                    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                        continue;
                    const float dx = static_cast<float>(x) - cx;
                    const float dy = static_cast<float>(y) - cy;
                    const float d = std::hypot(dx, dy);
                    float angle = std::atan2(dy, dx) - notch;
                    // Wrapping to -π..π keeps the notch whole where atan2 jumps between -π and π.
                    angle = std::remainder(angle, 6.2831853f);
                    if (std::fabs(angle) < 0.3f)
                        continue;
                    // Full cover inside, a one-pixel linear ramp at the rim, none outside.
                    const float edge = std::clamp(radius - d, 0.0f, 1.0f);
                    const float vein = 0.9f + 0.1f * std::cos(std::atan2(dy, dx) * 14.0f);
                    picture.Blend(x, y, CRgba{0.20f * vein, 0.45f * vein, 0.12f, 1.0f}, edge);
                }
            }
        }
        output.Write(Content::EArchive::Startup, "SplashScreen.png", Content::EncodePng(picture, true));
    }
};
} // namespace

MIREL_CONTENT_GENERATOR(Splash, CSplashGenerator)
