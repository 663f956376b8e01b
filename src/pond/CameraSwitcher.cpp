/*
 * Cycles the scene's cameras. The picker is reset with the camera count and chooses the current
 * and next index at construction. Each Update that finds the timer past m_fPeriod moves to the
 * next camera and picks another. Free functions recognise scene camera names and clamp a fixed
 * camera number.
 */
#include "pond/CameraSwitcher.h"

#include "Engine/TuningControl/ParameterValue.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <utility>

CCameraSwitcher::CCameraSwitcher(std::vector<Ogre::Camera*> cameras) : m_Cameras(std::move(cameras))
{
    m_Picker.Reset(static_cast<int>(m_Cameras.size()));
    m_Current = m_Picker.Choose();
    m_Next = m_Picker.Choose();
}

void CCameraSwitcher::Update()
{
    m_Timer.Update();
    if (m_Timer.GetElapsed() > m_fPeriod) {
        m_Current = m_Next;
        m_Next = m_Picker.Choose();
        m_Timer.Restart();
    }
}

Ogre::Camera* CCameraSwitcher::GetCamera(int index) const
{
    if (index < 0)
        index = m_Current;
    // A negative index means the current camera; an index past the list gives null.
    return index < static_cast<int>(m_Cameras.size()) ? m_Cameras[static_cast<size_t>(index)] : nullptr;
}

bool IsSceneCameraName(const std::string& name)
{
    // Matches only a whole name of "Camera" followed by exactly two characters that are not line
    // breaks, such as "Camera01".
    static const std::regex pattern("Camera..", std::regex::ECMAScript);
    return std::regex_match(name, pattern);
}

int FixedCameraIndex(CParameterValue& cameraNo, int count)
{
    // Held before the conversion: a key declared again may carry any float.
    const float value = cameraNo.Get();
    // Clamped as a float first so the int conversion stays in range, and NaN becomes 0. Numbers
    // are 1-based: 3.7 with a count of 5 gives 3 and index 2, while 0 becomes 1 and index 0. The
    // corrected number is written back.
    int number = std::isnan(value) ? 0 : static_cast<int>(std::clamp(value, 0.0f, static_cast<float>(count)));
    if (number > count)
        number = count;
    if (number <= 0)
        number = 1;
    cameraNo.Set(static_cast<float>(number));
    return number - 1;
}
