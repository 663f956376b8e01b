/*
 * Small vector and 4x4 matrix maths for scene packs, with points as columns, so A * B applies B
 * first. The builders return pieces that Transform composes as translate, rotate, scale. LookAt
 * gives a camera's world transform, Projection gives a perspective matrix, and WriteTo flattens a
 * matrix into a message column by column.
 */
#include "Engine/Scene/Matrix4.h"

#include <cmath>
#include <stdexcept>

namespace ScenePack
{

CVec3 operator+(const CVec3& a, const CVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
CVec3 operator-(const CVec3& a, const CVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
CVec3 operator*(const CVec3& v, float f) { return {v.x * f, v.y * f, v.z * f}; }
float Dot(const CVec3& a, const CVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVec3 Cross(const CVec3& a, const CVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

CVec3 Normalised(const CVec3& v)
{
    const float length = std::sqrt(Dot(v, v));
    // A zero vector comes back unchanged, which lets LookAt detect degenerate input by its zero
    // length.
    return length > 0.0f ? v * (1.0f / length) : v;
}

void WriteColour(const CColour& colour, Color& message)
{
    message.set_r(colour.r);
    message.set_g(colour.g);
    message.set_b(colour.b);
    message.set_a(colour.a);
}

CMatrix4::CMatrix4()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_Elements[r][c] = r == c ? 1.0f : 0.0f;
}

CMatrix4 CMatrix4::Translation(const CVec3& t)
{
    CMatrix4 m;
    m(0, 3) = t.x;
    m(1, 3) = t.y;
    m(2, 3) = t.z;
    return m;
}

CMatrix4 CMatrix4::Scale(const CVec3& s)
{
    CMatrix4 m;
    m(0, 0) = s.x;
    m(1, 1) = s.y;
    m(2, 2) = s.z;
    return m;
}

CMatrix4 CMatrix4::Rotation(const CVec3& axis, float radians)
{
    // A zero axis stays zero and yields a uniform scale by cos(radians) instead of a rotation.
    const CVec3 u = Normalised(axis);
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float t = 1.0f - c;
    CMatrix4 m;
    // E.g. axis (0,0,1) at pi/2 gives c = 0 and s = 1, so m(0,1) = -1 and m(1,0) = 1: X maps to Y.
    m(0, 0) = c + u.x * u.x * t;
    m(0, 1) = u.x * u.y * t - u.z * s;
    m(0, 2) = u.x * u.z * t + u.y * s;
    m(1, 0) = u.y * u.x * t + u.z * s;
    m(1, 1) = c + u.y * u.y * t;
    m(1, 2) = u.y * u.z * t - u.x * s;
    m(2, 0) = u.z * u.x * t - u.y * s;
    m(2, 1) = u.z * u.y * t + u.x * s;
    m(2, 2) = c + u.z * u.z * t;
    return m;
}

CMatrix4 CMatrix4::Transform(const CVec3& position, const CMatrix4& rotation, const CVec3& scale)
{
    // Scale acts first: with no rotation, scale 2 and position (5,0,0), the point (1,0,0) lands at
    // (7,0,0).
    return Translation(position) * rotation * Scale(scale);
}

CMatrix4 CMatrix4::LookAt(const CVec3& eye, const CVec3& target, const CVec3& up)
{
    // Local axes in world space: -Z towards the target, X to the right.
    const CVec3 back = Normalised(eye - target);
    // If up is parallel to back, the cross product is zero and stays zero after normalising, which
    // the check below catches.
    const CVec3 right = Normalised(Cross(up, back));
    if (Dot(back, back) == 0.0f || Dot(right, right) == 0.0f)
        throw std::invalid_argument("LookAt: eye equals target, or up is parallel to the view direction");
    const CVec3 trueUp = Cross(back, right);
    CMatrix4 m;
    // The axes fill the columns, so the upper 3x3 maps local directions to world and column 3
    // holds the eye.
    const CVec3 axes[3] = {right, trueUp, back};
    for (int c = 0; c < 3; ++c)
    {
        m(0, c) = axes[c].x;
        m(1, c) = axes[c].y;
        m(2, c) = axes[c].z;
    }
    m(0, 3) = eye.x;
    m(1, 3) = eye.y;
    m(2, 3) = eye.z;
    return m;
}

CMatrix4 CMatrix4::Projection(const CPerspective& p)
{
    constexpr float kPi = 3.14159265358979f;
    // Each test is negated so that a NaN fails it and is rejected.
    if (!(p.m_fFovY > 0.0f && p.m_fFovY < kPi) || !(p.m_fAspect > 0.0f) || !(p.m_fNear > 0.0f && p.m_fNear < p.m_fFar))
        throw std::invalid_argument("Projection: needs 0 < fovY < pi, aspect > 0 and 0 < near < far");
    const float yScale = 1.0f / std::tan(p.m_fFovY * 0.5f);
    // E.g. near 1, far 101: depth = 1.01, so after dividing by w = z, z = 1 maps to 0 and z = 101
    // maps to (102.01 - 1.01) / 101 = 1.
    const float depth = p.m_fFar / (p.m_fFar - p.m_fNear);
    CMatrix4 m;
    m(0, 0) = yScale / p.m_fAspect;
    m(1, 1) = yScale;
    m(2, 2) = depth;
    m(2, 3) = -p.m_fNear * depth;
    m(3, 2) = 1.0f;
    m(3, 3) = 0.0f;
    return m;
}

CMatrix4 CMatrix4::operator*(const CMatrix4& other) const
{
    CMatrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m_Elements[r][k] * other.m_Elements[k][c];
            m.m_Elements[r][c] = sum;
        }
    return m;
}

CVec3 CMatrix4::TransformPoint(const CVec3& p) const
{
    const auto& e = m_Elements;
    // Row 3 is ignored and w is taken as 1, so no perspective divide is applied.
    return {e[0][0] * p.x + e[0][1] * p.y + e[0][2] * p.z + e[0][3],
            e[1][0] * p.x + e[1][1] * p.y + e[1][2] * p.z + e[1][3],
            e[2][0] * p.x + e[2][1] * p.y + e[2][2] * p.z + e[2][3]};
}

void CMatrix4::WriteTo(Matrix& message) const
{
    message.clear_values();
    message.mutable_values()->Reserve(16);
    // Column-major order: values 12 to 14 hold the translation.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            message.add_values(m_Elements[r][c]);
}

} // namespace ScenePack
