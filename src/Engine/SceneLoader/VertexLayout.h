// Where each element sits in one vertex of a scene pack mesh, from its format
// flags. Elements follow each other without gaps: position (with bone weights
// and indices when skinned), normal, colour (red, green, blue, alpha bytes),
// texture-coordinate sets of two floats. Offsets are -1 for absent elements.
#pragma once

#include <array>
#include <cstdint>

struct VertexLayout
{
    static constexpr std::uint32_t kPosition = 0x0002;
    static constexpr std::uint32_t kSkinBits = 0x0004 | 0x0008 | 0x1000;
    static constexpr std::uint32_t kNormal = 0x0010;
    static constexpr std::uint32_t kColour = 0x0040;
    static constexpr std::uint32_t kTexCoordSetMask = 0x0F00;
    static constexpr int kTexCoordSetShift = 8;
    static constexpr int kMaxTexCoordSets = 15;

    explicit VertexLayout(std::uint32_t format);

    bool HasPosition() const { return m_Position >= 0; }
    bool IsSkinned() const { return m_BoneWeights >= 0; }
    // Flags of the format that no element stands for.
    std::uint32_t UnresolvedFlags() const;

    std::uint32_t m_Format;
    int m_Position = -1;
    int m_BoneWeights = -1;
    int m_BoneIndices = -1;
    int m_Normal = -1;
    int m_Colour = -1;
    int m_TexCoordSets = 0;
    std::array<int, kMaxTexCoordSets> m_TexCoords;
    int m_VertexSize = 0;
};
