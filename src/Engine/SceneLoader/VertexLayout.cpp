/*
 * Computes the byte offset of each vertex element, and the vertex size, from the format bits,
 * placing the elements one after another.
 */
#include "Engine/SceneLoader/VertexLayout.h"

VertexLayout::VertexLayout(std::uint32_t format) : m_Format(format)
{
    // -1 marks every texture-coordinate set that the format does not have.
    m_TexCoords.fill(-1);
    int offset = 0;
    if (format & kPosition) {
        // A plain position wins over the skin bits: no bone data then.
        m_Position = 0;
        offset = 12;
    } else if (format & kSkinBits) {
        m_Position = 0;
        // Skinned vertices hold 12 bytes of weights after the position and 4 bytes of indices
        // after those, 28 bytes in all.
        m_BoneWeights = 12;
        m_BoneIndices = 24;
        offset = 28;
    }
    if (format & kNormal) {
        m_Normal = offset;
        offset += 12;
    }
    if (format & kColour) {
        m_Colour = offset;
        offset += 4;
    }
    // The set count is the four bits 0x0F00, so it is 0 to 15 and always fits the array. Example:
    // format 0x0212 gives position 0, normal 12, sets at 24 and 32, and a size of 40.
    m_TexCoordSets = static_cast<int>((format & kTexCoordSetMask) >> kTexCoordSetShift);
    for (int set = 0; set < m_TexCoordSets; ++set) {
        m_TexCoords[set] = offset;
        offset += 8;
    }
    m_VertexSize = offset;
}

std::uint32_t VertexLayout::UnresolvedFlags() const
{
    // The skin bits count as resolved even when a plain position overrides them.
    return m_Format & ~(kPosition | kSkinBits | kNormal | kColour | kTexCoordSetMask);
}
