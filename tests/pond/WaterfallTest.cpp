// The waterfall on the built content: its particle systems and their keys, the
// falling sheet's material, the particle renderer's mesh, scenes without the
// waterfall or its emitter node, and what the scene's end leaves bound.
#include "pond/MirelPond.h"
#include "pond/MultiCameraClockWater.h"

#include "Engine/Scene/SceneBuilder.h"
#include "FileBytes.h"
#include "PondOnContentTest.h"
#include "ZipArchive.h"

#include <OgreSubMesh.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
class CTestPond : public CMirelPond
{
public:
    void DestroySceneAgain() { DestroyScene(); }
};

class WaterfallTest : public CPondOnContentTest<CTestPond>
{
protected:
    Ogre::Vector3 Direction(const std::string& name) const
    {
        const std::string prefix = "Waterfall." + name + ".Direction.";
        return Ogre::Vector3(Value(prefix + "x"), Value(prefix + "y"), Value(prefix + "z"));
    }
    // Sets a key and tells what is bound to it.
    void Change(const std::string& key, float value)
    {
        m_pPond->GetTuningControl().GetParameter(key).Set(value);
        m_pPond->GetTuningControl().NotifyChanged(key);
    }
};

// The shipped pond's still pack without the named objects.
std::string StillPondWithout(const std::vector<std::string>& names)
{
    ScenePack::Scene pack;
    EXPECT_TRUE(pack.ParseFromString(
        Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat")).at("Mirelfish.SSS")));
    auto& objects = *pack.mutable_geom_objects();
    const auto before = objects.size();
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                      [&](const ScenePack::GeomObject& object) {
                          return std::find(names.begin(), names.end(), object.properties().name()) != names.end();
                      }),
        objects.end());
    EXPECT_EQ(before - objects.size(), names.size());
    return pack.SerializeAsString();
}

// The shipped archive's text of an entry, with every "from" replaced by "to".
std::string ShippedEntryWith(const std::string& entry, const std::string& from, const std::string& to)
{
    std::string text =
        Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat")).at(entry);
    for (size_t found = text.find(from); found != std::string::npos; found = text.find(from, found + to.size()))
        text.replace(found, from.size(), to);
    return text;
}

Ogre::GpuProgramParametersSharedPtr VertexParameters(const std::string& material)
{
    return Ogre::MaterialManager::getSingleton().getByName(material)->getTechnique(0)->getPass(0)->getVertexProgramParameters();
}
} // namespace

