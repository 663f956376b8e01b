// Double-precision vector arithmetic for checking the packs' geometry.
#pragma once

#include <cmath>

// Double-precision 3-vectors with component-wise addition and subtraction, dot and cross products,
// and length; each operation returns a new vector or scalar.
struct CVec
{
    double x = 0, y = 0, z = 0;
};
inline CVec operator-(const CVec& a, const CVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline CVec operator+(const CVec& a, const CVec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline double Dot(const CVec& a, const CVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Cross product in the usual component order, e.g. (1,0,0) cross (0,1,0) gives (0,0,1).
inline CVec Cross(const CVec& a, const CVec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(const CVec& a) { return std::sqrt(Dot(a, a)); }
