// The scene list and the mip-map bias list, read from files in a resource
// folder of an engine without a render system.
#include "pond/MipMapBiases.h"
#include "pond/SceneList.h"

#include "Engine/TuningControl/TuningControl.h"
#include "Engine/util/ResourceText.h"
#include "HeadlessEngine.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace
{
class SceneListsTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        m_pEngine = std::make_unique<CHeadlessEngine>("SceneListsTest.log", &m_Log);
        m_pEngine->StandInForRenderSystem();
    }

    void TearDown() override
    {
        // The engine is released before the base TearDown, so SetUp is undone in reverse order.
        m_pEngine.reset();
        CTempDirTest::TearDown();
    }

    // The text as a resource of its own folder.
    void AddResource(const std::string& name, const std::string& text)
    {
        // Each file goes in a folder of its own, named after the file and registered with the
        // "General" group. A resource can therefore be added after an earlier lookup of it failed,
        // as the mip-map error test does with mipmaps.txt.
        const std::string folder = TempPath(name + ".d/");
        std::filesystem::create_directories(folder);
        std::ofstream(folder + name) << text;
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(folder, "FileSystem", "General");
    }

    CLogLines m_Log;
    std::unique_ptr<CHeadlessEngine> m_pEngine;
};

TEST_F(SceneListsTest, SceneListFieldsAndRows)
{
    AddResource("pond_scenes.txt",
        "A.SSS A.txt Sky.dds\n"
        "B.SSS\t  B.txt   C.dds D.dds E\n"
        "\n"
        "[F+G].SSS H.txt\n"
        "  I.SSS  \n");
    const SceneRows rows = ReadSceneRows("pond_scenes.txt");
    // Each row has at least four fields. Short rows are padded with empty strings: three fields
    // get one, one field gets three, and a blank line gets four. A longer row such as B's keeps
    // all five. Tabs and runs of spaces separate fields, and spaces around them are dropped.
    const SceneRows expected{
        {"A.SSS", "A.txt", "Sky.dds", ""},
        {"B.SSS", "B.txt", "C.dds", "D.dds", "E"},
        {"", "", "", ""},
        // A bracket or '+' cuts a name; the leading bracket leaves an empty first field.
        {"", "F", "G", ".SSS", "H.txt"},
        {"I.SSS", "", "", ""},
    };
    EXPECT_EQ(rows, expected);
}

TEST(SceneRowIndexTest, RowSixModuloTheRows)
{
    struct Case
    {
        size_t rows;
        size_t chosen;
    };
    // The chosen row is 6 modulo the row count: 8 or 7 rows give 6, 4 give 2, 3 give 0, and a
    // single row gives 0.
    for (const Case& c : {Case{8, 6}, Case{7, 6}, Case{4, 2}, Case{3, 0}, Case{1, 0}})
        EXPECT_EQ(SceneRowIndex(6, c.rows), c.chosen) << c.rows << " rows";
    try {
        // With no rows there is nothing to take a modulo of, and an Ogre::Exception naming
        // pond_scenes.txt is thrown.
        SceneRowIndex(6, 0);
        ADD_FAILURE() << "no error for a list without rows";
    } catch (const Ogre::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("pond_scenes.txt has no scene rows"), std::string::npos);
    }
}

