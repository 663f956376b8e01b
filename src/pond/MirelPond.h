// The pond scene on the engine application base. For now it shows the still
// pond: the first scene of "pond_scenes.txt" seen from its first camera, lit
// and fogged from "values.txt"; the living pond grows here.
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

    // Plays or pauses the scene's own "Music" sound when it has one.
    void EnableMusic(bool bEnable);
    bool IsMusicEnabled() const { return m_bMusicEnabled; }

private:
    bool m_bMusicEnabled = false;
};
