// The pond on the built content, on a small window and a scripted frame
// clock, for the pond's test binaries: each case starts the pond from a copy of
// the content with its own extra values (one engine per test process).
#pragma once

#include "pond/MirelPond.h"
#include "pond/MultiCameraClockWater.h"

#include "Engine/FrameTimer.h"
#include "platform/crand.h"
#include "platform/winmsg.h"

#include "FishLogLines.h"
#include "RendererCopy.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <Ogre.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What the tests look at inside the pond.
class CTestPond : public CMirelPond
{
public:
    const Ogre::NameValuePairList& GetOptions() const { return m_SceneOptions; }
    bool HasSoundManager() const { return m_pSoundManager != nullptr; }
    void DestroySceneAgain() { DestroyScene(); }
    // The emitters made anew, the last with these drop sounds.
    void CreateWavesWith(const std::vector<CBASSSound*>& sounds)
    {
        m_WaterDropSounds = sounds;
        GetWater()->ClearWaves();
        CreateWaves();
    }
};

class MirelPondTest : public CTempDirTest
{
protected:
    void TearDown() override
    {
        if (m_pPond)
            m_pPond->Shutdown();
        delete m_pPond;
        m_pPond = nullptr;
        if (m_hWindow)
            DestroyWindow(m_hWindow);
        CTempDirTest::TearDown();
    }

    // The pond on content whose entries get the extra lines, its clock ours.
    void StartPond(const std::map<std::string, std::string>& appendedLines = {},
        const std::map<std::string, std::string>& replacedEntries = {})
    {
        ASSERT_NO_THROW(StartPondOrThrow(appendedLines, replacedEntries));
    }

    void StartPondOrThrow(const std::map<std::string, std::string>& appendedLines,
        const std::map<std::string, std::string>& replacedEntries = {})
    {
        const std::string folder = TempPath("bin/");
        CopyRenderer(std::string(MIREL_TEST_BIN_DIR) + "/", folder, appendedLines, replacedEntries);
        m_hWindow = CreateWindowExW(
            0, u"Direct3D Window", u"Mirel Pond", WS_POPUP, 0, 0, m_WindowSize[0], m_WindowSize[1], nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWindow, nullptr);
        m_pPond = new CTestPond();
        // The base keeps a clock it finds and deletes it at the end.
        g_pFrameTimer = new CFrameTimer([this] { return m_Now; });
        CSRand(1);
        m_pPond->SetResourcePath(folder);
        m_pPond->AddWindow(m_hWindow, m_ModeSize[0], m_ModeSize[1], false);
        m_pPond->SetLanguage("en");
        ASSERT_TRUE(m_pPond->Start());
    }

    // One frame update without drawing, the clock moved on by ms first.
    void Update(std::uint64_t ms)
    {
        m_Now += ms;
        Ogre::FrameEvent event;
        event.timeSinceLastEvent = event.timeSinceLastFrame = static_cast<float>(ms) / 1000.0f;
        m_pPond->frameStarted(event);
    }

    Ogre::SceneManager* Scene() const { return m_pPond->GetSceneManager(); }
    float Value(const std::string& key) const { return m_pPond->GetTuningControl().GetParameter(key).Get(); }

    // When set before the start, the pond logs into it; it outlives the pond.
    std::unique_ptr<CFishLogLines> m_pLog;
    // The window, and the size the scene renders at (smaller: a display mode
    // scaled up to the window).
    int m_WindowSize[2] = {160, 90};
    std::uint32_t m_ModeSize[2] = {160, 90};
    HWND m_hWindow = nullptr;
    CTestPond* m_pPond = nullptr;
    std::uint64_t m_Now = 1000;
};
