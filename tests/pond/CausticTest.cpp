// The caustic in a real engine on the test display, on 128 x 128 targets: the
// caustic texture drawn from the water, where it lands on a receiver at the
// bottom, what registering does to each kind of material, and the scene's
// receiver materials. Pictures are kept in <build>/tests/pond-output/.
#include "AllocationCounter.h"
#include "ContentEngine.h"
#include "ScriptedFrameClock.h"

#include "Engine/MaterialHelpers.h"
#include "Engine/TuningControl/TuningControl.h"
#include "Engine/util/StringUtils.h"
#include "platform/crand.h"
#include "pond/Caustic.h"
#include "pond/MirelPond.h"
#include "pond/MultiCameraClockWater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace
{

constexpr unsigned kSize = 128;
constexpr float kBottom = -400.0f;
constexpr float kTargetZ = -300.0f;
constexpr float kBrightStart = 0.0f;
constexpr float kBrightStep = 0.125f;
const Ogre::Vector3 kSun = Ogre::Vector3(0.25f, -0.25f, -1.0f).normalisedCopy();

size_t Count(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

class CausticTest : public CContentEngineTest
{
protected:
    void SetUp() override
    {
        CSRand(5);
        m_pScene = s_pEngine->GetRoot().createSceneManager();
        m_pScene->setAmbientLight(Ogre::ColourValue(0.4f, 0.4f, 0.4f));
        // The pond's water under a camera looking straight down at the origin.
        m_pWaterCamera = m_pScene->createCamera("WaterCamera");
        m_pWaterCamera->setFOVy(Ogre::Degree(60));
        m_pWaterCamera->setAspectRatio(16.0f / 9.0f);
        m_pWaterCamera->setNearClipDistance(10);
        m_pWaterCamera->setFarClipDistance(3000);
        Ogre::SceneNode* pNode = m_pScene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, 1000));
        pNode->attachObject(m_pWaterCamera);
        m_pWater = std::make_unique<CMultiCameraClockWater>();
        m_pWater->SetResolution(96, 4.0f / 3.0f);
        m_pWater->SetExtents(28, 8, 28, 2);
        m_pWater->SetPlane(Ogre::Plane(Ogre::Vector3::UNIT_Z, 0.0f));
        m_pWater->SetNormalScale(Ogre::Vector3(30, 30, 1));
        m_pWater->SetViscosity(0.02f);
        m_pWater->SetUpdatesPerSecond(30);
        m_pWater->AddCamera(m_pWaterCamera);
        m_pWater->SetCamera(m_pWaterCamera);
        // Only the caustic draws it.
        m_pWater->GetEntity()->setVisible(false);
        m_pWater->Update();
        s_pEngine->ClearLog();
    }

    void TearDown() override
    {
        m_pCaustic.reset();
        m_pWater.reset();
        s_pEngine->GetRoot().destroySceneManager(m_pScene);
        Ogre::MeshManager::getSingleton().removeAll();
    }

    // The caustic with the shipped values, its window small enough for the
    // water under the test camera to fill it.
    CCaustic& MakeCaustic(float projection = 600.0f)
    {
        m_pCaustic = std::make_unique<CCaustic>();
        EXPECT_TRUE(m_pCaustic->Create(kSize, kSize, kBrightStart, kBrightStep, m_pScene));
        m_pCaustic->SetProjectionSize(projection, projection);
        m_pCaustic->SetRefraction(0.75f);
        m_pCaustic->SetBottomHeight(kBottom);
        m_pCaustic->SetNormalScale(1.0f);
        m_pCaustic->SetFogRange(300, 1500);
        return *m_pCaustic;
    }

    Ogre::Vector3 Target() const
    {
        const Ogre::Vector3& centre = m_pWater->GetCenter();
        return {centre.x, centre.y, kTargetZ};
    }

    void DrawCaustic()
    {
        m_pCaustic->UpdateRefraction(Target(), kSun, m_pWater->GetEntity(), m_pWater->GetUploadedVersion());
    }

    // The caustic texture, row by row, four bytes a texel (alpha opaque).
    std::vector<unsigned char> ReadCaustic() const
    {
        std::vector<unsigned char> rgba(kSize * kSize * 4);
        Ogre::PixelBox box(kSize, kSize, 1, Ogre::PF_BYTE_RGBA, rgba.data());
        m_pCaustic->GetCausticTexture()->getBuffer()->getRenderTarget()->copyContentsToMemory(box, box);
        return rgba;
    }

    // The light each texel gives a receiver with the base colour mid grey
    // (1: as without caustics): the square of red over the base colour.
    std::vector<double> ReadLight() const
    {
        const std::vector<unsigned char> rgba = ReadCaustic();
        std::vector<double> light;
        for (size_t i = 0; i < rgba.size(); i += 4)
            light.push_back(std::pow(rgba[i] / (0.5 * 255.0), 2.0));
        return light;
    }

    // Water steps on the frame clock, then the upload.
    void RunWater(int milliseconds)
    {
        m_Clock.Advance(static_cast<std::uint64_t>(milliseconds));
        m_pWater->Update();
    }

    // A square plane at the given height, two texture-coordinate sets.
    Ogre::Entity* MakePlane(const std::string& name, float z, float size, const std::string& material)
    {
        Ogre::MeshManager::getSingleton().createPlane(name, Ogre::RGN_DEFAULT, Ogre::Plane(Ogre::Vector3::UNIT_Z, z), size,
            size, 8, 8, true, 2, 1, 1, Ogre::Vector3::UNIT_Y);
        Ogre::Entity* pEntity = m_pScene->createEntity(name, name);
        pEntity->setMaterialName(material);
        m_pScene->getRootSceneNode()->attachObject(pEntity);
        return pEntity;
    }

    // Straight down on (x, y) from 1000 above, half the window each way.
    Ogre::Camera* TopCamera(float x, float y, float half)
    {
        Ogre::Camera* pCamera = m_pScene->createCamera(MakeUniqueName("TopCamera"));
        pCamera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
        pCamera->setNearClipDistance(10);
        pCamera->setFarClipDistance(3000);
        pCamera->setOrthoWindow(2 * half, 2 * half);
        m_pScene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(x, y, 1000))->attachObject(pCamera);
        return pCamera;
    }

    static void Save(const std::string& name, const std::vector<unsigned char>& rgb)
    {
        std::filesystem::create_directories(MIREL_TEST_OUTPUT_DIR);
        CContentEngine::SavePng(std::string(MIREL_TEST_OUTPUT_DIR) + "/" + name, rgb, kSize, kSize);
    }

    CScriptedFrameClock m_Clock{1000};
    Ogre::SceneManager* m_pScene = nullptr;
    Ogre::Camera* m_pWaterCamera = nullptr;
    std::unique_ptr<CMultiCameraClockWater> m_pWater;
    std::unique_ptr<CCaustic> m_pCaustic;
};

