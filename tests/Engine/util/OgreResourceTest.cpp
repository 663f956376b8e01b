#include "OgreResourceTest.h"

#include <OgreLogManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <algorithm>
#include <memory>

namespace
{

class CLogCollector : public Ogre::LogListener
{
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&, bool&) override
    {
        m_Messages.push_back(message);
    }
    std::vector<std::string> m_Messages;
};

// The engine lives until the process ends; the log goes to memory only.
struct SEngine
{
    SEngine()
    {
        m_pLogManager = new Ogre::LogManager();
        Ogre::Log* pLog = m_pLogManager->createLog("tests.log", true, false, true);
        pLog->addListener(&m_Collector);
        m_pRoot = new Ogre::Root("", "", "");
    }
    ~SEngine()
    {
        delete m_pRoot;
        delete m_pLogManager;
    }
    Ogre::LogManager* m_pLogManager = nullptr;
    Ogre::Root* m_pRoot = nullptr;
    CLogCollector m_Collector;
};

SEngine& Engine()
{
    static SEngine engine;
    return engine;
}

} // namespace

void COgreResourceTest::SetUp()
{
    CTempDirTest::SetUp();
    Engine().m_Collector.m_Messages.clear();
}

void COgreResourceTest::TearDown()
{
    Ogre::ResourceGroupManager& manager = Ogre::ResourceGroupManager::getSingleton();
    for (const auto& [path, group] : m_Locations)
        manager.removeResourceLocation(path, group);
    for (const std::string& group : m_Groups)
        manager.destroyResourceGroup(group);
    m_Locations.clear();
    m_Groups.clear();
    CTempDirTest::TearDown();
}

void COgreResourceTest::AddZip(const ZipEntries& entries, const std::string& group)
{
    const std::string path = TempPath("archive" + std::to_string(m_Locations.size()) + ".zip");
    ASSERT_TRUE(WriteStoredZip(path, entries));
    Ogre::ResourceGroupManager& manager = Ogre::ResourceGroupManager::getSingleton();
    if (!manager.resourceGroupExists(group))
    {
        manager.createResourceGroup(group);
        m_Groups.push_back(group);
    }
    manager.addResourceLocation(path, "Zip", group);
    m_Locations.emplace_back(path, group);
}

std::vector<std::string> COgreResourceTest::LogMessages() const
{
    return Engine().m_Collector.m_Messages;
}
