// The still pond as the renderer loads it: every scene pack of the archive goes
// through the scene loader without an error line, and the pond rendered from
// each of its cameras is a picture, not a flat colour, with the bed (which the
// pond shows through its water) looking unlike the banks. The pictures are kept in the test's output folder.
#include "ContentEngine.h"

#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/TuningControl/TuningControl.h"
#include "FileBytes.h"
#include "ZipArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>

namespace
{
constexpr unsigned kWidth = 640;
constexpr unsigned kHeight = 360;


std::vector<std::string> PackNames()
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat")))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".SSS") == 0)
            names.push_back(name);
    return names;
}

// The row the pond loads: the scene list's row 6, counted round the rows.
std::vector<std::string> SceneRowOfTheList()
{
    const auto entries = Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat"));
    std::vector<std::string> rows;
    std::istringstream list(entries.at("pond_scenes.txt"));
    for (std::string line; std::getline(list, line);)
        rows.push_back(line);
    std::vector<std::string> fields;
    if (rows.empty())
        return fields;
    std::istringstream row(rows[6 % rows.size()]);
    for (std::string field; row >> field;)
        fields.push_back(field);
    return fields;
}

// Where the pictures are kept: <build>/tests/content-output/PondSceneTest.
std::string OutputFolder()
{
    const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/PondSceneTest";
    std::filesystem::create_directories(folder);
    return folder;
}

// The pond's views, Camera01 and on.
std::vector<Ogre::Camera*> PondCameras(Ogre::SceneManager* pScene)
{
    std::vector<Ogre::Camera*> cameras;
    for (const auto& [name, pCamera] : pScene->getCameras())
        if (std::regex_match(name, std::regex("Camera..")))
            cameras.push_back(pCamera);
    return cameras;
}

bool IsProblem(const std::string& line)
{
    static const std::regex problem("(FAILED|[Ee]rror|[Ww]arning|not found|NOT found|Already has)");
    return std::regex_search(line, problem);
}

class PondSceneTest : public CContentEngineTest
{
protected:
    // A fresh scene manager with the pack loaded, lit and fogged as the pond
    // scene does it from values.txt.
    Ogre::SceneManager* LoadPond(const std::string& pack)
    {
        Ogre::SceneManager* pScene = s_pEngine->GetRoot().createSceneManager();
        m_Scenes.push_back(pScene);
        s_pEngine->ClearLog();
        CSceneLoader loader;
        loader.Load(pack.c_str(), pScene);
        TuningControl tuning;
        // Every line of the values file parses.
        EXPECT_TRUE(tuning.LoadFromFile("values.txt", 2));
        auto value = [&](const char* path) { return tuning.GetParameter(path).Get(); };
        pScene->setAmbientLight(Ogre::ColourValue::White);
        pScene->setFog(value("FogEnable") != 0 ? Ogre::FOG_LINEAR : Ogre::FOG_NONE,
            Ogre::ColourValue(value("FogColorR") / 255, value("FogColorG") / 255, value("FogColorB") / 255), 0,
            value("FogStart"), value("FogEnd"));
        Ogre::Light* pLight = pScene->getLight("Omni01");
        pLight->setAttenuation(value("Scene.Mirelfish_SSS.Omni01.Range"), value("Scene.Mirelfish_SSS.Omni01.AttenuationConst"),
            value("Scene.Mirelfish_SSS.Omni01.AttenuationLinear"), value("Scene.Mirelfish_SSS.Omni01.AttenuationQuadratic"));
        // The pond hides its volume solids; they only shape where the fish swim.
        for (const auto& [name, pObject] : pScene->getMovableObjects("Entity"))
            if (name.rfind("Bbox", 0) == 0)
                pObject->setVisible(false);
        return pScene;
    }

    void TearDown() override
    {
        for (Ogre::SceneManager* pScene : m_Scenes)
            s_pEngine->GetRoot().destroySceneManager(pScene);
        // Meshes outlive their scene; the next load makes them again.
        Ogre::MeshManager::getSingleton().removeAll();
        Ogre::SkeletonManager::getSingleton().removeAll();
    }

    std::vector<Ogre::SceneManager*> m_Scenes;
};

struct CStats
{
    double m_Mean[3] = {0, 0, 0};
    size_t m_Count = 0;
};

// Mean colour of the pixels where the two pictures differ.
CStats Where(const std::vector<unsigned char>& picture, const std::vector<unsigned char>& without)
{
    CStats stats;
    for (size_t i = 0; i < picture.size(); i += 3) {
        if (std::abs(picture[i] - without[i]) + std::abs(picture[i + 1] - without[i + 1]) + std::abs(picture[i + 2] - without[i + 2]) < 12)
            continue;
        for (int c = 0; c < 3; ++c)
            stats.m_Mean[c] += picture[i + static_cast<size_t>(c)];
        ++stats.m_Count;
    }
    for (double& mean : stats.m_Mean)
        mean /= static_cast<double>(std::max<size_t>(stats.m_Count, 1));
    return stats;
}

// 0 black .. 1 white, over every byte of the picture.
double MeanBrightness(const std::vector<unsigned char>& picture)
{
    double sum = 0;
    for (unsigned char value : picture)
        sum += value;
    return sum / (255.0 * static_cast<double>(std::max<size_t>(picture.size(), 1)));
}

double Variance(const std::vector<unsigned char>& picture)
{
    double sum = 0;
    double squares = 0;
    for (unsigned char value : picture) {
        sum += value;
        squares += static_cast<double>(value) * value;
    }
    const double n = static_cast<double>(picture.size());
    return squares / n - (sum / n) * (sum / n);
}
} // namespace