Ogre::MaterialPtr Material(const std::string& name)
{
    return Ogre::MaterialManager::getSingleton().getByName(name);
}

// Flat water lights the bed evenly at the brightness of the bright texture's
// level that leaves it as it is. Ripples gather the light into lines brighter
// than it and leave darker bed between them, but only move it about: the bed's
// mean light holds from step to step. A texel keeps one layer of light where
// folds of the water overlap, the brighter one in the main, so the mean strays
// from flat water's by a few hundredths with the pond's ripples.
TEST_F(CausticTest, RipplesGatherTheLightIntoLinesAndKeepItsMean)
{
    MakeCaustic();
    DrawCaustic();
    const std::vector<double> flat = ReadLight();
    const auto [low, high] = std::minmax_element(flat.begin(), flat.end());
    EXPECT_EQ(*low, *high) << "flat water is one brightness";
    EXPECT_NEAR(*low, 1.0, 0.02) << "the water covers the window, its level is no change";
    // Every level of the bright texture is written, the 1 x 1 one too.
    const Ogre::TexturePtr& pBright = m_pCaustic->GetBrightTexture();
    ASSERT_EQ(pBright->getNumMipmaps(), 8u);
    for (const size_t level : {0u, 3u, 8u}) {
        const Ogre::HardwarePixelBufferSharedPtr pLevel = pBright->getBuffer(0, level);
        std::vector<unsigned char> texels(pLevel->getWidth() * pLevel->getHeight() * 4);
        pLevel->blitToMemory(Ogre::PixelBox(pLevel->getWidth(), pLevel->getHeight(), 1, Ogre::PF_BYTE_RGBA, texels.data()));
        EXPECT_EQ(texels.front(), BrightLevelByte(kBrightStart, kBrightStep, static_cast<int>(level))) << "level " << level;
        EXPECT_EQ(texels.back(), texels.front()) << "level " << level;
    }

    // The normals bent as the shipped values do.
    m_pCaustic->SetNormalScale(2.0f);
    ASSERT_TRUE(m_pWater->LoadFromFile("Water1.dat"));
    std::vector<unsigned char> rgb;
    std::vector<double> means;
    for (const int step : {100, 300, 700}) {
        SCOPED_TRACE(testing::Message() << "after " << step << " ms");
        RunWater(step);
        DrawCaustic();
        const std::vector<double> light = ReadLight();
        // The middle of the window: light also leaves the water's edges,
        // and none comes in from beyond them.
        double sum = 0.0;
        size_t looked = 0;
        size_t lines = 0;
        size_t dark = 0;
        for (unsigned row = kSize / 4; row < kSize * 3 / 4; ++row)
            for (unsigned column = kSize / 4; column < kSize * 3 / 4; ++column) {
                const double v = light[row * kSize + column];
                sum += v;
                ++looked;
                lines += v > 1.5;
                dark += v < 0.9;
            }
        const double mean = sum / static_cast<double>(looked);
        means.push_back(mean);
        EXPECT_NEAR(mean, *low, 0.05 * *low);
        EXPECT_GT(lines, looked / 50) << "mean " << mean;
        EXPECT_GT(dark, looked / 10) << "mean " << mean;
        rgb.clear();
        for (const double v : light) {
            const auto grey = static_cast<unsigned char>(std::clamp(v * 100.0, 0.0, 255.0));
            rgb.insert(rgb.end(), {grey, grey, grey});
        }
    }
    Save("caustic-texture.png", rgb);
    const auto [darkest, brightest] = std::minmax_element(means.begin(), means.end());
    EXPECT_LT(*brightest - *darkest, 0.03 * *low);
    EXPECT_TRUE(s_pEngine->GetWarnings().empty()) << s_pEngine->GetWarnings().front();
}

