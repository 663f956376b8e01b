// The water surface in a real engine on the test display: its mesh and entity,
// grids kept across camera switches, and the shipped state files loading
// through the resource groups.
#include "ContentEngine.h"
#include "ScriptedFrameClock.h"

#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/TuningControl/TuningControl.h"
#include "platform/crand.h"
#include "pond/MultiCameraClockWater.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{

class MultiCameraClockWaterTest : public CContentEngineTest
{
protected:
    void SetUp() override
    {
        // A fixed seed keeps every random value the water uses the same from run to run.
        CSRand(11);
        m_pScene = s_pEngine->GetRoot().createSceneManager();
        CSceneLoader loader;
        loader.Load("Mirelfish.SSS", m_pScene);
        // Keeps only the cameras whose names are "Camera" followed by exactly two characters.
        for (const auto& [name, pCamera] : m_pScene->getCameras())
            if (std::regex_match(name, std::regex("Camera..")))
                m_Cameras.push_back(pCamera);
        // The camera-switching tests need at least two grids; a failed ASSERT in SetUp skips the
        // test body.
        ASSERT_GE(m_Cameras.size(), 2u);
    }

    void TearDown() override
    {
        // The water is released before its scene manager is destroyed, and its mesh and entity
        // live in that scene; the managers are then emptied so the next test loads everything
        // again.
        m_pWater.reset();
        s_pEngine->GetRoot().destroySceneManager(m_pScene);
        Ogre::MeshManager::getSingleton().removeAll();
        Ogre::SkeletonManager::getSingleton().removeAll();
    }

    // A surface on the water plane with every pond camera added.
    CMultiCameraClockWater& MakeWater(std::uint16_t rows, std::array<std::uint16_t, 4> extents)
    {
        m_pWater = std::make_unique<CMultiCameraClockWater>();
        // With rows = 30 and a 4/3 ratio the surface gets 40 columns before the extents are added.
        m_pWater->SetResolution(rows, 4.0f / 3.0f);
        m_pWater->SetExtents(extents[0], extents[1], extents[2], extents[3]);
        // A horizontal plane through z = 0 with its normal along +Z.
        m_pWater->SetPlane(Ogre::Plane(Ogre::Vector3::UNIT_Z, 0.0f));
        for (Ogre::Camera* pCamera : m_Cameras)
            m_pWater->AddCamera(pCamera);
        return *m_pWater;
    }

    CScriptedFrameClock m_Clock{1000};
    Ogre::SceneManager* m_pScene = nullptr;
    std::vector<Ogre::Camera*> m_Cameras;
    std::unique_ptr<CMultiCameraClockWater> m_pWater;
};

TEST_F(MultiCameraClockWaterTest, TheFirstCameraMakesOneStripMeshDrawnBeforeTheMainQueue)
{
    CMultiCameraClockWater& water = MakeWater(30, {2, 3, 2, 3});
    EXPECT_EQ(water.GetEntity(), nullptr);
    water.SetCamera(m_Cameras[0]);
    // 40 + 2 + 2 = 44 columns, 30 + 3 + 3 = 36 rows, giving 44 × 36 = 1584 vertices; 35 strips of
    // 88 indices plus 2 joining indices at each of the 34 row changes give 3148.
    EXPECT_EQ(water.GetColumns(), 44);
    EXPECT_EQ(water.GetRows(), 36);
    EXPECT_EQ(water.GetVertexCount(), 1584u);
    EXPECT_EQ(water.GetIndexCount(), 3148u);
    ASSERT_NE(water.GetEntity(), nullptr);
    EXPECT_EQ(water.GetEntity()->getRenderQueueGroup(), 40);
    EXPECT_NE(water.GetEntity()->getVisibilityFlags() & 0x1000u, 0u);
    EXPECT_TRUE(water.GetEntity()->isInScene());
    EXPECT_EQ(water.GetMesh()->getName().rfind("water_mesh", 0), 0u);
    const Ogre::SubMesh* pSubMesh = water.GetMesh()->getSubMesh(0);
    EXPECT_EQ(pSubMesh->operationType, Ogre::RenderOperation::OT_TRIANGLE_STRIP);
    EXPECT_EQ(pSubMesh->indexData->indexBuffer->getType(), Ogre::HardwareIndexBuffer::IT_16BIT);
    EXPECT_EQ(pSubMesh->vertexData->vertexDeclaration->getVertexSize(0), 32u);

    water.SetMaterialName("BaseWhite");
    ASSERT_TRUE(water.GetMaterial());
    EXPECT_EQ(water.GetMaterial()->getName(), "BaseWhite");

    // The vertex buffer holds this size now: it cannot change.
    EXPECT_FALSE(water.SetResolution(40, 1.0f));
    water.ClearCameras();
    EXPECT_FALSE(water.SetExtents(0, 0, 0, 0));
    // No grid until the next SetCamera: nothing runs, nothing fails.
    m_Clock.Advance(500);
    water.Update();
    water.AddDisturbance({0, 0, 0}, 1.0f);
    EXPECT_EQ(water.GetHeightAt({0, 0, 0}), 0.0f);
    EXPECT_FALSE(water.LoadFromFile("Water1.dat"));
    // The picture still renders.
    s_pEngine->Render(m_Cameras[0], 64, 36);
}

