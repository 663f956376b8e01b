// The particle renderer's vertex arithmetic, apart from the engine: the four
// corners of each live particle's sprite, its colour packed as the GL vertex
// colour wants it, and the sine and cosine tables that turn the sprites.
#pragma once

#include "pond/ParticleSystem.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One corner as the vertex buffer holds it: the sprite's centre, the colour
// (bytes R, G, B, A), the corner's offset from the centre (size and turn
// applied) and its texture coordinate.
struct TParticleVertex
{
    float m_Position[3];
    std::uint32_t m_Colour;
    float m_Corner[2];
    float m_TexCoord[2];
};
static_assert(sizeof(TParticleVertex) == 32, "the vertex buffer's layout");

// One quad per particle, so that the 16-bit indices of all quads fit.
constexpr std::size_t kMaxDrawnParticles = 5000;
// The tables' step is a thousandth of a radian.
constexpr std::size_t kParticleTableSize = 6280;

// Each channel times 255, truncated and held to 0 ... 255; red in the lowest byte.
std::uint32_t PackParticleColour(float r, float g, float b, float a);
// The table entry of an angle in radians: its thousandths truncated, wrapped
// into the table.
std::size_t ParticleTableIndex(float angle);
// sin and cos of i thousandths of a radian, built on first use.
const float* ParticleSineTable();
const float* ParticleCosineTable();

// Writes the corners of the first kMaxDrawnParticles live particles of the
// draw list and drops its dead ones; the live ones beyond stay listed, not
// drawn. The number of particles written.
std::size_t WriteParticleQuads(std::vector<CSmokeParticle*>& drawList, const float colour[4], TParticleVertex* pVertices);
