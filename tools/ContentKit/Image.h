// An RGBA picture in memory, 8 bits per channel, rows top to bottom, and the
// few operations the texture generators share.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace Content
{

struct CRgba
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

CRgba Mix(const CRgba& a, const CRgba& b, float t);

class CImage
{
public:
    CImage(int width, int height, const CRgba& fill = CRgba());

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

    CRgba Get(int x, int y) const;
    // Coordinates wrap around: textures here tile.
    CRgba GetWrapped(int x, int y) const;
    void Set(int x, int y, const CRgba& colour);
    // Alpha-blends colour over the pixel with the given coverage (0..1).
    void Blend(int x, int y, const CRgba& colour, float coverage);

    // Bytes R, G, B, A per pixel, row after row.
    const std::vector<std::uint8_t>& Bytes() const { return m_Bytes; }
    std::vector<std::uint8_t>& Bytes() { return m_Bytes; }

private:
    int m_Width;
    int m_Height;
    std::vector<std::uint8_t> m_Bytes;
};

} // namespace Content
