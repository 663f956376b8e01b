// The scene's cameras: collecting them after a load, the cut and sway of each
// frame, and the sway's noise.
#include "pond/MirelPond.h"

#include "Engine/FrameTimer.h"
#include "platform/crand.h"

#include <OgreCamera.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreRenderTexture.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>

#include <algorithm>

void CMirelPond::CreateCameraSwitcher()
{
    m_Cameras.clear();
    m_AuthoredCameraPositions.clear();
    // The camera map is sorted by name.
    for (const auto& [name, pCamera] : m_pSceneManager->getCameras()) {
        if (!IsSceneCameraName(name))
            continue;
        pCamera->setAspectRatio(m_pCamera->getAspectRatio());
        m_Cameras.push_back(pCamera);
        const Ogre::SceneNode* pNode = pCamera->getParentSceneNode();
        m_AuthoredCameraPositions.push_back(pNode ? pNode->getPosition() : Ogre::Vector3::ZERO);
    }
    // Without one there is nothing to show.
    if (m_Cameras.empty())
        OGRE_EXCEPT(Ogre::Exception::ERR_ITEM_NOT_FOUND,
            "The scene pack " + m_SceneRows[static_cast<size_t>(m_SelectedScene)][0] + " has no camera \"Camera..\"",
            "CMirelPond::CreateCameraSwitcher");
    m_pCameraSwitcher = std::make_unique<CCameraSwitcher>(m_Cameras);
    m_pCurrentCamera = m_pCameraSwitcher->GetCamera(-1);
}

Ogre::Vector3 CMirelPond::GetAuthoredPosition(int cameraIndex) const
{
    return m_AuthoredCameraPositions.at(static_cast<size_t>(cameraIndex));
}

void CMirelPond::UpdateCamera()
{
    // Timing and mode are read once, on the first frame.
    if (!m_CameraTimingRead) {
        m_CameraTimingRead = true;
        m_CameraPeriod = m_TuningControl.GetParameter("CameraPeriod").Get();
        m_CameraAutoChange = m_TuningControl.GetParameter("CameraAutoChange").Get() > 0;
    }
    m_pCameraSwitcher->SetTiming(m_CameraPeriod);
    m_pCameraSwitcher->Update();

    if (m_CameraAutoChange)
        m_CurrentCameraIndex = m_pCameraSwitcher->GetCurrent();
    else
        m_CurrentCameraIndex = FixedCameraIndex(m_TuningControl.GetParameter("CameraNo"), m_pCameraSwitcher->GetCount());
    m_pCurrentCamera = m_pCameraSwitcher->GetCamera(m_CurrentCameraIndex);

    Ogre::SceneNode* pMainNode = m_pCamera->getParentSceneNode();
    Ogre::SceneNode* pSceneNode = m_pCurrentCamera->getParentSceneNode();
    if (m_LastAppliedCameraIndex != m_CurrentCameraIndex) {
        if (m_UnderwaterTexture)
            m_UnderwaterTexture->getBuffer()->getRenderTarget()->getViewport(0)->setCamera(m_pCurrentCamera);
        // From the pose the pack gave, not where the last sway left it: over
        // days of running the view would wander off.
        m_CameraAnchor = m_AuthoredCameraPositions[static_cast<size_t>(m_CurrentCameraIndex)];
        if (pSceneNode)
            pSceneNode->setPosition(m_CameraAnchor);
        pMainNode->setPosition(m_pCurrentCamera->getDerivedPosition());
        pMainNode->setOrientation(m_pCurrentCamera->getDerivedOrientation());
        pMainNode->setInitialState();
        m_pCamera->setFOVy(m_pCurrentCamera->getFOVy());
        m_LastAppliedCameraIndex = m_CurrentCameraIndex;
    }

    pMainNode->resetToInitialState();
    m_CameraNoise.Modify(pMainNode);
    // The noise's phase has not moved since the line above: the scene camera
    // gets the same offset, so the views rendered from it stay with the picture.
    if (pSceneNode) {
        pSceneNode->setPosition(m_CameraAnchor);
        m_CameraNoise.Modify(pSceneNode);
    }
}

void CMirelPond::CreateCameraNoise()
{
    m_TuningControl.AddHandler3("Camera.Noise.Frequency.x", "Camera.Noise.Frequency.y", "Camera.Noise.Frequency.z",
        [this](float x, float y, float z) { m_CameraNoise.SetSpeed3(x, y, z); });
    m_TuningControl.AddHandler3("Camera.Noise.Strength.x", "Camera.Noise.Strength.y", "Camera.Noise.Strength.z",
        [this](float x, float y, float z) { m_CameraNoise.SetAmplitude3(x, y, z); });
    // Drawn z, y, x; the offsets keep the three axes' noise apart.
    const auto random = [] { return static_cast<float>(CRand()) / CRAND_MAX * 20.0f - 10.0f; };
    const float r1 = random();
    const float r2 = random();
    const float r3 = random();
    m_CameraNoise.SetStart3(r3, r2 + 8372.2236f, r1 + 3682.7827f);
}