// Flat water reads the bright texture's level that the material names, moved
// by the mip-map bias: the bias and the levels' step both change the light,
// and each new bias is logged as it reaches the programs.
TEST_F(CausticTest, TheMipMapBiasAndTheBrightStepChangeTheLight)
{
    CCaustic& caustic = MakeCaustic();
    const struct
    {
        float m_Step;
        float m_Bias;
        // Flat water's texel: the brightness of level 4 + bias.
        double m_Texel;
    } cases[] = {
        {kBrightStep, 0.0f, 0.5},
        {kBrightStep, -2.0f, 0.25},
        // Between two levels: both blend.
        {kBrightStep, 1.5f, 0.6875},
        {kBrightStep / 2, 0.0f, 0.25},
        {kBrightStep / 2, 4.0f, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.m_Step << ", bias " << c.m_Bias);
        caustic.CreateBrightTexture(kBrightStart, c.m_Step);
        caustic.SetMipMapLodBias(c.m_Bias);
        s_pEngine->ClearLog();
        DrawCaustic();
        const std::vector<unsigned char> rgba = ReadCaustic();
        EXPECT_NEAR(rgba[0] / 255.0, c.m_Texel, 0.01);
        size_t others = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            others += rgba[i] != rgba[0];
        EXPECT_EQ(others, 0u) << "flat water is one brightness";
        EXPECT_EQ(Count(s_pEngine->GetLog(), FormatString("MipMapLodBis: %f", c.m_Bias)), 1u);
    }
}