TEST(MipMapListTest, SectionsAndTheirPatterns)
{
    struct Case
    {
        std::vector<std::string> lines;
        std::vector<std::pair<std::string, std::string>> patterns;
    };
    // Lines before the first header are dropped. A header's name is what lies between its first
    // '[' and last ']', so "[A][B]" gives "A][B". An empty name "[]" drops the lines under it
    // until the next header, while "[ ]" is a section named by one space. An empty line is kept as
    // an empty pattern. A line of kMaxMipMapLine + 1 characters is left out.
    const Case cases[] = {
        {{"Before.*", "[Bottom]", ".*", "Bed"}, {{"Bottom", ".*"}, {"Bottom", "Bed"}}},
        {{"[A][B]", "X"}, {{"A][B", "X"}}},
        {{"[Stones]", "S.*", "[]", "Muted", "[Plants]", ""}, {{"Stones", "S.*"}, {"Plants", ""}}},
        {{"[]", "Muted", "[ ]", "Kept"}, {{" ", "Kept"}}},
        {{"[Long]", std::string(kMaxMipMapLine + 1, 'a'), "Short"}, {{"Long", "Short"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        const std::vector<CMipMapPattern> parsed = ParseMipMapList(c.lines);
        std::vector<std::pair<std::string, std::string>> got;
        for (const CMipMapPattern& pattern : parsed)
            got.emplace_back(pattern.m_Section, pattern.m_Text);
        EXPECT_EQ(got, c.patterns);
    }
}

TEST_F(SceneListsTest, BadMipMapLinesAreLoggedWithTheirNumberAndCostOnlyThemselves)
{
    struct TCase
    {
        std::string m_Bad;
        const char* m_pWhy;
    };
    // Ill-formed expressions and numbers of ten or more digits, whether a repeat count or a
    // back-reference, get different log messages.
    const TCase cases[] = {
        {"Stone(", "is no regular expression"},
        {"[Plants", "is no regular expression"},
        {"a{2,1}", "is no regular expression"},
        {"(Bank)\\1", "is no regular expression"},
        {"a{99999999999999999999}", "holds a number of ten digits or more; left out"},
        {"Stone0{1234567890}", "holds a number of ten digits or more; left out"},
        {"Bank\\9999999999", "holds a number of ten digits or more; left out"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.m_Bad);
        m_Log.Clear();
        std::vector<CMipMapPattern> parsed;
        ASSERT_NO_THROW(parsed = ParseMipMapList({"[Bottom]", "Bed.*", c.m_Bad, "[Stones]", "Stone.*"}));
        std::vector<std::pair<std::string, std::string>> got;
        for (const CMipMapPattern& pattern : parsed)
            got.emplace_back(pattern.m_Section, pattern.m_Text);
        EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"Bottom", "Bed.*"}, {"Stones", "Stone.*"}}));
        EXPECT_TRUE(m_Log.Contains("mipmaps.txt, line 3: \"" + c.m_Bad + "\" " + c.m_pWhy));
    }
    // Refused long lines are logged.
    ParseMipMapList({"[Bottom]", std::string(5000, '(')});
    // A line that is too long is reported by its length, without a line number.
    EXPECT_TRUE(m_Log.Contains("mipmaps.txt: a line of 5000 characters is left out"));
}

// Whatever the engine raises while the list is found and read comes back as
// one kind of error, carrying what was caught.
TEST_F(SceneListsTest, MipMapListErrorsComeBackAsFileNotFoundCarryingTheCaughtError)
{
    Ogre::SceneManager* pScene = m_pEngine->GetRoot().createSceneManager();
    TuningControl tuning;
    // Returns the description of the FileNotFoundException after its source is checked. Any other
    // exception type passes through the lambda and fails the test.
    const auto caught = [&] {
        try {
            LoadMipMapBiases(pScene, tuning);
        } catch (const Ogre::FileNotFoundException& e) {
            EXPECT_EQ(e.getSource(), "CTarsel::InitMipMapBiases");
            return e.getDescription();
        }
        ADD_FAILURE() << "no file-not-found error";
        return std::string();
    };
    // Missing from every group.
    std::string description = caught();
    EXPECT_NE(description.find("FileNotFoundException"), std::string::npos) << description;
    EXPECT_NE(description.find("mipmaps.txt"), std::string::npos) << description;
    // Too large to be a list.
    AddResource("mipmaps.txt", std::string(kMaxTextResourceBytes + 1, 'a'));
    // The file is one byte over kMaxTextResourceBytes. The refusal still arrives as
    // file-not-found, with InvalidParametersException named in its description.
    description = caught();
    EXPECT_NE(description.find("InvalidParametersException"), std::string::npos) << description;
    m_pEngine->GetRoot().destroySceneManager(pScene);
}

