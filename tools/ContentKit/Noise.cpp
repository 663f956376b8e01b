/*
 * Provides deterministic randomness in two forms. CRandom steps a 64-bit state through a mixing
 * function. Value noise hashes integer lattice points to values of about -1..1 and blends the four
 * corners of a cell with a quintic curve. Sample does the work for every noise entry point, and a
 * period of 0 turns off lattice wrapping, which is how Noise2 and Fbm2 reuse the tiling code.
 */
#include "Noise.h"

#include <cmath>

namespace Content
{

std::uint64_t CRandom::Next()
{
    // The state advances by a fixed odd step on each call, and the result is that state after
    // mixing.
    std::uint64_t z = (m_State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float CRandom::Fraction()
{
    // The top 24 bits are divided by 2^24, so the largest result is (2^24-1)/2^24 and 1 is never
    // returned.
    return static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24);
}

int CRandom::Below(int count)
{
    // A count of zero or less gives 0 without calling Next, so the state does not advance.
    return count <= 0 ? 0 : static_cast<int>(Next() % static_cast<std::uint64_t>(count));
}

namespace
{
float Lattice(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^ static_cast<std::uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    // The low 24 bits divided by 0x7FFFFF span 0 to about 2, and subtracting 1 shifts that to
    // about -1..1.
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x7FFFFF) - 1.0f;
}

float Smooth(float t)
{
    // This is 6t^5 - 15t^4 + 10t^3: it gives 0 at 0 and 1 at 1, is flat at both ends so cells join
    // without creases, and maps 0.5 to 0.5.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

std::int32_t Wrap(std::int32_t v, int period)
{
    if (period <= 0)
        return v;
    v %= period;
    // With period 4, -1 % 4 gives -1, which this line turns into 3.
    return v < 0 ? v + period : v;
}

float Sample(float x, float y, int periodX, int periodY, std::uint32_t seed)
{
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const auto ix = static_cast<std::int32_t>(fx);
    const auto iy = static_cast<std::int32_t>(fy);
    const float tx = Smooth(x - fx);
    const float ty = Smooth(y - fy);
    // Wrapping the corner indices makes the right edge of the last cell read the values of cell 0,
    // so the noise tiles.
    const float a = Lattice(Wrap(ix, periodX), Wrap(iy, periodY), seed);
    const float b = Lattice(Wrap(ix + 1, periodX), Wrap(iy, periodY), seed);
    const float c = Lattice(Wrap(ix, periodX), Wrap(iy + 1, periodY), seed);
    const float d = Lattice(Wrap(ix + 1, periodX), Wrap(iy + 1, periodY), seed);
    const float top = a + (b - a) * tx;
    const float bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}
} // namespace

float TileNoise(float x, float y, int period, std::uint32_t seed)
{
    return Sample(x, y, period, period, seed);
}

float TileNoise(float x, float y, int periodX, int periodY, std::uint32_t seed)
{
    return Sample(x, y, periodX, periodY, seed);
}

float TileFbm(float x, float y, int period, int octaves, std::uint32_t seed)
{
    float sum = 0.0f;
    float weight = 1.0f;
    float total = 0.0f;
    // Each octave uses its own seed and doubles both the coordinates and the period, so every
    // octave tiles over the range of the first; a period of 0 stays 0.
    for (int i = 0; i < octaves; ++i) {
        sum += weight * Sample(x, y, period, period, seed + static_cast<std::uint32_t>(i) * 101u);
        total += weight;
        weight *= 0.5f;
        x *= 2.0f;
        y *= 2.0f;
        period *= 2;
    }
    // Dividing by the sum of the weights keeps the result at about -1..1; with 3 octaves that sum
    // is 1.75.
    return sum / total;
}

float Noise2(float x, float y, std::uint32_t seed)
{
    return Sample(x, y, 0, 0, seed);
}

float Fbm2(float x, float y, int octaves, std::uint32_t seed)
{
    return TileFbm(x, y, 0, octaves, seed);
}

} // namespace Content