// The caustic texture holds three colours and is cleared to the base colour,
// which receivers read as no caustic, wherever no water's light lands; a new
// base colour reaches it with the next picture.
TEST_F(CausticTest, WhereNoWaterLightLandsTheTextureHoldsTheBaseColour)
{
    CCaustic& caustic = MakeCaustic(6000.0f);
    EXPECT_EQ(caustic.GetCausticTexture()->getFormat(), Ogre::PF_R8G8B8);
    for (const bool bBright : {false, true}) {
        caustic.SetBright(bBright);
        DrawCaustic();
        const std::vector<unsigned char> rgba = ReadCaustic();
        const int expected = bBright ? 64 : 128;
        // A corner, far from the water, and the middle, under it.
        EXPECT_NEAR(rgba[0], expected, 1) << bBright;
        EXPECT_NEAR(rgba[2], expected, 1) << bBright;
        const size_t middle = (kSize / 2 * kSize + kSize / 2) * 4;
        EXPECT_NEAR(rgba[middle], 127, 1) << "flat water's light, whatever the base colour";
    }
}

// The caustic's constants reach its programs after each change, and only
// then: a value put there by hand stays until the next change.
TEST_F(CausticTest, ConstantsArePushedOnceAfterEachChange)
{
    CCaustic& caustic = MakeCaustic();
    const Ogre::GpuProgramParametersSharedPtr pVertex =
        Material("Caustic")->getTechnique(0)->getPass(0)->getVertexProgramParameters();
    const float* pScale = pVertex->getFloatPointer(pVertex->getConstantDefinition("vNormalScale").physicalIndex);
    DrawCaustic();
    EXPECT_EQ(pScale[0], 1.0f);
    pVertex->setNamedConstant("vNormalScale", Ogre::Vector4(9.0f, 9.0f, 1.0f, 1.0f));
    for (int frame = 0; frame < 3; ++frame)
        DrawCaustic();
    EXPECT_EQ(pScale[0], 9.0f) << "pushed again without a change";
    caustic.SetNormalScale(2.5f);
    for (int frame = 0; frame < 3; ++frame)
        DrawCaustic();
    EXPECT_EQ(std::vector<float>(pScale, pScale + 4), (std::vector<float>{2.5f, 2.5f, 1.0f, 1.0f}));
    const float* pRefract = pVertex->getFloatPointer(pVertex->getConstantDefinition("RefractPerVertexParams").physicalIndex);
    EXPECT_EQ(std::vector<float>(pRefract, pRefract + 4), (std::vector<float>{1.0f, kBottom, 0.75f, 1.0f}));
}

// The water's many small triangles are drawn again only when the picture would
// change; in between the texture keeps the last one.
TEST_F(CausticTest, TheWaterIsDrawnAgainOnlyWhenWhatTheCausticShowsChanged)
{
    CCaustic& caustic = MakeCaustic();
    ASSERT_TRUE(m_pWater->LoadFromFile("Water1.dat"));
    RunWater(100);
    DrawCaustic();
    ASSERT_EQ(caustic.GetDrawCount(), 1u);
    const std::vector<unsigned char> drawn = ReadCaustic();
    DrawCaustic();
    // An upload without a step brings the same vertices.
    m_pWater->Update();
    DrawCaustic();
    EXPECT_EQ(caustic.GetDrawCount(), 1u);
    EXPECT_EQ(ReadCaustic(), drawn) << "kept, not cleared";

    // Draws of the water the change brings about, with the next frame's.
    const struct
    {
        const char* pWhat;
        std::function<void()> change;
        unsigned draws;
    } changes[] = {
        {"a water step", [&] { RunWater(40); }, 1},
        {"a state read", [&] { ASSERT_TRUE(m_pWater->LoadFromFile("Water1.dat")); m_pWater->Update(); }, 1},
        {"the normal scale", [&] { caustic.SetNormalScale(2.0f); }, 1},
        {"the window", [&] { caustic.SetProjectionSize(500.0f, 500.0f); }, 1},
        {"the bright levels", [&] { caustic.CreateBrightTexture(0.1f, 0.1f); }, 1},
        {"the base colour, which the texture is cleared to", [&] { caustic.SetBright(true); }, 1},
        {"the mip-map bias", [&] { caustic.SetMipMapLodBias(1.0f); }, 1},
        {"the target, there and back",
            [&] {
                caustic.UpdateRefraction(Target() + Ogre::Vector3(50, 0, 0), kSun, m_pWater->GetEntity(),
                    m_pWater->GetUploadedVersion());
            },
            2},
        {"the fade, which only the receivers use", [&] { caustic.SetFogRange(100.0f, 900.0f); }, 0},
    };
    for (const auto& change : changes) {
        DrawCaustic();
        const unsigned before = caustic.GetDrawCount();
        change.change();
        DrawCaustic();
        EXPECT_EQ(caustic.GetDrawCount(), before + change.draws) << change.pWhat;
    }
}