TEST(MipMapListTest, WithoutResourceGroupsItIsAFileNotFoundError)
{
    // This test has no fixture and so no engine, and the ResourceGroupManager singleton is absent.
    // LoadMipMapBiases then throws FileNotFoundException even with a null scene manager.
    ASSERT_EQ(Ogre::ResourceGroupManager::getSingletonPtr(), nullptr);
    TuningControl tuning;
    try {
        LoadMipMapBiases(nullptr, tuning);
        ADD_FAILURE() << "no error";
    } catch (const Ogre::FileNotFoundException& e) {
        EXPECT_EQ(e.getDescription(), "Unable to find Ogre::ResourceGroupManager");
        EXPECT_EQ(e.getSource(), "CTarsel::InitMipMapBiases");
    }
}

TEST_F(SceneListsTest, SectionKeysSetTheBiasOfTheMatchingMaterials)
{
    Ogre::SceneManager* pScene = m_pEngine->GetRoot().createSceneManager();
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    // A mesh of one sub-mesh, its geometry irrelevant here.
    Ogre::MeshPtr pMesh = Ogre::MeshManager::getSingleton().createManual("Square", "General");
    pMesh->createSubMesh();
    pMesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -1, 1, 1, 1));
    // Each material gets two texture units, so the checks can show that a bias reaches every unit.
    // Materials are named after their entity plus "_material".
    for (const char* pName : {"Underwater01_PondBed", "BankStone01", "Waterlily01", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
        Ogre::MaterialPtr pMaterial = materials.create(std::string(pName) + "_material", "General");
        pMaterial->getTechnique(0)->getPass(0)->createTextureUnitState();
        pMaterial->getTechnique(0)->getPass(0)->createTextureUnitState();
        pScene->createEntity(pName, pMesh)->setMaterial(pMaterial);
    }
    TuningControl tuning;
    // Each section's bias comes from the tuning parameter "MipMapBiases." followed by the section
    // name.
    tuning.GetParameter("MipMapBiases.Bottom").Set(-0.5f);
    tuning.GetParameter("MipMapBiases.Stones").Set(-0.25f);
    // "(a*)*b" backtracks for ages over a long name of a's unless matched in
    // polynomial time.
    BindMipMapBiases(ParseMipMapList({"[Bottom]", "Underwater01.*", "[Stones]", "BankStone.*", "Bank", "(a*)*b"}),
        pScene, tuning);

    const auto bias = [&](const char* pMaterial, int unit) {
        return materials.getByName(pMaterial)->getTechnique(0)->getPass(0)->getTextureUnitState(unit)->getTextureMipmapBias();
    };
    // Bottom matches the pond-bed entity and sets both of its units, and Stones matches
    // BankStone01. The lily and the row of a's match nothing and keep bias 0.
    EXPECT_FLOAT_EQ(bias("Underwater01_PondBed_material", 0), -0.5f);
    EXPECT_FLOAT_EQ(bias("Underwater01_PondBed_material", 1), -0.5f);
    EXPECT_FLOAT_EQ(bias("BankStone01_material", 1), -0.25f);
    EXPECT_FLOAT_EQ(bias("Waterlily01_material", 0), 0.0f);
    EXPECT_FLOAT_EQ(bias("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_material", 0), 0.0f);

    // After the parameter changes and NotifyChanged names it, the Bottom material follows the new
    // value while the Stones material keeps its own.
    tuning.GetParameter("MipMapBiases.Bottom").Set(1.5f);
    tuning.NotifyChanged("MipMapBiases.Bottom");
    EXPECT_FLOAT_EQ(bias("Underwater01_PondBed_material", 1), 1.5f);
    EXPECT_FLOAT_EQ(bias("BankStone01_material", 0), -0.25f);
    m_pEngine->GetRoot().destroySceneManager(pScene);
    // The mesh is released only after the scene manager and its entities are gone.
    pMesh.reset();
}
} // namespace
