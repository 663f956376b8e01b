// Small vector and matrix types for writing scene packs without the engine.
// Conventions are the engine's: right-handed, column vectors (p' = M p), a node
// transform is translation * rotation * scale, cameras and lights look down their
// local -Z with +Y up.
#pragma once

#include "Engine/Scene/ScenePack.pb.h"

#include <array>

namespace ScenePack
{

struct CVec2
{
    float x = 0.0f;
    float y = 0.0f;
};

struct CVec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

CVec3 operator+(const CVec3& a, const CVec3& b);
CVec3 operator-(const CVec3& a, const CVec3& b);
CVec3 operator*(const CVec3& v, float f);
float Dot(const CVec3& a, const CVec3& b);
CVec3 Cross(const CVec3& a, const CVec3& b);
// Unit length; a zero vector stays zero.
CVec3 Normalised(const CVec3& v);

// Linear colour; alpha is read only where the engine takes it (material diffuse
// and specular).
struct CColour
{
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

void WriteColour(const CColour& colour, Color& message);

// Perspective camera: vertical field of view in radians, width / height, clip
// distances (0 < near < far).
struct CPerspective
{
    float m_fFovY = 0.785398163f;
    float m_fAspect = 16.0f / 9.0f;
    float m_fNear = 1.0f;
    float m_fFar = 1000.0f;
};

class CMatrix4
{
public:
    // Identity.
    CMatrix4();

    static CMatrix4 Translation(const CVec3& t);
    static CMatrix4 Scale(const CVec3& s);
    // Right-handed rotation by the angle (radians) about the axis (need not be unit).
    static CMatrix4 Rotation(const CVec3& axis, float radians);
    // Node transform = translation * rotation * scale: the form the loader splits
    // back into position, orientation and scale.
    static CMatrix4 Transform(const CVec3& position, const CMatrix4& rotation = CMatrix4(), const CVec3& scale = {1.0f, 1.0f, 1.0f});
    // Node transform of a camera or light at eye whose -Z points at target, with
    // +Y as near to up as it can be. Throws std::invalid_argument when eye and
    // target coincide or up is parallel to the view direction.
    static CMatrix4 LookAt(const CVec3& eye, const CVec3& target, const CVec3& up = {0.0f, 1.0f, 0.0f});
    // The projection a pack stores for a camera: Direct3D's form with depth 0..1
    // (m0 = cot(fovY/2)/aspect, m5 = cot(fovY/2), m10 = far/(far-near),
    // m14 = -near*far/(far-near), m11 = 1). Throws std::invalid_argument for a
    // field of view outside (0, pi), a non-positive aspect or 0 < near < far broken.
    static CMatrix4 Projection(const CPerspective& perspective);

    float operator()(int row, int column) const { return m_Elements[row][column]; }
    float& operator()(int row, int column) { return m_Elements[row][column]; }
    CMatrix4 operator*(const CMatrix4& other) const;
    CVec3 TransformPoint(const CVec3& p) const;

    // Sixteen values column after column: value k is row k % 4, column k / 4.
    void WriteTo(Matrix& message) const;

private:
    // [row][column]
    std::array<std::array<float, 4>, 4> m_Elements;
};

} // namespace ScenePack
