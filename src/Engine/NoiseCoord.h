// Three independent noise channels (x, y, z) over time, sampled at a position
// in space: the source of the noise modifiers' wobble and drift.
#pragma once

#include <OgreVector.h>

class CNoiseCoord
{
public:
    void SetSpeed(float speed) { SetSpeed3(speed, speed, speed); }
    void SetSpeed3(float x, float y, float z);
    void SetStart(const Ogre::Vector3& start) { SetStart3(start.x, start.y, start.z); }
    void SetStart3(float x, float y, float z);
    // An axis with an amplitude above 1e-6 becomes enabled and stays so.
    void SetAmplitude(const Ogre::Vector3& amplitude) { SetAmplitude3(amplitude.x, amplitude.y, amplitude.z); }
    void SetAmplitude3(float x, float y, float z);
    void SetPosition(const Ogre::Vector3& position) { m_Position = position; }
    void SetPositionScale(const Ogre::Vector3& scale) { m_PositionScale = scale; }

    // The channels at time t (seconds, in double so that weeks of running keep
    // frame resolution). The result lives in a process-wide vector that the
    // next call overwrites.
    const Ogre::Vector3& Evaluate(double t);

protected:
    // The smallest normal float: the time origin is taken at the first Evaluate.
    static constexpr float kUnsetOrigin = 1.17549435e-38f;

    Ogre::Vector3 m_TimeOrigin{kUnsetOrigin, kUnsetOrigin, kUnsetOrigin};
    Ogre::Vector3 m_Position{0.0f, 0.0f, 0.0f};
    Ogre::Vector3 m_Speed{0.0f, 0.0f, 0.0f};
    Ogre::Vector3 m_PositionScale{0.0f, 0.0f, 0.0f};
    Ogre::Vector3 m_Start{0.0f, 0.0f, 0.0f};
    Ogre::Vector3 m_Amplitude{0.0f, 0.0f, 0.0f};
    bool m_bAxisEnabled[3] = {false, false, false};
};