TEST_F(PondSceneTest, EveryPackLoadsWithoutAnErrorLine)
{
    const std::vector<std::string> packs = PackNames();
    ASSERT_FALSE(packs.empty());
    for (const std::string& pack : packs) {
        SCOPED_TRACE(pack);
        Ogre::SceneManager* pScene = s_pEngine->GetRoot().createSceneManager();
        m_Scenes.push_back(pScene);
        s_pEngine->ClearLog();
        {
            CSceneLoader loader;
            ASSERT_NO_THROW(loader.Load(pack.c_str(), pScene));
        }
        for (const std::string& line : s_pEngine->GetLog())
            EXPECT_FALSE(IsProblem(line)) << line;
        // Every sub-entity got the material its mesh names, and it draws.
        for (const auto& [name, pObject] : pScene->getMovableObjects("Entity")) {
            auto* pEntity = static_cast<Ogre::Entity*>(pObject);
            for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i) {
                const Ogre::MaterialPtr& material = pEntity->getSubEntity(i)->getMaterial();
                EXPECT_NE(material->getName(), "BaseWhite") << name;
                material->load();
                EXPECT_FALSE(material->getSupportedTechniques().empty()) << name;
            }
        }
    }
}

TEST_F(PondSceneTest, StillPondFromEveryCameraShowsTheBedUnlikeTheBanks)
{
    const std::string folder = OutputFolder();
    const std::vector<std::string> row = SceneRowOfTheList();
    ASSERT_GE(row.size(), 2u);
    Ogre::SceneManager* pScene = LoadPond(row[0]);
    // The scene's own values file parses too.
    EXPECT_TRUE(TuningControl().LoadFromFile(row[1], 2));
    for (const std::string& line : s_pEngine->GetLog())
        EXPECT_FALSE(IsProblem(line)) << line;

    const std::vector<Ogre::Camera*> cameras = PondCameras(pScene);
    ASSERT_GE(cameras.size(), 2u);

    // The pond shows the bed only through its water. The viewpoints look
    // closely at the water, most of them with no bank in the picture; a view
    // from high above takes in the banks all round.
    Ogre::Entity* pBed = pScene->getEntity("Underwater01_PondBed");
    Ogre::Entity* pBank = pScene->getEntity("PondBank");
    Ogre::Camera* pHigh = pScene->createCamera("HighAbove");
    pScene->getRootSceneNode()->createChildSceneNode()->attachObject(pHigh);
    pHigh->getParentSceneNode()->setPosition(0.0f, -40.0f, 1100.0f);
    pHigh->getParentSceneNode()->lookAt(Ogre::Vector3(0.0f, 0.0f, -200.0f), Ogre::Node::TS_WORLD, Ogre::Vector3::NEGATIVE_UNIT_Z);
    pHigh->setFOVy(Ogre::Degree(50.0f));
    pHigh->setNearClipDistance(10.0f);
    pHigh->setFarClipDistance(3000.0f);
    pHigh->setAspectRatio(static_cast<float>(kWidth) / static_cast<float>(kHeight));
    std::vector<Ogre::Camera*> views = cameras;
    views.push_back(pHigh);
    for (Ogre::Camera* pCamera : views) {
        SCOPED_TRACE(pCamera->getName());
        const std::vector<unsigned char> picture = s_pEngine->Render(pCamera, kWidth, kHeight);
        CContentEngine::SavePng(folder + "/" + pCamera->getName() + ".png", picture, kWidth, kHeight);
        EXPECT_GT(Variance(picture), 150.0);

        pBed->setVisible(false);
        const CStats bed = Where(picture, s_pEngine->Render(pCamera, kWidth, kHeight));
        pBed->setVisible(true);
        pBank->setVisible(false);
        const CStats bank = Where(picture, s_pEngine->Render(pCamera, kWidth, kHeight));
        pBank->setVisible(true);

        // The bed is in every view; from high above the banks too, and the two
        // do not look alike.
        EXPECT_GT(bed.m_Count, kWidth * kHeight / 10);
        if (pCamera != pHigh)
            continue;
        EXPECT_GT(bank.m_Count, kWidth * kHeight / 50);
        double difference = 0;
        for (int c = 0; c < 3; ++c)
            difference += std::fabs(bed.m_Mean[c] - bank.m_Mean[c]);
        EXPECT_GT(difference, 30.0) << "bed " << bed.m_Mean[0] << "," << bed.m_Mean[1] << "," << bed.m_Mean[2]
                                    << " bank " << bank.m_Mean[0] << "," << bank.m_Mean[1] << "," << bank.m_Mean[2];
    }
    pScene->destroyCamera(pHigh);
}

// What a user sees: the pond drawn into a window and read back from the screen
// is as bright as the same view rendered into a texture (the engine flips the
// winding for textures only, so a shader that lights by winding tells them apart).
TEST_F(PondSceneTest, StillPondOnScreenIsAsBrightAsOffScreen)
{
    const std::vector<std::string> row = SceneRowOfTheList();
    ASSERT_GE(row.size(), 1u);
    const std::vector<Ogre::Camera*> cameras = PondCameras(LoadPond(row[0]));
    ASSERT_GE(cameras.size(), 2u);
    for (Ogre::Camera* pCamera : cameras) {
        SCOPED_TRACE(pCamera->getName());
        const std::vector<unsigned char> screen = s_pEngine->RenderOnScreen(pCamera, kWidth, kHeight);
        ASSERT_EQ(screen.size(), kWidth * kHeight * 3);
        CContentEngine::SavePng(OutputFolder() + "/" + pCamera->getName() + "-window.png", screen, kWidth, kHeight);
        const double onScreen = MeanBrightness(screen);
        EXPECT_GT(onScreen, 0.05);
        EXPECT_NEAR(onScreen, MeanBrightness(s_pEngine->Render(pCamera, kWidth, kHeight)), 0.01);
    }
}