// The shipped sprites make four systems, "Foam" first, each bound to its own
// keys and already in full flow after the first frame; the sheet has its own
// material with the tuned bump constants.
TEST_F(WaterfallTest, TheShippedWaterfallFlowsFromTheFirstFrame)
{
    StartPond();
    EXPECT_TRUE(m_pPond->GetParticleSystems().empty());
    Update(20);
    const auto& systems = m_pPond->GetParticleSystems();
    const struct
    {
        const char* m_pName;
        const char* m_pTexture;
    } expected[] = {{"Foam", "Drops.tga"}, {"Bubbles", "DropsBubble.tga"}, {"Bubbles02", "Drops.tga"}, {"Bubbles02", "DropsBubble.tga"}};
    ASSERT_EQ(systems.size(), std::size(expected));
    for (size_t i = 0; i < systems.size(); ++i) {
        const CSmokeParticleSystem& system = *systems[i];
        SCOPED_TRACE(expected[i].m_pName);
        EXPECT_EQ(system.m_Renderer.m_TextureName, expected[i].m_pTexture);
        EXPECT_EQ(system.m_Emitter.m_Direction, Direction(expected[i].m_pName));
        EXPECT_FLOAT_EQ(system.m_Settings.m_ParticlesPerSecondTo,
            Value(std::string("Waterfall.") + expected[i].m_pName + ".ParticlesPerSecondTo"));
        EXPECT_EQ(system.m_Emitter.m_pNode, Scene()->getSceneNode("Waterfall_Dummy01"));
        // The pre-warm's last seconds are there and drawn.
        ASSERT_GT(system.m_Particles.size(), 10u);
        ASSERT_NE(system.m_Renderer.m_pEntity, nullptr);
        Ogre::SubMesh* pSub = system.m_Renderer.m_Mesh->getSubMesh(0);
        EXPECT_EQ(pSub->vertexData->vertexCount, system.m_Renderer.m_DrawList.size() * 4);
        EXPECT_EQ(pSub->indexData->indexCount, system.m_Renderer.m_DrawList.size() * 6);
        EXPECT_EQ(system.m_Renderer.m_pEntity->getSubEntity(0)->getMaterial()->getTechnique(0)->getPass(0)->getTextureUnitState(0)->getTextureName(),
            expected[i].m_pTexture);
    }
    EXPECT_EQ(ParticleGravity(), Ogre::Vector3(0.0f, 0.0f, Value("Waterfall.Foam.Gravity.z")));

    EXPECT_TRUE(Scene()->getEntity("GroupedStones01")->getVisibilityFlags() & 0x100);
    // The bump map tiles from near to far: all its mip levels are there.
    const Ogre::TexturePtr pBump = Ogre::TextureManager::getSingleton().getByName("bump.dds", Ogre::RGN_AUTODETECT);
    ASSERT_TRUE(pBump);
    EXPECT_EQ(pBump->getWidth(), 256u);
    EXPECT_EQ(pBump->getNumMipmaps(), 8u);
    const std::string material = m_pPond->GetWaterfallMaterialName();
    ASSERT_FALSE(material.empty());
    EXPECT_EQ(Scene()->getEntity("FlowingWater01")->getSubEntity(0)->getMaterialName(), material);
    const Ogre::GpuProgramParametersSharedPtr pVertex = VertexParameters(material);
    EXPECT_FLOAT_EQ(*pVertex->getFloatPointer(pVertex->getConstantDefinition("bumpTile").physicalIndex), Value("Waterfall.Bump.Tile"));
    const float* pSpeed = pVertex->getFloatPointer(pVertex->getConstantDefinition("bump3_speed").physicalIndex);
    EXPECT_FLOAT_EQ(pSpeed[0], Value("Waterfall.Bump.Bump3_MoveSpeed.x"));
    EXPECT_FLOAT_EQ(pSpeed[1], Value("Waterfall.Bump.Bump3_MoveSpeed.y"));
    Change("Waterfall.Bump.Tile", 2.5f);
    EXPECT_FLOAT_EQ(*pVertex->getFloatPointer(pVertex->getConstantDefinition("bumpTile").physicalIndex), 2.5f);
    const Ogre::GpuProgramParametersSharedPtr pFragment =
        Ogre::MaterialManager::getSingleton().getByName(material)->getTechnique(0)->getPass(0)->getFragmentProgramParameters();
    EXPECT_FLOAT_EQ(*pFragment->getFloatPointer(pFragment->getConstantDefinition("bumpLevel").physicalIndex), Value("Waterfall.Bump.Level"));
    EXPECT_TRUE(m_pPond->RenderFrame(true));
}

// One quad per live particle up to 5000; the renderer's entity and material
// clone go with it.
TEST_F(WaterfallTest, TheRendererDrawsOneQuadPerLiveParticleUpTo5000)
{
    StartPond();
    SmokeParticleSettings settings;
    std::vector<CSmokeParticle> particles(6000);
    for (CSmokeParticle& particle : particles)
        particle.m_pSettings = &settings;
    std::string entityName, materialName;
    {
        CSmokeParticleSystem system;
        system.m_Renderer.m_pSceneManager = Scene();
        system.m_Renderer.m_TextureName = "DropsBubble.tga";
        // Nothing to draw: no mesh.
        system.m_Renderer.Draw();
        EXPECT_EQ(system.m_Renderer.m_pEntity, nullptr);
        for (size_t i = 0; i < 3; ++i)
            system.m_Renderer.AddParticle(&particles[i]);
        system.m_Renderer.Draw();
        ASSERT_NE(system.m_Renderer.m_pEntity, nullptr);
        Ogre::SubMesh* pSub = system.m_Renderer.m_Mesh->getSubMesh(0);
        EXPECT_EQ(pSub->vertexData->vertexCount, 12u);
        EXPECT_EQ(pSub->indexData->indexCount, 18u);
        for (size_t i = 3; i < particles.size(); ++i)
            system.m_Renderer.AddParticle(&particles[i]);
        system.m_Renderer.Draw();
        EXPECT_EQ(pSub->vertexData->vertexCount, 20000u);
        EXPECT_EQ(pSub->indexData->indexCount, 30000u);
        EXPECT_EQ(system.m_Renderer.m_DrawList.size(), 6000u);
        entityName = system.m_Renderer.m_pEntity->getName();
        materialName = system.m_Renderer.m_MaterialName;
        EXPECT_TRUE(m_pPond->RenderFrame(true));
    }
    EXPECT_FALSE(Scene()->hasEntity(entityName));
    EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists(materialName));
}

