// An engine of its own for the content tests: GL3Plus on the test's Xvfb, one
// hidden window, the built Resources.dat as the resource location, and an
// off-screen target to render into. One per test binary (the engine's root is
// process-wide); every log line is kept so tests can look for errors.
#pragma once

#include "Engine/FallbackMaterials.h"
#include "HeadlessEngine.h"

#include <Ogre.h>

#include <string>
#include <vector>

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
    void ClearLog();

    // Renders one frame from the camera into a width x height picture and
    // returns its pixels as R, G, B bytes, rows top to bottom.
    std::vector<unsigned char> Render(Ogre::Camera* pCamera, unsigned width, unsigned height);
    static void SavePng(const std::string& path, const std::vector<unsigned char>& rgb, unsigned width, unsigned height);

private:
    // Declared before the engine, so that both outlive it.
    CLogLines m_Log;
    CFallbackMaterials m_FallbackMaterials;
    CHeadlessEngine m_Engine{"content-test.log", &m_Log};
    Ogre::RenderWindow* m_pWindow = nullptr;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    Ogre::TexturePtr m_Target;
};
