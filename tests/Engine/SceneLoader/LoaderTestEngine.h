// A small engine for loader tests: a root without a render system (or, under
// Xvfb, with one and a hidden window), a scene manager per test, a folder of
// packs and texture files as the "General" resource location, and the log lines.
#pragma once

#include "Engine/Scene/SceneBuilder.h"
#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/SceneLoader/Skeleton.h"
#include "HeadlessEngine.h"
#include "TestEnvironment.h"

#include <memory>
#include <string>
#include <vector>

class CLoaderTest : public CTempDirTest
{
protected:
    // A render system needs a display: only the X11 tests ask for one.
    explicit CLoaderTest(bool bRenderSystem = false) : m_bRenderSystem(bRenderSystem) {}
    void SetUp() override;
    void TearDown() override;

    // A template material in the group "Templates" whose first pass has one
    // texture unit per name.
    static Ogre::MaterialPtr AddTemplate(const std::string& name, const std::vector<std::string>& units);
    // Writes a file into the resource folder (seen by the next Load).
    void WriteFile(const std::string& name, const std::string& bytes);
    void SavePack(const std::string& name, const ScenePack::CSceneBuilder& pack);
    // Saves and loads the pack with a fresh loader kept in m_pLoader.
    void LoadPack(const ScenePack::CSceneBuilder& pack, const std::string& name = "Test.SSS");
    // Saves the scene as it is, without the writer's checks, and loads it the same way.
    void LoadRaw(const ScenePack::Scene& scene, const std::string& name = "Raw.SSS");
    void Reindex();

    bool m_bRenderSystem;
    CLogLines m_Log;
    std::unique_ptr<CHeadlessEngine> m_pEngine;
    Ogre::Root* m_pRoot = nullptr;
    Ogre::RenderWindow* m_pWindow = nullptr;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    std::unique_ptr<CSkeletonRegistry> m_pSkeletons;
    std::unique_ptr<CSceneLoader> m_pLoader;
    std::string m_ResourceDir;
};
