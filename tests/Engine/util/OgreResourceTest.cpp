/*
 * Implements the resource fixture: SetUp makes a headless engine whose log lines are kept in
 * memory, the Add functions write archives into the test's temporary folder and register them, and
 * TearDown undoes those registrations before the engine goes. m_Locations and m_Groups record only
 * what the fixture itself added, so teardown removes nothing else.
 */
#include "OgreResourceTest.h"

#include "HeadlessEngine.h"
#include "ZipArchive.h"

#include <fstream>

// The log goes to memory only.
struct COgreResourceTest::SEngine
{
    CLogLines m_Lines;
    // m_Lines is declared first, so it is built before the engine that writes to it and destroyed
    // after it.
    CHeadlessEngine m_Engine{"tests.log", &m_Lines};
};

COgreResourceTest::COgreResourceTest() = default;
COgreResourceTest::~COgreResourceTest() = default;

void COgreResourceTest::SetUp()
{
    CTempDirTest::SetUp();
    m_pEngine = std::make_unique<SEngine>();
}

void COgreResourceTest::TearDown()
{
    // Uses the manager singleton, so the removals must come before m_pEngine is reset.
    Ogre::ResourceGroupManager& manager = Ogre::ResourceGroupManager::getSingleton();
    for (const auto& [path, group] : m_Locations)
        manager.removeResourceLocation(path, group);
    for (const std::string& group : m_Groups)
        manager.destroyResourceGroup(group);
    m_Locations.clear();
    m_Groups.clear();
    m_pEngine.reset();
    CTempDirTest::TearDown();
}

void COgreResourceTest::AddZip(const ZipEntries& entries, const std::string& group)
{
    // The file is named after the count of locations, so each archive in a test gets a new file:
    // archive0.zip, archive1.zip and so on.
    const std::string path = TempPath("archive" + std::to_string(m_Locations.size()) + ".zip");
    ASSERT_TRUE(WriteStoredZip(path, entries));
    AddLocation(path, group);
}

void COgreResourceTest::AddDeflatedZip(const ZipEntries& entries, const std::string& group)
{
    const std::string path = TempPath("archive" + std::to_string(m_Locations.size()) + ".zip");
    // Content::WriteZip builds the deflated archive in memory, which is then written in binary
    // mode.
    const std::string bytes = Content::WriteZip(Content::CZipEntries(entries.begin(), entries.end()));
    std::ofstream(path, std::ios::binary) << bytes;
    AddLocation(path, group);
}

void COgreResourceTest::AddLocation(const std::string& path, const std::string& group)
{
    Ogre::ResourceGroupManager& manager = Ogre::ResourceGroupManager::getSingleton();
    // Only groups created here are recorded, so a group that already existed is not destroyed in
    // TearDown.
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
    // Returns a copy of every line logged since SetUp made the engine.
    return m_pEngine->m_Lines.GetLines();
}