// Without the sheet nothing of the waterfall is made, without a word; without
// the emitter node the sheet flows but no particle system is made, and the
// log says why.
TEST_F(WaterfallTest, ASceneWithoutTheSheetAndTheHeapLoadsSilently)
{
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond({}, {{"Mirelfish.SSS", StillPondWithout({"FlowingWater01", "GroupedStones01"})}});
    for (int i = 0; i < 5; ++i)
        Update(20);
    EXPECT_TRUE(m_pPond->GetParticleSystems().empty());
    EXPECT_TRUE(m_pPond->GetWaterfallMaterialName().empty());
    EXPECT_FALSE(m_pLog->Contains("Waterfall:"));
    EXPECT_TRUE(m_pPond->RenderFrame(true));
}

TEST_F(WaterfallTest, WithoutItsEmitterNodeTheWaterfallHasNoParticles)
{
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond({}, {{"Mirelfish.SSS", StillPondWithout({"Waterfall_Dummy01"})}});
    for (int i = 0; i < 5; ++i)
        Update(20);
    EXPECT_TRUE(m_pPond->GetParticleSystems().empty());
    EXPECT_FALSE(m_pPond->GetWaterfallMaterialName().empty());
    EXPECT_TRUE(m_pLog->Contains("Waterfall: no node Waterfall_Dummy01, so no spray, foam or bubbles"));
    EXPECT_TRUE(m_pPond->RenderFrame(true));
}

// A sheet material without the bump unit, or whose vertex program lacks a bump
// constant, is logged and left as it is; the pond draws on.
struct TBrokenSheet
{
    const char* m_pCase;
    const char* m_pFrom;
    const char* m_pTo;
    const char* m_pLogLine;
};

void PrintTo(const TBrokenSheet& sheet, std::ostream* pStream)
{
    *pStream << sheet.m_pCase;
}

class WaterfallSheetTest : public WaterfallTest, public ::testing::WithParamInterface<TBrokenSheet>
{
};

TEST_P(WaterfallSheetTest, ABrokenSheetMaterialIsLoggedAndTheFallFlowsOn)
{
    m_pLog = std::make_unique<CFishLogLines>();
    const std::string material = ShippedEntryWith("FlowingWater.material", GetParam().m_pFrom, GetParam().m_pTo);
    ASSERT_EQ(material.find(GetParam().m_pFrom), std::string::npos);
    StartPond({}, {{"FlowingWater.material", material},
                      {"FlowingWater.vert", ShippedEntryWith("FlowingWater.vert", GetParam().m_pFrom, GetParam().m_pTo)}});
    for (int i = 0; i < 3; ++i)
        Update(20);
    EXPECT_TRUE(m_pLog->Contains(GetParam().m_pLogLine));
    EXPECT_FALSE(m_pPond->GetParticleSystems().empty());
    EXPECT_TRUE(m_pPond->RenderFrame(true));
}

INSTANTIATE_TEST_SUITE_P(Cases, WaterfallSheetTest,
    ::testing::Values(TBrokenSheet{"NoBumpUnit", "texture_unit Bump", "texture_unit Ripples", "has no texture unit Bump"},
        TBrokenSheet{"NoBumpTile", "bumpTile", "bumpScale", "has no constant bumpTile"}),
    [](const ::testing::TestParamInfo<TBrokenSheet>& info) { return std::string(info.param.m_pCase); });

// The water's emitters under the fall drop on every step, as many as the key
// asks for; a number past the bound (the key declared again without its
// range) is held there with a log line, not built for ever.
struct TWaterfallWaves
{
    const char* m_pCase;
    const char* m_pValue;
    int m_Number;
    const char* m_pLog; // nullptr: none
};

