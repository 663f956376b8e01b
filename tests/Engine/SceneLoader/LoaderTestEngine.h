// A small engine for loader tests: a root without a render system (or, under
// Xvfb, with one and a hidden window), a scene manager per test, a folder of
// packs and texture files as the "General" resource location, and the log lines.
#pragma once

#include "Engine/Scene/SceneBuilder.h"
#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/SceneLoader/Skeleton.h"
#include "TestEnvironment.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <memory>
#include <string>
#include <vector>

class CLogLines : public Ogre::LogListener
{
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&, bool&) override
    {
        m_Lines.push_back(message);
    }
    bool Contains(const std::string& text) const;
    std::vector<std::string> m_Lines;
};

// Samplers without a render system; any texture it is asked to make fails.
class CNoTextureManager : public Ogre::TextureManager
{
public:
    Ogre::PixelFormat getNativeFormat(Ogre::TextureType, Ogre::PixelFormat format, int) override { return format; }

protected:
    Ogre::Resource* createImpl(const Ogre::String&, Ogre::ResourceHandle, const Ogre::String&, bool,
        Ogre::ManualResourceLoader*, const Ogre::NameValuePairList*) override
    {
        OGRE_EXCEPT(Ogre::Exception::ERR_NOT_IMPLEMENTED, "no render system", "CNoTextureManager");
    }
};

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
    void Reindex();

    bool m_bRenderSystem;
    Ogre::Root* m_pRoot = nullptr;
    Ogre::RenderWindow* m_pWindow = nullptr;
    Ogre::DefaultHardwareBufferManager* m_pBuffers = nullptr;
    CNoTextureManager* m_pTextures = nullptr;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    std::unique_ptr<CSkeletonRegistry> m_pSkeletons;
    std::unique_ptr<CSceneLoader> m_pLoader;
    CLogLines m_Log;
    std::string m_ResourceDir;
};
