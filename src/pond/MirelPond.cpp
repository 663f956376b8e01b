#include "MirelPond.h"

#include <OgreCamera.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

CMirelPond::~CMirelPond() = default;

bool CMirelPond::frameStarted(const Ogre::FrameEvent& evt)
{
    // The clock first: everything after it reads this frame's time.
    UpdateClock(evt);
    // The further windows copy the main camera once it has moved for this frame.
    SyncCameras();
    return UpdateFrame(evt);
}

bool CMirelPond::frameRenderingQueued(const Ogre::FrameEvent& evt)
{
    return BaseApplication::frameRenderingQueued(evt);
}

void CMirelPond::PauseSounds()
{
    BaseApplication::PauseSounds();
}

void CMirelPond::ResumeSounds()
{
    if (m_pSoundManager)
        BaseApplication::ResumeSounds();
}

void CMirelPond::CreateScene()
{
    m_pCamera = m_pSceneManager->createCamera("Camera");
    m_pSceneManager->getRootSceneNode()->createChildSceneNode("Camera")->attachObject(m_pCamera);
    CreateSoundManager();
}

void CMirelPond::DestroyScene()
{
}

void CMirelPond::OnChange(TuningControl*, const std::string&, float&)
{
}
