#include "LoaderTestEngine.h"

#include <fstream>
#include <sys/stat.h>

void CLoaderTest::SetUp()
{
    CTempDirTest::SetUp();
    m_ResourceDir = TempPath("resources");
    mkdir(m_ResourceDir.c_str(), 0700);

    m_pEngine = std::make_unique<CHeadlessEngine>("loader-test.log", &m_Log);
    m_pRoot = &m_pEngine->GetRoot();
    if (m_bRenderSystem) {
        m_pRoot->loadPlugin(std::string(MIREL_OGRE_PLUGIN_DIR) + "/RenderSystem_GL3Plus");
        m_pRoot->loadPlugin(std::string(MIREL_OGRE_PLUGIN_DIR) + "/Codec_FreeImage");
        m_pRoot->setRenderSystem(m_pRoot->getAvailableRenderers().front());
        // false means no window is made automatically; the hidden one is created explicitly below.
        m_pRoot->initialise(false);
        Ogre::NameValuePairList options{{"hidden", "true"}};
        m_pWindow = m_pRoot->createRenderWindow("Loader test", 64, 64, false, &options);
    } else {
        m_pEngine->StandInForRenderSystem();
    }
    m_pSceneManager = m_pRoot->createSceneManager();
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup("Templates");
    groups.addResourceLocation(m_ResourceDir, "FileSystem", Ogre::RGN_DEFAULT);
    m_pSkeletons = std::make_unique<CSkeletonRegistry>();
}

void CLoaderTest::TearDown()
{
    // Every engine handle goes before the root.
    m_pLoader.reset();
    m_pSkeletons.reset();
    if (m_pSceneManager)
        m_pRoot->destroySceneManager(m_pSceneManager);
    m_pEngine.reset();
    CTempDirTest::TearDown();
}

Ogre::MaterialPtr CLoaderTest::AddTemplate(const std::string& name, const std::vector<std::string>& units)
{
    return AddTemplateMaterial(name, units);
}

void CLoaderTest::WriteFile(const std::string& name, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Reindex lists the folder.
    std::ofstream(m_ResourceDir + "/" + name, std::ios::binary) << bytes;
    Reindex();
}

void CLoaderTest::Reindex()
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    // Dropping and re-adding the location makes the file-system archive list any files added
    // since.
    groups.removeResourceLocation(m_ResourceDir, Ogre::RGN_DEFAULT);
    groups.addResourceLocation(m_ResourceDir, "FileSystem", Ogre::RGN_DEFAULT);
}

void CLoaderTest::SavePack(const std::string& name, const ScenePack::CSceneBuilder& pack)
{
    pack.SaveToFile(m_ResourceDir + "/" + name);
    Reindex();
}

void CLoaderTest::LoadPack(const ScenePack::CSceneBuilder& pack, const std::string& name)
{
    SavePack(name, pack);
    // Replacing the pointer destroys any previous loader before the new one loads.
    m_pLoader = std::make_unique<CSceneLoader>();
    m_pLoader->Load(name.c_str(), m_pSceneManager);
}

void CLoaderTest::LoadRaw(const ScenePack::Scene& scene, const std::string& name)
{
    WriteFile(name, scene.SerializeAsString());
    m_pLoader = std::make_unique<CSceneLoader>();
    m_pLoader->Load(name.c_str(), m_pSceneManager);
}
