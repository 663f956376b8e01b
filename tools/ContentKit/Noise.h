// Deterministic randomness and tileable value noise for the generators. Nothing
// here reads the clock or the process-wide generator: the same seed gives the
// same content on every machine.
#pragma once

#include <cstdint>

namespace Content
{

// A small generator (SplitMix64) with a fixed sequence per seed.
class CRandom
{
public:
    explicit CRandom(std::uint64_t seed) : m_State(seed) {}
    std::uint64_t Next();
    // Uniform in [0, 1).
    float Fraction();
    float Range(float low, float high) { return low + (high - low) * Fraction(); }
    // Uniform integer in [0, count).
    int Below(int count);

private:
    std::uint64_t m_State;
};

// Value noise on a lattice of period x period cells, so that it tiles when
// sampled over [0, period). Returns about -1..1.
float TileNoise(float x, float y, int period, std::uint32_t seed);
// The same on periodX x periodY cells, tiling over [0, periodX) x [0, periodY).
float TileNoise(float x, float y, int periodX, int periodY, std::uint32_t seed);
// Sum of octaves, each twice the frequency and half the weight; tiles over
// [0, period) for the first octave. Returns about -1..1.
float TileFbm(float x, float y, int period, int octaves, std::uint32_t seed);
// Plain (non-tiling) value noise, about -1..1.
float Noise2(float x, float y, std::uint32_t seed);
float Fbm2(float x, float y, int octaves, std::uint32_t seed);

} // namespace Content