// A ripple's light lands on the bottom where the sun ray, refracted by the
// flat water round it, meets the bottom, and a receiver there shows it where
// the texture's projection maps that point.
TEST_F(CausticTest, ARipplesLightLandsOnTheBottomWhereTheProjectionPutsIt)
{
    MakeCaustic(1200.0f);
    CloneMaterial("DiffuseCaustic", "TestReceiver");
    MakePlane("Receiver", kBottom, 6000, "TestReceiver");
    m_pCaustic->AddCausticPass("TestReceiver");

    const Ogre::Vector3 drop(160, 90, 0);
    // Where the projection maps the refracted drop: the receivers see the
    // texture's window at twice its size round the sun's axis.
    const float eta = 0.75f;
    const float cosine = -kSun.z;
    const Ogre::Vector3 up = Ogre::Vector3::UNIT_Z;
    const Ogre::Vector3 ray = eta * kSun + (eta * cosine - std::sqrt(1 - eta * eta * (1 - cosine * cosine))) * up;
    const Ogre::Vector3 landing = drop + ray * ((kBottom - drop.z) / ray.z);
    const Ogre::Vector3 axis = Target() + kSun * ((kBottom - kTargetZ) / kSun.z);
    const Ogre::Vector3 expected = axis + 2.0f * (landing - axis);
    constexpr float kHalf = 300.0f;
    Ogre::Camera* pCamera = TopCamera(expected.x, expected.y, kHalf);

    DrawCaustic();
    const std::vector<unsigned char> still = s_pEngine->Render(pCamera, kSize, kSize);
    m_pWater->AddDisturbance(drop, 0.3f);
    RunWater(70);
    DrawCaustic();
    const std::vector<unsigned char> rippled = s_pEngine->Render(pCamera, kSize, kSize);
    Save("caustic-ripple.png", rippled);

    double weight = 0.0, x = 0.0, y = 0.0;
    for (unsigned row = 0; row < kSize; ++row)
        for (unsigned column = 0; column < kSize; ++column) {
            const size_t i = (row * kSize + column) * 3;
            const double change = std::abs(static_cast<int>(rippled[i + 1]) - static_cast<int>(still[i + 1]));
            weight += change;
            x += change * (column + 0.5);
            y += change * (row + 0.5);
        }
    ASSERT_GT(weight, 0.0) << "the ripple shows";
    const float unitsPerPixel = 2 * kHalf / kSize;
    const Ogre::Vector3 seen(expected.x - kHalf + static_cast<float>(x / weight) * unitsPerPixel,
        expected.y + kHalf - static_cast<float>(y / weight) * unitsPerPixel, kBottom);
    // The receiver shows the water's cells at twice their size.
    const auto extents = m_pWater->GetExtents(true);
    const float cell = std::fabs(extents.second.x - extents.first.x) / static_cast<float>(m_pWater->GetColumns() - 1);
    EXPECT_LT(seen.distance(expected), 2 * 2 * cell) << "seen " << seen << " expected " << expected;
}

