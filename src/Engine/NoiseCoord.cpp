#include "Engine/NoiseCoord.h"

#include "Engine/PerlinNoise.h"

#include <cmath>

void CNoiseCoord::SetSpeed3(float x, float y, float z)
{
    m_Speed = Ogre::Vector3(x, y, z);
}

void CNoiseCoord::SetStart3(float x, float y, float z)
{
    m_Start = Ogre::Vector3(x, y, z);
}

void CNoiseCoord::SetAmplitude3(float x, float y, float z)
{
    m_Amplitude = Ogre::Vector3(x, y, z);
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(m_Amplitude[axis]) > 1e-6f)
            m_bAxisEnabled[axis] = true;
    }
}

namespace
{
// origin + t x speed, brought into the noise's period of 256 lattice cells in
// double before it becomes a float: the noise is the same there, and a float
// time coordinate past a few days would move in steps or not at all.
float NoiseTime(float origin, double t, float speed)
{
    return static_cast<float>(std::fmod(origin + t * speed, 256.0));
}
} // namespace

const Ogre::Vector3& CNoiseCoord::Evaluate(double t)
{
    static Ogre::Vector3 s_Result;
    if (m_TimeOrigin.x == kUnsetOrigin)
        m_TimeOrigin = m_Start;

    const Ogre::Vector3 p = m_Position * m_PositionScale;
    s_Result = Ogre::Vector3::ZERO;
    if (m_bAxisEnabled[0])
        s_Result.x = PerlinNoise(p.y, p.z, NoiseTime(m_TimeOrigin.x, t, m_Speed.x)) * m_Amplitude.x;
    if (m_bAxisEnabled[1])
        s_Result.y = PerlinNoise(p.x, p.z, NoiseTime(m_TimeOrigin.y, t, m_Speed.y)) * m_Amplitude.y;
    if (m_bAxisEnabled[2])
        s_Result.z = PerlinNoise(p.x, p.y, NoiseTime(m_TimeOrigin.z, t, m_Speed.z)) * m_Amplitude.z;
    return s_Result;
}
