// Which of the scene's cameras the pond shows: a new one, fairly chosen, each
// time the period has run out on the frame clock, and which one comes next.
#pragma once

#include "Engine/ElapsedTimer.h"
#include "pond/RandomPicker.h"

#include <string>
#include <vector>

namespace Ogre
{
class Camera;
}

class CCameraSwitcher
{
public:
    // Chooses the current camera and the next one (they differ with two or more).
    explicit CCameraSwitcher(std::vector<Ogre::Camera*> cameras);

    void SetTiming(float period) { m_fPeriod = period; }
    // Advances the timer; when the period has run out the next camera becomes
    // the current one and a new next one is chosen.
    void Update();

    // A negative index means the current camera.
    Ogre::Camera* GetCamera(int index) const;
    int GetCount() const { return static_cast<int>(m_Cameras.size()); }
    int GetCurrent() const { return m_Current; }
    int GetNext() const { return m_Next; }

private:
    CElapsedTimer m_Timer;
    CRandomPicker m_Picker;
    int m_Current = 0;
    int m_Next = 0;
    std::vector<Ogre::Camera*> m_Cameras;
    float m_fPeriod = 0.0f;
};

class CParameterValue;

// A scene camera is "Camera" and exactly two more characters; the main camera
// "Camera" is not one.
bool IsSceneCameraName(const std::string& name);
// The index of the camera "CameraNo" names (1-based, truncated, clamped to the
// cameras there are); the clamped number is written back.
int FixedCameraIndex(CParameterValue& cameraNo, int count);