void PrintTo(const TWaterfallWaves& waves, std::ostream* pStream)
{
    *pStream << waves.m_pCase;
}

class WaterfallWavesTest : public WaterfallTest, public ::testing::WithParamInterface<TWaterfallWaves>
{
};

TEST_P(WaterfallWavesTest, TheNumberOfWaterfallWavesIsTheKeys)
{
    const TWaterfallWaves& c = GetParam();
    const int number = c.m_Number;
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond({{"values.txt", std::string("Waterfall.Waves.Number ") + c.m_pValue + "\n"}});
    Update(20);
    if (c.m_pLog) {
        EXPECT_TRUE(m_pLog->Contains(c.m_pLog));
    }
    ASSERT_EQ(m_pPond->GetWaterfallWaves().size(), static_cast<size_t>(number));
    const std::vector<TWaveEmitter>& emitters = m_pPond->GetWater()->GetEmitters();
    // Each drops a bump of the strength on every step, before and after a change.
    for (const float strength : {Value("Waterfall.Waves.Strength"), 0.35f}) {
        SCOPED_TRACE(testing::Message() << "strength " << strength);
        Change("Waterfall.Waves.Strength", strength);
        int areas = 0;
        for (const TWaveEmitter& emitter : emitters) {
            if (emitter.m_XMin == -1)
                continue;
            ++areas;
            EXPECT_FLOAT_EQ(emitter.m_fMinStrength, strength);
            EXPECT_FLOAT_EQ(emitter.m_fMaxStrength, strength);
            EXPECT_EQ(emitter.m_fMinPeriod, 0.0f);
            EXPECT_EQ(emitter.m_fMaxPeriod, 0.0f);
        }
        EXPECT_EQ(areas, number);
    }
}

INSTANTIATE_TEST_SUITE_P(Numbers, WaterfallWavesTest,
    ::testing::Values(TWaterfallWaves{"Five", "5", 5, nullptr}, TWaterfallWaves{"None", "0", 0, nullptr},
        // Read at a million in size first, then held to the count.
        TWaterfallWaves{"Huge", "1e9", 100, "Waterfall.Waves.Number 1e+06 is outside 0 to 100: 100 taken"},
        TWaterfallWaves{"Negative", "-4", 0, "Waterfall.Waves.Number -4 is outside 0 to 100: 0 taken"}),
    [](const ::testing::TestParamInfo<TWaterfallWaves>& info) { return std::string(info.param.m_pCase); });

// A strength past the float's range (the key declared again with a range that
// holds it), at the start and as a change, reaches every emitter under the
// fall held at what values.txt allows, with one log line each time; the water
// keeps numbers for heights.
TEST_F(WaterfallTest, AWaveStrengthPastTheWatersReachIsHeldForEveryEmitter)
{
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond({{"values.txt", "Waterfall.Waves.Number 3\nWaterfall.Waves.Strength 1e39 0.01 <-1e39, 1e39>\n"}});
    Update(20);
    const std::vector<TWaveEmitter>& emitters = m_pPond->GetWater()->GetEmitters();
    const auto held = [&](float strength, const char* pLine) {
        SCOPED_TRACE(pLine);
        for (const int index : m_pPond->GetWaterfallWaves()) {
            EXPECT_EQ(emitters.at(static_cast<size_t>(index)).m_fMinStrength, strength);
            EXPECT_EQ(emitters.at(static_cast<size_t>(index)).m_fMaxStrength, strength);
        }
        const std::vector<std::string> lines = m_pLog->GetLines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.find(pLine) != std::string::npos; }),
            1);
    };
    ASSERT_EQ(m_pPond->GetWaterfallWaves().size(), 3u);
    // Read at a million in size, then held to the key's own range.
    EXPECT_TRUE(m_pLog->Contains("Waterfall.Waves.Strength 3.40282e+38 is outside -1e+06 to 1e+06: 1e+06 taken"));
    held(10.0f, "Waterfall.Waves.Strength 1e+06 is outside -10 to 10: 10 taken");
    Change("Waterfall.Waves.Strength", -1e30f);
    held(-10.0f, "Waterfall.Waves.Strength -1e+30 is outside -10 to 10: -10 taken");
    for (int frame = 0; frame < 30; ++frame)
        Update(33);
    const TCameraGrid& grid = *m_pPond->GetWater()->GetCurrentGrid();
    EXPECT_TRUE(std::all_of(grid.m_SecondHeights.begin(), grid.m_SecondHeights.end(), [](float h) { return std::isfinite(h); }));
}

