// An engine of its own for the content tests: GL3Plus on the test's Xvfb, one
// hidden window, the built Resources.dat as the resource location, and an
// off-screen target or a shown window to render into. One per test binary (the
// engine's root is process-wide); every log line is kept so tests can look for
// errors.
#pragma once

#include "Engine/FallbackMaterials.h"
#include "HeadlessEngine.h"

#include <Ogre.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The lines the engine logs as warnings or worse: GLSL compile warnings and
// link and validation output among them.
class CWarningLines : public CLogLines
{
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool maskDebug,
        const Ogre::String& logName, bool& skip) override
    {
        if (level >= Ogre::LML_WARNING)
            CLogLines::messageLogged(message, level, maskDebug, logName, skip);
    }
};

class CContentEngine
{
public:
    // Throws std::runtime_error when the engine cannot start.
    CContentEngine();
    ~CContentEngine();

    Ogre::Root& GetRoot() { return m_Engine.GetRoot(); }
    Ogre::SceneManager* GetSceneManager() { return m_pSceneManager; }
    // Lines of the engine's log since the start or the last ClearLog. The engine
    // also logs from its worker threads.
    std::vector<std::string> GetLog() const;
    // Those of them logged as warnings or worse.
    std::vector<std::string> GetWarnings() const;
    // The warnings of the start: the archive's scripts compiling.
    const std::vector<std::string>& GetStartWarnings() const { return m_StartWarnings; }
    void ClearLog();

    // Renders one frame from the camera into a width x height picture and
    // returns its pixels as R, G, B bytes, rows top to bottom. The viewport
    // shows the objects whose visibility flags meet the mask.
    std::vector<unsigned char> Render(
        Ogre::Camera* pCamera, unsigned width, unsigned height, Ogre::uint32 visibilityMask = 0xFFFFFFFF);
    // The same into a window on the test display, read back from the screen as
    // other programs see it; empty when it cannot be read.
    std::vector<unsigned char> RenderOnScreen(Ogre::Camera* pCamera, unsigned width, unsigned height);
    static void SavePng(const std::string& path, const std::vector<unsigned char>& rgb, unsigned width, unsigned height);

private:
    // Declared before the engine, so that both outlive it.
    CLogLines m_Log;
    CWarningLines m_Warnings;
    CFallbackMaterials m_FallbackMaterials;
    CHeadlessEngine m_Engine{"content-test.log", &m_Log};
    Ogre::RenderWindow* m_pWindow = nullptr;
    Ogre::RenderWindow* m_pScreen = nullptr;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    Ogre::TexturePtr m_Target;
    std::vector<std::string> m_StartWarnings;
};

// A suite's tests share one engine, started before the first and ended after
// the last.
class CContentEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_pEngine = new CContentEngine(); }
    static void TearDownTestSuite()
    {
        delete s_pEngine;
        s_pEngine = nullptr;
    }

    static inline CContentEngine* s_pEngine = nullptr;
};