// What registering does to each kind of material: shader materials change
// only in their caustic unit and base colour; those without shaders get our
// programs, so they draw on a render system without fixed function.
TEST_F(CausticTest, RegisteringGivesEachKindOfMaterialTheCaustic)
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    // Nothing to hand out before the caustic exists.
    CCaustic unmade;
    CloneMaterial("Diffuse", "TestBefore");
    unmade.AddCausticPass("TestBefore");
    EXPECT_EQ(Material("TestBefore")->getTechnique(0)->getPass(0)->getNumTextureUnitStates(), 1u);
    EXPECT_EQ(Count(s_pEngine->GetLog(), "TestBefore gets no caustic"), 1u);
    EXPECT_TRUE(unmade.GetMaterials().empty());

    CCaustic& caustic = MakeCaustic();
    const std::string texture = caustic.GetCausticTexture()->getName();
    const auto unit = [](const std::string& material, const char* pName) {
        return Material(material)->getTechnique(0)->getPass(0)->getTextureUnitState(pName);
    };

    // A receiver template: only its unit "Caustic" and base colour change.
    CloneMaterial("DiffuseCaustic", "TestReceiver");
    caustic.SetBright(true);
    caustic.AddCausticPass("TestReceiver");
    Ogre::Pass* pReceiver = Material("TestReceiver")->getTechnique(0)->getPass(0);
    EXPECT_EQ(pReceiver->getNumTextureUnitStates(), 3u);
    EXPECT_EQ(unit("TestReceiver", "Caustic")->_getTexturePtr()->getName(), texture);
    EXPECT_EQ(unit("TestReceiver", "Caustic")->getTextureAddressingMode().u, Ogre::TAM_BORDER);
    EXPECT_EQ(unit("TestReceiver", "Caustic")->getTextureBorderColour(), Ogre::ColourValue(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(unit("TestReceiver", "Diffuse")->getTextureName(), "TemplateWhite.png");
    const Ogre::GpuProgramParametersSharedPtr pReceiverFragment = pReceiver->getFragmentProgramParameters();
    const float* pBase = pReceiverFragment->getFloatPointer(pReceiverFragment->getConstantDefinition("causticBaseColor").physicalIndex);
    EXPECT_EQ(pBase[0], 0.25f);
    // No attenuation yet: the template's own range stays until the next update.
    const Ogre::GpuProgramParametersSharedPtr pReceiverVertex = pReceiver->getVertexProgramParameters();
    const float* pAtten = pReceiverVertex->getFloatPointer(pReceiverVertex->getConstantDefinition("causticAttenParameters").physicalIndex);
    EXPECT_EQ(pAtten[1], 1000000.0f);
    caustic.SetFogRange(200, 900);
    EXPECT_EQ(pAtten[0], 200.0f);
    EXPECT_EQ(pAtten[1], 900.0f);
    caustic.SetBright(false);

    // A shader material without the unit: one more unit, black outside.
    CloneMaterial("Diffuse", "TestShader");
    caustic.AddCausticPass("TestShader");
    ASSERT_EQ(Material("TestShader")->getTechnique(0)->getPass(0)->getNumTextureUnitStates(), 2u);
    EXPECT_EQ(unit("TestShader", "Caustic")->_getTexturePtr()->getName(), texture);
    EXPECT_EQ(unit("TestShader", "Caustic")->getTextureBorderColour(), Ogre::ColourValue::Black);

    // Without shaders, one texture: the caustic under it in one pass.
    Ogre::MaterialPtr pOne = materials.create("TestFixedOne", Ogre::RGN_DEFAULT);
    pOne->getTechnique(0)->getPass(0)->createTextureUnitState("TemplateWhite.png")->setName("Diffuse");
    caustic.AddCausticPass("TestFixedOne");
    Ogre::Pass* pOnePass = pOne->getTechnique(0)->getPass(0);
    ASSERT_EQ(pOnePass->getNumTextureUnitStates(), 2u);
    EXPECT_EQ(pOnePass->getTextureUnitState(0)->getName(), "Caustic");
    EXPECT_EQ(pOnePass->getTextureUnitState(1)->getTextureName(), "TemplateWhite.png");
    EXPECT_EQ(pOnePass->getVertexProgramName(), "bottom_caustic_vs");
    EXPECT_EQ(pOnePass->getFragmentProgramName(), "bottom_caustic_fs");
    // Now a shader material: a second registration only sets the unit again.
    caustic.AddCausticPass("TestFixedOne");
    EXPECT_EQ(pOnePass->getNumTextureUnitStates(), 2u);
    EXPECT_EQ(pOne->getTechnique(0)->getNumPasses(), 1u);

    // Without shaders, several textures: a pass of its own, by base colour.
    struct Case
    {
        const char* m_pName;
        std::vector<const char*> m_Units;
        float m_Base;
        bool m_bPass;
        Ogre::LayerBlendOperationEx m_DiffuseOperation;
    } const cases[] = {
        {"TestFixedThree", {"Diffuse", "Alpha", "Detail"}, 0.5f, true, Ogre::LBX_MODULATE},
        {"TestFixedBright", {"Diffuse", "Detail"}, 0.25f, true, Ogre::LBX_MODULATE_X2},
        {"TestFixedAlpha", {"Alpha", "Detail"}, 0.5f, true, Ogre::LBX_MODULATE},
        {"TestFixedNeither", {"Detail", "Other"}, 0.5f, false, Ogre::LBX_MODULATE},
    };
    for (const Case& c : cases) {
        Ogre::MaterialPtr pMaterial = materials.create(c.m_pName, Ogre::RGN_DEFAULT);
        for (const char* pUnit : c.m_Units)
            pMaterial->getTechnique(0)->getPass(0)->createTextureUnitState("TemplateWhite.png")->setName(pUnit);
        caustic.SetBaseColour(Ogre::ColourValue(c.m_Base, c.m_Base, c.m_Base, 1));
        s_pEngine->ClearLog();
        caustic.AddCausticPass(c.m_pName);
        Ogre::Technique* pTechnique = pMaterial->getTechnique(0);
        ASSERT_EQ(pTechnique->getNumPasses(), c.m_bPass ? 2u : 1u) << c.m_pName;
        if (!c.m_bPass) {
            EXPECT_EQ(Count(s_pEngine->GetLog(), "neither an Alpha nor a Diffuse unit"), 1u) << c.m_pName;
            continue;
        }
        Ogre::Pass* pPass = pTechnique->getPass(1);
        EXPECT_EQ(pPass->getName(), "Caustic");
        EXPECT_EQ(pPass->getVertexProgramName(), "bottom_caustic_vs");
        EXPECT_EQ(pPass->getFragmentProgramName(), "bottom_caustic_pass_fs");
        ASSERT_EQ(pPass->getNumTextureUnitStates(), 2u);
        EXPECT_EQ(pPass->getTextureUnitState(1)->getName(), "Caustic");
        EXPECT_EQ(pPass->getTextureUnitState(1)->getTextureBorderColour(), Ogre::ColourValue::Black);
        if (Ogre::TextureUnitState* pDiffuse = pTechnique->getPass(0)->getTextureUnitState("Diffuse")) {
            EXPECT_EQ(pDiffuse->getColourBlendMode().operation, c.m_DiffuseOperation) << c.m_pName;
        }
        EXPECT_EQ(pPass->getFogEnd(), 900.0f);
    }
    caustic.SetBaseColour(Ogre::ColourValue(0.5f, 0.5f, 0.5f, 1));

    // Our programs draw: the first pass of the one-texture material, and the
    // added pass (the fixture's own first pass has no shaders to draw with).
    Ogre::Technique* pThree = Material("TestFixedThree")->getTechnique(0);
    pThree->removePass(0);
    MakePlane("One", kBottom, 2000, "TestFixedOne");
    MakePlane("Three", kBottom + 1, 2000, "TestFixedThree")->setVisible(true);
    caustic.UpdateProjection();
    DrawCaustic();
    s_pEngine->ClearLog();
    EXPECT_NO_THROW(s_pEngine->Render(TopCamera(0, 0, 1000), kSize, kSize));
    for (const std::string& line : s_pEngine->GetWarnings())
        ADD_FAILURE() << line;
}

// Every frame's projection reaches each receiver's "matCausticProjection",
// transposed, without a look-up by name (which allocates); a receiver whose
// program was set again gets it in its new parameters.
TEST_F(CausticTest, TheProjectionReachesEveryReceiverWithoutAllocating)
{
    CCaustic& caustic = MakeCaustic();
    CloneMaterial("DiffuseCaustic", "TestProjected");
    caustic.AddCausticPass("TestProjected");
    Ogre::MaterialPtr pFixed = Ogre::MaterialManager::getSingleton().create("TestProjectedFixed", Ogre::RGN_DEFAULT);
    pFixed->getTechnique(0)->getPass(0)->createTextureUnitState("TemplateWhite.png")->setName("Diffuse");
    caustic.AddCausticPass("TestProjectedFixed");
    const auto projection = [](const char* pMaterial) {
        const Ogre::GpuProgramParametersSharedPtr pVertex =
            Material(pMaterial)->getTechnique(0)->getPass(0)->getVertexProgramParameters();
        const float* p = pVertex->getFloatPointer(pVertex->getConstantDefinition("matCausticProjection").physicalIndex);
        return Ogre::Matrix4(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13],
            p[14], p[15]);
    };
    DrawCaustic();
    for (int frame = 0; frame < 3; ++frame) {
        caustic.SetProjectionSize(600.0f + 100.0f * static_cast<float>(frame), 600.0f);
        const std::size_t before = AllocationsOnThisThread();
        caustic.UpdateProjection();
        EXPECT_EQ(AllocationsOnThisThread() - before, 0u) << frame;
        for (const char* pMaterial : {"TestProjected", "TestProjectedFixed"})
            EXPECT_EQ(projection(pMaterial), caustic.GetProjection().transpose()) << pMaterial << " " << frame;
    }
    Material("TestProjectedFixed")->getTechnique(0)->getPass(0)->setVertexProgram("bottom_caustic_vs");
    caustic.SetProjectionSize(500.0f, 500.0f);
    caustic.UpdateProjection();
    EXPECT_EQ(projection("TestProjectedFixed"), caustic.GetProjection().transpose());
}