// Every drop of the fall pushes the water up, so the shipped strength and
// number must stay small: twenty seconds of the fall's drops alone (on the
// first camera's grid, which holds the foot) may raise the water's level by
// no more than the pond's own waves do in that time (about 290), where the
// drops of 0.2 from three emitters raised it by some 1,700 into a mound round
// the foot. Their rings must fade into the pond's own ripples within 24 cells
// (about 130 units) of the foot, not spread over the pond.
TEST_F(WaterfallTest, TheFallsRingsStayNearItsFootAndBarelyRaiseTheWater)
{
    StartPond({{"values.txt", "CameraAutoChange 0\nCameraNo 1 1 <1, 99> (int)\n"}});
    Update(20);
    // Past the first drop's time: from then on every step drops.
    Update(1000);
    CMultiCameraClockWater& water = *m_pPond->GetWater();
    ASSERT_FALSE(m_pPond->GetWaterfallWaves().empty());
    const TWaveEmitter& fall = water.GetEmitters().at(static_cast<size_t>(m_pPond->GetWaterfallWaves().front()));
    TCameraGrid& grid = *water.GetCurrentGrid();
    const int columns = water.GetColumns(), rows = water.GetRows();
    const auto stillWater = [&grid] {
        std::fill(grid.m_FirstHeights.begin(), grid.m_FirstHeights.end(), 0.0f);
        std::fill(grid.m_SecondHeights.begin(), grid.m_SecondHeights.end(), 0.0f);
    };
    // The slope's root mean square in the cells 24 to 48 cells from the foot.
    const auto farSlope = [&] {
        const double footColumn = (fall.m_XMin + fall.m_XMax) / 2.0 + 1.0, footRow = (fall.m_YMin + fall.m_YMax) / 2.0 + 1.0;
        const std::vector<float>& h = grid.m_SecondHeights;
        double sum = 0.0;
        int cells = 0;
        for (int r = 1; r < rows - 1; ++r)
            for (int c = 1; c < columns - 1; ++c) {
                const double distance = std::hypot(c - footColumn, r - footRow);
                if (distance < 24.0 || distance >= 48.0)
                    continue;
                const double across = h[static_cast<size_t>(r * columns + c + 1)] - h[static_cast<size_t>(r * columns + c - 1)];
                const double along = h[static_cast<size_t>((r + 1) * columns + c)] - h[static_cast<size_t>((r - 1) * columns + c)];
                sum += across * across + along * along;
                ++cells;
            }
        return std::sqrt(sum / std::max(cells, 1));
    };

    // Only the fall's emitters drop; each drops once a step. The pond's own
    // are held silent meanwhile.
    const std::vector<TWaveEmitter> emitters = water.GetEmitters();
    const std::vector<int>& fallIndices = m_pPond->GetWaterfallWaves();
    const auto own = [&](int index) { return std::find(fallIndices.begin(), fallIndices.end(), index) == fallIndices.end(); };
    for (int i = 0; i < static_cast<int>(emitters.size()); ++i)
        if (own(i))
            water.SetWaterfallWaveStrength(i, 0.0f, 0.0f, emitters[static_cast<size_t>(i)].m_fMinPeriod, emitters[static_cast<size_t>(i)].m_fMaxPeriod);
    stillWater();
    for (int step = 0; step < 20 * 30; ++step)
        water.Step();
    double level = 0.0;
    for (const float height : grid.m_SecondHeights)
        level += height;
    EXPECT_LT(std::fabs(level), 300.0) << "Strength " << Value("Waterfall.Waves.Strength");
    const double fallSlope = farSlope();

    // The pond's own waves and fish alone, over the same time.
    Change("Waterfall.Waves.Strength", 0.0f);
    for (int i = 0; i < static_cast<int>(emitters.size()); ++i)
        if (own(i)) {
            const TWaveEmitter& emitter = emitters[static_cast<size_t>(i)];
            water.SetWaterfallWaveStrength(i, emitter.m_fMinStrength, emitter.m_fMaxStrength, emitter.m_fMinPeriod, emitter.m_fMaxPeriod);
        }
    stillWater();
    for (int frame = 0; frame < 20 * 30; ++frame)
        Update(33);
    EXPECT_LT(fallSlope, farSlope() / 2.0);
}

