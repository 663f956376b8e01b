// The pond the pond's test binaries start on the built content, with what
// they look at inside it.
#pragma once

#include "pond/MirelPond.h"
#include "pond/MultiCameraClockWater.h"

#include "PondOnContentTest.h"

#include <vector>

class CTestPond : public CMirelPond
{
public:
    const Ogre::NameValuePairList& GetOptions() const { return m_SceneOptions; }
    bool HasSoundManager() const { return m_pSoundManager != nullptr; }
    void DestroySceneAgain() { DestroyScene(); }
    using CMirelPond::ApplyFishSettings;
    using CMirelPond::ReadFishGoals;
    using CMirelPond::SelectScene;
    // The emitters made anew, the last with these drop sounds.
    void CreateWavesWith(const std::vector<CBASSSound*>& sounds)
    {
        m_WaterDropSounds = sounds;
        GetWater()->ClearWaves();
        CreateWaves();
    }
};

class MirelPondTest : public CPondOnContentTest<CTestPond>
{
};
