// Improved Perlin noise (Ken Perlin's 2002 reference) in single precision:
// smooth, about -1..1, and 0 at every lattice point.
#pragma once

float PerlinNoise(float x, float y, float z);