// The waves' cells are the first camera's; after every cut the rings still
// drop at the foot of the fall, and a grid that does not reach the foot (a
// view that does not show it) gets none of them inside it.
TEST_F(WaterfallTest, AfterACutTheRingsStillFallAtTheFootOfTheFall)
{
    StartPond({{"values.txt", "CameraPeriod 5 1 <1, 600>\nCameraAutoChange 1 (bool)\n"}});
    const Ogre::Vector3 foot = Scene()->getSceneNode("Waterfall_Dummy01")->getPosition();
    std::set<int> cameras;
    int footSeen = 0;
    for (int frame = 0; frame < 60 * 60 && cameras.size() < m_pPond->GetSceneCameras().size(); ++frame) {
        Update(50);
        if (!cameras.insert(m_pPond->GetCurrentCameraIndex()).second)
            continue;
        // The middle of the emitters' cells in this grid, in the world.
        const CMultiCameraClockWater& water = *m_pPond->GetWater();
        const TWaveEmitter& emitter = water.GetEmitters().at(static_cast<size_t>(m_pPond->GetWaterfallWaves().front()));
        const TCameraGrid* pGrid = water.GetCurrentGrid();
        int column = 0, row = 0;
        if (!water.GetCell(Ogre::Vector3(foot.x, foot.y, 0.0f), column, row)) {
            const bool bInside = emitter.m_XMin >= 0 && emitter.m_YMin >= 0 && emitter.m_XMax < water.GetColumns() &&
                emitter.m_YMax < water.GetRows();
            EXPECT_FALSE(bInside) << m_pPond->GetSceneCameras()[static_cast<size_t>(m_pPond->GetCurrentCameraIndex())]->getName();
            continue;
        }
        ++footSeen;
        const auto at = [&](int column, int row) {
            return pGrid->m_Positions.at(static_cast<size_t>(row * water.GetColumns() + column));
        };
        const Ogre::Vector3 middle = (at(emitter.m_XMin, emitter.m_YMin) + at(emitter.m_XMax, emitter.m_YMax)) * 0.5f;
        EXPECT_LT(Ogre::Vector2(middle.x - foot.x, middle.y - foot.y).length(), 40.0f)
            << m_pPond->GetSceneCameras()[static_cast<size_t>(m_pPond->GetCurrentCameraIndex())]->getName();
    }
    EXPECT_EQ(cameras.size(), m_pPond->GetSceneCameras().size());
    // The first camera's among them, whose cells the values name.
    EXPECT_GE(footSeen, 1);
}

// Once the scene is destroyed no key reaches its particle systems.
TEST_F(WaterfallTest, TheScenesEndUnbindsTheParticleKeys)
{
    StartPond();
    Update(20);
    ASSERT_FALSE(m_pPond->GetParticleSystems().empty());
    // Held here past the scene's end, so that a key still bound would show.
    const std::shared_ptr<CSmokeParticleSystem> pFoam = m_pPond->GetParticleSystems().front();
    const Ogre::Vector3 direction = pFoam->m_Emitter.m_Direction;
    const float rate = pFoam->m_Settings.m_ParticlesPerSecondFrom;
    const float radius = pFoam->m_Emitter.m_AreaRadius;
    m_pPond->DestroySceneAgain();
    EXPECT_TRUE(m_pPond->GetParticleSystems().empty());
    Change("Waterfall.Foam.Direction.x", 7.0f);
    Change("Waterfall.Foam.ParticlesPerSecondFrom", 7.0f);
    Change("Waterfall.Foam.EmitterAreaRadius", 7.0f);
    EXPECT_EQ(pFoam->m_Emitter.m_Direction, direction);
    EXPECT_EQ(pFoam->m_Settings.m_ParticlesPerSecondFrom, rate);
    EXPECT_EQ(pFoam->m_Emitter.m_AreaRadius, radius);
}
