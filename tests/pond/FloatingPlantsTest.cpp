// The floating plants on a fake water height and on a real water grid: which
// nodes float, and the pose the water gives them.
#include "pond/FloatingPlants.h"

#include "pond/WaterSurfaceCore.h"

#include "HeadlessEngine.h"

#include <gtest/gtest.h>

#include <OgreEntity.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreSubMesh.h>

#include <cmath>
#include <limits>

namespace
{
class FloatingPlantsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Engine.StandInForRenderSystem();
        m_pScene = m_Engine.GetRoot().createSceneManager();
    }

    Ogre::SceneNode* Node(const std::string& name, const Ogre::Vector3& position,
        const Ogre::Quaternion& rest = Ogre::Quaternion::IDENTITY, Ogre::SceneNode* pParent = nullptr)
    {
        Ogre::SceneNode* pNode = (pParent ? pParent : m_pScene->getRootSceneNode())->createChildSceneNode(name, position, rest);
        pNode->setInitialState();
        return pNode;
    }
    // The plants among the root's children, as the pond finds them.
    std::vector<TFloatingPlant> RootPlants()
    {
        std::vector<TFloatingPlant> plants;
        for (Ogre::Node* pChild : m_pScene->getRootSceneNode()->getChildren()) {
            if (FloatingPlantKind(pChild->getName()) != EFloatingPlant::None)
                plants.push_back(MakeFloatingPlant(static_cast<Ogre::SceneNode*>(pChild)));
        }
        return plants;
    }
    static bool AtRest(const Ogre::SceneNode* pNode)
    {
        return pNode->getPosition() == pNode->getInitialPosition() && pNode->getOrientation() == pNode->getInitialOrientation();
    }

    CHeadlessEngine m_Engine{"FloatingPlantsTest.log"};
    Ogre::SceneManager* m_pScene = nullptr;
};
} // namespace