// The largest grid the values allow: past 65,536 vertices the strip takes
// 32-bit indices, where 16-bit ones would wrap onto the first rows.
TEST_F(MultiCameraClockWaterTest, AGridPastSixteenBitIndicesTakesThirtyTwoBitOnes)
{
    CMultiCameraClockWater& water = MakeWater(240, {100, 100, 100, 100});
    water.SetCamera(m_Cameras[0]);
    ASSERT_NE(water.GetEntity(), nullptr);
    // 240 × 4/3 + 200 = 520 columns and 240 + 200 = 440 rows give 228,800 vertices.
    EXPECT_EQ(water.GetVertexCount(), 520u * 440u);
    const Ogre::SubMesh* pSubMesh = water.GetMesh()->getSubMesh(0);
    EXPECT_EQ(pSubMesh->indexData->indexBuffer->getType(), Ogre::HardwareIndexBuffer::IT_32BIT);
    EXPECT_EQ(pSubMesh->indexData->indexCount, water.GetIndexCount());
    water.SetMaterialName("BaseWhite");
    m_Clock.Advance(500);
    water.Update();
    s_pEngine->Render(m_Cameras[0], 64, 36);
}

TEST_F(MultiCameraClockWaterTest, SwitchingCamerasKeepsEachGridsHeights)
{
    CMultiCameraClockWater& water = MakeWater(30, {2, 3, 2, 3});
    water.SetCamera(m_Cameras[0]);
    water.AddDisturbance(water.GetCenter(), 5.0f);
    for (int frame = 0; frame < 5; ++frame) {
        m_Clock.Advance(150);
        water.Update();
    }
    // Copies the grid by value, so later updates cannot change this snapshot.
    const TCameraGrid first = *water.GetCurrentGrid();
    water.SetCamera(m_Cameras[1]);
    for (const float h : water.GetCurrentGrid()->m_SecondHeights)
        ASSERT_EQ(h, 0.0f) << "a new camera starts flat";
    water.AddDisturbance(water.GetCenter(), -3.0f);
    for (int frame = 0; frame < 5; ++frame) {
        m_Clock.Advance(150);
        water.Update();
    }
    const TCameraGrid second = *water.GetCurrentGrid();
    water.SetCamera(m_Cameras[0]);
    EXPECT_EQ(water.GetCurrentGrid()->m_FirstHeights, first.m_FirstHeights);
    EXPECT_EQ(water.GetCurrentGrid()->m_SecondHeights, first.m_SecondHeights);
    // The drawn positions come back from the grid, the normals reset.
    for (size_t i = 0; i < first.m_Positions.size(); ++i) {
        ASSERT_EQ(water.GetVertices()[i].m_Position[0], first.m_Positions[i].x);
        ASSERT_EQ(water.GetVertices()[i].m_Normal[2], 1.0f);
    }
    water.SetCamera(m_Cameras[1]);
    EXPECT_EQ(water.GetCurrentGrid()->m_SecondHeights, second.m_SecondHeights);
    s_pEngine->Render(m_Cameras[1], 64, 36);
}

TEST_F(MultiCameraClockWaterTest, EveryShippedStateFileLoadsIntoTheGridOfEveryCamera)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromFile("values.txt", 2));
    // Reads a tuning value and truncates it to 16 bits, the type the resolution and extent setters
    // take.
    auto count = [&](const char* key) { return static_cast<std::uint16_t>(tuning.GetParameter(key).Get()); };
    CMultiCameraClockWater& water = MakeWater(count("Water.Height"),
        {count("Water.Extents.Left"), count("Water.Extents.Top"), count("Water.Extents.Right"), count("Water.Extents.Bottom")});
    ASSERT_EQ(water.GetColumns(), 184);
    ASSERT_EQ(water.GetRows(), 106);
    for (Ogre::Camera* pCamera : m_Cameras) {
        water.SetCamera(pCamera);
        for (int number = 0; number <= 2; ++number) {
            const std::string name = "Water" + std::to_string(number) + ".dat";
            // The log is cleared before each load, so the warnings checked afterwards come from
            // that single file.
            s_pEngine->ClearLog();
            EXPECT_TRUE(water.LoadFromFile(name)) << pCamera->getName() << " " << name;
            EXPECT_TRUE(s_pEngine->GetWarnings().empty()) << name;
            float largest = 0.0f;
            for (const float h : water.GetCurrentGrid()->m_SecondHeights)
                largest = std::max(largest, std::fabs(h));
            EXPECT_GT(largest, 0.0f) << name << " holds waves";
        }
    }
    // Names are found in the exact case only; a missing file logs nothing.
    s_pEngine->ClearLog();
    // Both calls fail: the first because the case differs from Water1.dat, the second because no
    // such file exists.
    EXPECT_FALSE(water.LoadFromFile("water1.dat"));
    EXPECT_FALSE(water.LoadFromFile("Water9.dat"));
    EXPECT_TRUE(s_pEngine->GetLog().empty());
}
} // namespace
