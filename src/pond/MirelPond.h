// The pond scene on the engine application base. For now it builds an empty
// scene: the camera "Camera" and the sound manager; the pond itself grows here.
#pragma once

#include "Engine/BaseApplication.h"

class CMirelPond : public BaseApplication
{
public:
    CMirelPond() = default;

    bool frameStarted(const Ogre::FrameEvent& evt) override;
    bool frameRenderingQueued(const Ogre::FrameEvent& evt) override;
    ~CMirelPond() override;
    void PauseSounds() override;
    void ResumeSounds() override;

protected:
    void CreateScene() override;
    void DestroyScene() override;

public:
    void OnChange(TuningControl* pTree, const std::string& path, float& value) override;
};