TEST_F(FloatingPlantsTest, KindFollowsTheWholeNodeName)
{
    const struct
    {
        const char* m_pName;
        EFloatingPlant m_Kind;
    } cases[] = {
        {"Waterlily01", EFloatingPlant::Waterlily},
        {"Waterlily", EFloatingPlant::None},
        {"waterlily01", EFloatingPlant::None},
        {"BigWaterlily01", EFloatingPlant::None},
        {"Duckweed7", EFloatingPlant::Duckweed},
        {"Nymphaea01", EFloatingPlant::Nymphaea},
        {"Nymphaea", EFloatingPlant::None},
        {"Nymph01", EFloatingPlant::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatingPlantKind(c.m_pName), c.m_Kind) << c.m_pName;
}

TEST_F(FloatingPlantsTest, SamplePointsRingTheNodeAt45)
{
    const TFloatingPlant plant = MakeFloatingPlant(Node("Waterlily01", {100, -50, 0.5f}));
    EXPECT_TRUE(plant.m_Points[0].positionEquals({100, -95, 0.5f}, 1e-4f));
    EXPECT_TRUE(plant.m_Points[1].positionEquals({138.971f, -27.5f, 0.5f}, 1e-3f));
    EXPECT_TRUE(plant.m_Points[2].positionEquals({61.029f, -27.5f, 0.5f}, 1e-3f));
}

// Water rising along x, h = a·x: the plant tilts about y by atan(a × rock),
// towards the slope, and moves downhill by the normal's x times move.
TEST_F(FloatingPlantsTest, SlopeTiltsAboutYAndShiftsDownhill)
{
    const Ogre::Quaternion turned(Ogre::Degree(70), Ogre::Vector3::UNIT_Z);
    Ogre::SceneNode* pLily = Node("Waterlily01", {100, 40, 0.5f});
    Ogre::SceneNode* pTurned = Node("Duckweed01", {-300, 0, 0.3f}, turned);
    const std::vector<TFloatingPlant> plants = RootPlants();
    const struct
    {
        float m_Slope, m_Rock, m_Move;
    } cases[] = {{0.0f, 300.0f, 80.0f}, {0.001f, 300.0f, 80.0f}, {-0.002f, 300.0f, 80.0f}, {0.001f, 0.0f, 80.0f},
        {0.001f, 300.0f, 0.0f}};
    for (const auto& c : cases) {
        UpdateFloatingPlants(plants, [&](const Ogre::Vector3& p) { return c.m_Slope * p.x; }, c.m_Rock, c.m_Move);
        const float k = c.m_Slope * c.m_Rock;
        // The plane z = k·x has the normal (-k, 0, 1): a turn about -y for k > 0.
        const Ogre::Quaternion tilt(Ogre::Radian(-std::atan(k)), Ogre::Vector3::UNIT_Y);
        const float shift = -k / std::sqrt(1.0f + k * k) * c.m_Move;
        EXPECT_TRUE(pLily->getOrientation().equals(tilt, Ogre::Degree(0.01f))) << c.m_Slope << " " << c.m_Rock;
        EXPECT_TRUE(pLily->getPosition().positionEquals(Ogre::Vector3(100 + shift, 40, 0.5f), 1e-3f))
            << c.m_Slope << " " << c.m_Rock << " " << c.m_Move << ": " << pLily->getPosition();
        // A turned plant tilts about its own axes, after its rest orientation.
        EXPECT_TRUE(pTurned->getOrientation().equals(turned * tilt, Ogre::Degree(0.01f))) << c.m_Slope;
        EXPECT_TRUE(pTurned->getPosition().positionEquals(Ogre::Vector3(-300 + shift, 0, 0.3f), 1e-3f)) << c.m_Slope;
        // The world transform is current at once.
        EXPECT_TRUE(pLily->_getDerivedPosition().positionEquals(pLily->getPosition(), 1e-4f));
        if (c.m_Slope == 0.0f || c.m_Rock == 0.0f) {
            EXPECT_TRUE(AtRest(pLily)) << c.m_Slope << " " << c.m_Rock;
        }
    }
}

// Only the root's children with a name of the three kinds float.
TEST_F(FloatingPlantsTest, OnlyNamedRootChildrenFloat)
{
    Ogre::SceneNode* pLily = Node("Waterlily01", {0, 0, 0.5f});
    Ogre::SceneNode* pBare = Node("Waterlily", {100, 0, 0.5f});
    Ogre::SceneNode* pGroup = Node("Pads", {0, 200, 0});
    Ogre::SceneNode* pDeep = Node("Waterlily02", {0, 0, 0.5f}, Ogre::Quaternion::IDENTITY, pGroup);
    Ogre::SceneNode* pFlower = Node("Nymphaea01", {-100, 0, 1});
    const std::vector<TFloatingPlant> plants = RootPlants();
    ASSERT_EQ(plants.size(), 2u);
    UpdateFloatingPlants(plants, [](const Ogre::Vector3& p) { return 0.002f * p.y; }, 300.0f, 80.0f);
    EXPECT_FALSE(AtRest(pLily));
    EXPECT_FALSE(AtRest(pFlower));
    EXPECT_TRUE(AtRest(pBare));
    EXPECT_TRUE(AtRest(pDeep));
    EXPECT_TRUE(AtRest(pGroup));
}

// On a real grid with one bump: a pad over the bump tilts away from it, one
// beyond the grid's edge reads no water and rests.
TEST_F(FloatingPlantsTest, PlantOutsideTheWaterGridRests)
{
    CWaterSurfaceCore water;
    water.SetResolution(20, 1.0f);
    water.SetPlane(Ogre::Plane(Ogre::Vector3::UNIT_Z, 0.0f));
    const auto planes = WaterViewPlanes({0, 0, 300}, {0, 0, -1}, {0, 1, 0}, 50.0f * 3.14159265f / 180.0f, 1.0f);
    ASSERT_TRUE(water.AddGrid(&water, planes.data()) && water.SelectGrid(&water));
    const auto [first, last] = water.GetExtents(true);
    Ogre::SceneNode* pInside = Node("Waterlily01", {0, 45, 0.5f});
    Ogre::SceneNode* pOutside = Node("Waterlily02", {last.x + 200, 0, 0.5f});
    water.AddDisturbance({0, 0, 0}, 10.0f);
    ASSERT_GT(water.GetHeightAt({0, 0, 0}), 0.0f);
    UpdateFloatingPlants(RootPlants(), [&](const Ogre::Vector3& p) { return water.GetHeightAt(p); }, 300.0f, 80.0f);
    EXPECT_TRUE(AtRest(pOutside));
    EXPECT_FALSE(AtRest(pInside));
    // The bump lifts the pad's near side: it drifts away, to +y.
    EXPECT_GT(pInside->getPosition().y, 45.0f);
}

// Heights beyond the float range leave the plant at rest instead of a pose of NaNs.
TEST_F(FloatingPlantsTest, EndlessHeightsLeaveThePlantAtRest)
{
    Ogre::SceneNode* pLily = Node("Waterlily01", {10, 20, 0.5f});
    const float huge = std::numeric_limits<float>::max();
    UpdateFloatingPlants(RootPlants(), [&](const Ogre::Vector3& p) { return p.x > 10 ? huge : 0.0f; }, 300.0f, 80.0f);
    EXPECT_FALSE(pLily->getOrientation().isNaN());
    EXPECT_FALSE(pLily->getPosition().isNaN());
    EXPECT_TRUE(AtRest(pLily));
}

// A flower whose petals have no technique, or whose mesh has no sub-mesh, is
// set up as far as it goes. (Without a render system no technique is
// supported: the passes themselves are checked on the real engine.)
TEST_F(FloatingPlantsTest, FlowerWithoutPetalTechniqueOrSubMeshIsSetUpAsFarAsItGoes)
{
    const auto mesh = [](const char* pName, int subMeshes) {
        Ogre::MeshPtr pMesh = Ogre::MeshManager::getSingleton().createManual(pName, "General");
        for (int i = 0; i < subMeshes; ++i)
            pMesh->createSubMesh();
        pMesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -1, 1, 1, 1));
        return pMesh;
    };
    Ogre::MaterialPtr pBare = Ogre::MaterialManager::getSingleton().create("Bare", "General");
    pBare->removeAllTechniques();
    Ogre::Entity* pBroken = m_pScene->createEntity("Nymphaea01", mesh("Flower", 2));
    pBroken->setMaterial(pBare);
    Ogre::Entity* pEmpty = m_pScene->createEntity("Nymphaea02", mesh("Empty", 0));
    SetupFloatingPlantEntity(pBroken, EFloatingPlant::Nymphaea);
    SetupFloatingPlantEntity(pEmpty, EFloatingPlant::Nymphaea);
    EXPECT_EQ(pBroken->getRenderQueueGroup(), 61);
    EXPECT_EQ(pEmpty->getRenderQueueGroup(), 61);
}