// The scene's receivers: a clone of "DiffuseCaustic" with the material's own
// textures, the bed's light map among them, unless the material already has
// a unit "Caustic".
TEST_F(CausticTest, SceneReceiversKeepTheirTexturesAndTheirLightMap)
{
    Ogre::MaterialPtr pBed = CloneMaterial("Diffuse-Lightmap", "TestBed") ? Material("TestBed") : nullptr;
    ASSERT_TRUE(pBed);
    Ogre::Pass* pBedPass = pBed->getTechnique(0)->getPass(0);
    pBedPass->getTextureUnitState("Diffuse")->setTextureName("TemplateWhite.png");
    pBedPass->getTextureUnitState("Lightmap")->setTextureName("TemplateGrey.png");
    CloneMaterial("DiffuseCaustic", "TestHasCaustic");
    Ogre::Entity* pBedEntity = MakePlane("Bed", kBottom, 3000, "TestBed");
    Ogre::Entity* pKept = MakePlane("Kept", kBottom, 10, "TestHasCaustic");

    SetupCausticMaterial(pBedEntity);
    SetupCausticMaterial(pKept);
    EXPECT_EQ(pKept->getSubEntity(0)->getMaterialName(), "TestHasCaustic");
    ASSERT_EQ(pBedEntity->getSubEntity(0)->getMaterialName(), "TestBed_caustic");
    Ogre::Pass* pPass = Material("TestBed_caustic")->getTechnique(0)->getPass(0);
    EXPECT_EQ(pPass->getTextureUnitState("Lightmap")->getTextureName(), "TemplateGrey.png");
    EXPECT_EQ(pPass->getTextureUnitState("Diffuse")->getTextureName(), "TemplateWhite.png");

    // Drawn under a caustic, the light map still halves the picture.
    MakeCaustic();
    m_pCaustic->AddEntity(pBedEntity);
    DrawCaustic();
    Ogre::Camera* pCamera = TopCamera(0, 0, 300);
    const auto mean = [](const std::vector<unsigned char>& rgb) {
        double sum = 0.0;
        for (const unsigned char v : rgb)
            sum += v;
        return sum / static_cast<double>(rgb.size());
    };
    const double grey = mean(s_pEngine->Render(pCamera, kSize, kSize));
    pPass->getTextureUnitState("Lightmap")->setTextureName("TemplateWhite.png");
    const double white = mean(s_pEngine->Render(pCamera, kSize, kSize));
    EXPECT_NEAR(grey / white, 0.5, 0.05) << grey << " " << white;
}
} // namespace
