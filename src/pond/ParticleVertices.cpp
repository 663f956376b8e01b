/*
 * Turns live particles into rotated sprite quads. Each corner's offset is the particle's size
 * times a table cosine and sine, and the tables hold values at steps of 0.001 radians.
 * WriteParticleQuads also compacts the draw list by dropping dead particles, and it writes at most
 * kMaxDrawnParticles quads.
 */
#include "pond/ParticleVertices.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
struct CTables
{
    std::array<float, kParticleTableSize> m_Sine;
    std::array<float, kParticleTableSize> m_Cosine;

    CTables()
    {
        for (std::size_t i = 0; i < kParticleTableSize; ++i) {
            // Entry i holds the value at i thousandths of a radian.
            m_Sine[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.001));
            m_Cosine[i] = static_cast<float>(std::cos(static_cast<double>(i) * 0.001));
        }
    }
};

const CTables& Tables()
{
    // The tables are built once, on the first call.
    static const CTables tables;
    return tables;
}

std::uint32_t ChannelByte(float value)
{
    // 0.5 scales to 127.5 and truncates to 127; any value above 1 gives 255.
    const float scaled = value * 255.0f;
    // Also an undefined value gives 0.
    return scaled > 0.0f ? static_cast<std::uint32_t>(std::min(scaled, 255.0f)) : 0u;
}

constexpr float kTexCoords[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
constexpr float kQuarterTurn = 1.5707963f;
} // namespace

std::uint32_t PackParticleColour(float r, float g, float b, float a)
{
    // Red goes in the lowest byte and alpha in the highest.
    return ChannelByte(r) | ChannelByte(g) << 8 | ChannelByte(b) << 16 | ChannelByte(a) << 24;
}

std::size_t ParticleTableIndex(float angle)
{
    if (!std::isfinite(angle))
        return 0;
    // In double: the thousandths of a large angle do not fit an int.
    double index = std::fmod(std::trunc(static_cast<double>(angle) * 1000.0), static_cast<double>(kParticleTableSize));
    // Negative angles wrap to the table's end: -0.0015 truncates to -1 thousandth and becomes the
    // last entry.
    if (index < 0.0)
        index += static_cast<double>(kParticleTableSize);
    return std::min(static_cast<std::size_t>(index), kParticleTableSize - 1);
}

const float* ParticleSineTable()
{
    return Tables().m_Sine.data();
}

const float* ParticleCosineTable()
{
    return Tables().m_Cosine.data();
}

std::size_t WriteParticleQuads(std::vector<CSmokeParticle*>& drawList, const float colour[4], TParticleVertex* pVertices)
{
    const CTables& tables = Tables();
    std::size_t written = 0;
    auto kept = drawList.begin();
    for (CSmokeParticle* pParticle : drawList) {
        if (pParticle->m_bDead)
            continue;
        *kept++ = pParticle;
        if (written == kMaxDrawnParticles)
            continue;
        const std::uint32_t packed = PackParticleColour(colour[0], colour[1], colour[2], pParticle->m_Alpha);
        for (int k = 0; k < 4; ++k) {
            // Corner k sits a quarter turn further round than corner k - 1, so the four corners
            // lie at distance m_Size from the particle's position.
            const std::size_t index = ParticleTableIndex(pParticle->m_Angle + static_cast<float>(k) * kQuarterTurn);
            TParticleVertex& vertex = pVertices[written * 4 + static_cast<std::size_t>(k)];
            vertex.m_Position[0] = pParticle->m_Position.x;
            vertex.m_Position[1] = pParticle->m_Position.y;
            vertex.m_Position[2] = pParticle->m_Position.z;
            vertex.m_Colour = packed;
            vertex.m_Corner[0] = pParticle->m_Size * tables.m_Cosine[index];
            vertex.m_Corner[1] = pParticle->m_Size * tables.m_Sine[index];
            vertex.m_TexCoord[0] = kTexCoords[k][0];
            vertex.m_TexCoord[1] = kTexCoords[k][1];
        }
        ++written;
    }
    // Only live particles remain in the caller's list after this, and they keep their old order.
    drawList.erase(kept, drawList.end());
    return written;
}
