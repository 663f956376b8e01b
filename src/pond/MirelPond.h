// The pond scene on the engine application base. For now it shows the still
// pond: the first scene of "pond_scenes.txt" seen from its first camera, lit
// and fogged from "values.txt"; the living pond grows here.
#pragma once

#include "Engine/BaseApplication.h"

class CMirelPond : public BaseApplication
{
public:
    CMirelPond() = default;
    ~CMirelPond() override;

    bool frameStarted(const Ogre::FrameEvent& evt) override;

    // Plays or pauses the scene's own "Music" sound when it has one.
    void EnableMusic(bool bEnable);
    bool IsMusicEnabled() const { return m_bMusicEnabled; }

protected:
    void CreateScene() override;

private:
    bool m_bMusicEnabled = false;
};
