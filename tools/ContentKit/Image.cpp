/*
 * Keeps an RGBA picture as four bytes per pixel, row after row, and converts to and from float
 * colours on every access. Set clamps each channel to 0..1 and rounds it to 0..255, and Get
 * divides by 255, so a value survives a round trip only to the nearest 1/255. Blend and GetWrapped
 * are built on Get and Set, and Get, Set and Blend expect coordinates inside the image.
 */
#include "Image.h"

#include <cmath>
#include <stdexcept>

namespace Content
{
namespace
{
std::uint8_t ToByte(float v)
{
    // A value of 0.5 becomes lround(127.5) = 128; values outside 0..1, such as 1.2, are clamped
    // first and give 255.
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
} // namespace

CRgba Mix(const CRgba& a, const CRgba& b, float t)
{
    // Each channel, alpha included, is interpolated on its own; t is not clamped, so t outside
    // 0..1 extrapolates.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

CImage::CImage(int width, int height, const CRgba& fill) : m_Width(width), m_Height(height)
{
    // Zero or negative sizes are rejected before the byte count is computed.
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("image size must be positive");
    m_Bytes.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            Set(x, y, fill);
}

CRgba CImage::Get(int x, int y) const
{
    const std::uint8_t* p = &m_Bytes[(static_cast<size_t>(y) * static_cast<size_t>(m_Width) + static_cast<size_t>(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

CRgba CImage::GetWrapped(int x, int y) const
{
    // In C++ % keeps the sign of x, so x = -1 with width 8 gives -1, and the next line adds 8 to
    // reach 7.
    x %= m_Width;
    y %= m_Height;
    return Get(x < 0 ? x + m_Width : x, y < 0 ? y + m_Height : y);
}

void CImage::Set(int x, int y, const CRgba& c)
{
    std::uint8_t* p = &m_Bytes[(static_cast<size_t>(y) * static_cast<size_t>(m_Width) + static_cast<size_t>(x)) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
}

void CImage::Blend(int x, int y, const CRgba& c, float coverage)
{
    // The colour's own alpha scales the coverage, so coverage 0.5 of a colour with alpha 0.5 mixes
    // in 25 %.
    const float t = std::clamp(coverage * c.a, 0.0f, 1.0f);
    const CRgba under = Get(x, y);
    CRgba out = Mix(under, c, t);
    // Alpha accumulates instead of being mixed: an opaque pixel stays opaque, and a pixel with
    // alpha 0 ends with alpha t.
    out.a = under.a + (1.0f - under.a) * t;
    Set(x, y, out);
}

} // namespace Content
