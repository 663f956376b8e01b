// The pond's water on the built content: the surface and its emitters from the
// keys, the view under the water and what it shows, the refraction constant,
// the start state, the warm-up's cap, the handlers' end with the scene, and
// pictures: a marker on the bed seen through flat water where it lies, and the
// fish seen through the water. One engine per test process.
#include "Engine/util/StringUtils.h"
#include "audio/BASSSoundManager.h"
#include "pond/MultiCameraClockWater.h"

#include "ContentEngine.h"
#include "TestPond.h"

#include <OgreHardwarePixelBuffer.h>
#include <OgreManualObject.h>
#include <OgreRenderTexture.h>

#include <algorithm>
#include <filesystem>

namespace
{
// One still camera, no sway.
const std::string kStillCamera = "CameraAutoChange 0\nCameraNo 1 1 <1, 99> (int)\n"
                                 "Camera.Noise.Strength.x 0 1 <0, 200>\nCamera.Noise.Strength.y 0 1 <0, 200>\n"
                                 "Camera.Noise.Strength.z 0 1 <0, 200>\n";
// Water without a ripple: no emitters, no start files, no warm-up (the scene
// load's own file is emptied), the view under it neither magnified nor pushed.
const std::string kFlatWater = "Water.Waves.Number 0\nWater.FilesCount 0\nWater.WavesInitTime 0\n"
                               "Water.RefractPerVertexExpansionFactor 0\nWater.RefractPerVertexDisplFactor 0\n";

std::string OutputFolder()
{
    const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/PondWaterTest";
    std::filesystem::create_directories(folder);
    return folder;
}

struct CBlob
{
    int m_Count = 0;
    double m_X = 0, m_Y = 0;
};

// The centre of the strongly red pixels.
CBlob RedBlob(const std::vector<unsigned char>& rgb, int width)
{
    CBlob blob;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (rgb[i] > 150 && rgb[i + 1] < 90 && rgb[i + 2] < 90) {
            ++blob.m_Count;
            blob.m_X += static_cast<double>((i / 3) % static_cast<size_t>(width));
            blob.m_Y += static_cast<double>((i / 3) / static_cast<size_t>(width));
        }
    }
    if (blob.m_Count > 0) {
        blob.m_X /= blob.m_Count;
        blob.m_Y /= blob.m_Count;
    }
    return blob;
}

class PondWaterTest : public MirelPondTest
{
protected:
    // The frame drawn into the main window, as R, G, B rows from the top.
    std::vector<unsigned char> RenderAndRead()
    {
        EXPECT_TRUE(m_pPond->RenderFrame(true));
        Ogre::RenderWindow* pWindow = m_pPond->GetMainRenderWindow();
        const unsigned width = pWindow->getWidth();
        const unsigned height = pWindow->getHeight();
        std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
        const Ogre::PixelBox box(width, height, 1, Ogre::PF_BYTE_RGB, rgb.data());
        pWindow->copyContentsToMemory(Ogre::Box(0, 0, width, height), box);
        return rgb;
    }

    const float* RefractionConstant()
    {
        const Ogre::MaterialPtr pWater = Ogre::MaterialManager::getSingleton().getByName("Water");
        const auto pParams = pWater->getTechnique(0)->getPass(0)->getVertexProgramParameters();
        return pParams->getFloatPointer(pParams->getConstantDefinition("RefractPerVertexParams").physicalIndex);
    }

    void Change(const std::string& key, float value)
    {
        m_pPond->GetTuningControl().GetParameter(key).Set(value);
        m_pPond->GetTuningControl().NotifyChanged(key);
    }
};
} // namespace

TEST_F(PondWaterTest, TheSurfaceAndItsEmittersComeFromTheKeysAndOnlyTheLastEmitterDrops)
{
    std::string values = "Water.Height 30\nWater.Extents.Left 2\nWater.Extents.Top 3\nWater.Extents.Right 2\n"
                         "Water.Extents.Bottom 3\nWater.Waves.Number 3\n";
    for (int n = 1; n <= 3; ++n)
        values += FormatString("Water.Waves.Wave%02i.MinSize %d\nWater.Waves.Wave%02i.MaxSize %d\n"
                               "Water.Waves.Wave%02i.MinTime %d\nWater.Waves.Wave%02i.MaxTime %d\n",
            n, n, n, 3 * n, n, 20 * n, n, 30 * n);
    StartPond({{"values.txt", values}});
    CMultiCameraClockWater* pWater = m_pPond->GetWater();
    ASSERT_NE(pWater, nullptr);
    // 30 base rows, 40 base columns, and the extensions.
    EXPECT_EQ(pWater->GetColumns(), 44);
    EXPECT_EQ(pWater->GetRows(), 36);
    EXPECT_EQ(pWater->GetVertexCount(), 44u * 36u);
    EXPECT_EQ(pWater->GetEntity()->getRenderQueueGroup(), 40);
    EXPECT_EQ(pWater->GetEntity()->getSubEntity(0)->getMaterialName(), "Water");

    ASSERT_EQ(pWater->GetEmitters().size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        const TWaveEmitter& emitter = pWater->GetEmitters()[static_cast<size_t>(n - 1)];
        EXPECT_FLOAT_EQ(emitter.m_fMinStrength, static_cast<float>(n));
        EXPECT_FLOAT_EQ(emitter.m_fMaxStrength, static_cast<float>(3 * n));
        EXPECT_FLOAT_EQ(emitter.m_fMinPeriod, static_cast<float>(20 * n));
        EXPECT_FLOAT_EQ(emitter.m_fMaxPeriod, static_cast<float>(30 * n));
    }
    CBASSSound drop1(false);
    CBASSSound drop2(false);
    m_pPond->CreateWavesWith({&drop1, &drop2});
    ASSERT_EQ(pWater->GetEmitters().size(), 3u);
    EXPECT_TRUE(pWater->GetEmitters()[0].m_Sounds.empty());
    EXPECT_TRUE(pWater->GetEmitters()[1].m_Sounds.empty());
    EXPECT_EQ(pWater->GetEmitters()[2].m_Sounds, (std::vector<CBASSSound*>{&drop1, &drop2}));
    m_pPond->CreateWavesWith({});
}

// Keys declared again without their ranges, as a scene's values file may, and
// bad mip-map patterns: each costs only itself, and the pond runs on.
TEST_F(PondWaterTest, HostileCountsAreHeldAndBadMipMapPatternsLeftOut)
{
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond({{"values.txt", "Water.Height 30\nWater.Extents.Left 2\nWater.Extents.Top 3\nWater.Extents.Right 3.4e38\n"
                              "Water.Extents.Bottom 3\nWater.Waves.Number 1e9\nWater.FilesCount 1e9\n"}},
        {{"mipmaps.txt", "[Bottom]\nStone(\nUnderwater01.*\nBank.{1234567890}\n"}});
    CMultiCameraClockWater* pWater = m_pPond->GetWater();
    ASSERT_NE(pWater, nullptr);
    // 40 base columns, 2 on the left and the right side held at 100.
    EXPECT_EQ(pWater->GetColumns(), 142);
    EXPECT_EQ(pWater->GetRows(), 36);
    const std::vector<TWaveEmitter>& emitters = pWater->GetEmitters();
    EXPECT_EQ(std::count_if(emitters.begin(), emitters.end(), [](const TWaveEmitter& e) { return e.m_XMin == -1; }), 99);
    // Read at a million in size, then held to each key's own range.
    for (const char* pLine : {"Water.Extents.Right 3.4e+38 is outside -1e+06 to 1e+06: 1e+06 taken",
             "Water.Extents.Right 1e+06 is outside 0 to 100: 100 taken",
             "Water.Waves.Number 1e+09 is outside -1e+06 to 1e+06: 1e+06 taken",
             "Water.Waves.Number 1e+06 is outside 0 to 99: 99 taken", "Water.FilesCount 1e+06 is outside 0 to 99: 99 taken",
             "mipmaps.txt, line 2: \"Stone(\" is no regular expression",
             "mipmaps.txt, line 4: \"Bank.{1234567890}\" holds a number of ten digits or more; left out"})
        EXPECT_TRUE(m_pLog->Contains(pLine)) << pLine;
    Update(16);
    EXPECT_TRUE(m_pPond->RenderFrame(true));
}

// Emitters' sizes past the float's range, as an edited file may declare them:
// each is read at a million in size and held to what values.txt allows, with
// a line each time, and the surface keeps numbers through its drops.
TEST_F(PondWaterTest, WaveSizesPastTheFloatAreHeldAndTheWaterKeepsNumbers)
{
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond({{"values.txt", "Water.Waves.Wave01.MinSize 1e39 0.05 <-1e39, 1e39>\n"
                              "Water.Waves.Wave02.MaxSize -1e39 0.05 <-1e39, 1e39>\n"
                              "Water.Waves.Wave03.MinSize 1e30 0.05 <-1e39, 1e39>\n"}});
    for (const char* pLine : {"Water.Waves.Wave01.MinSize 3.40282e+38 is outside -1e+06 to 1e+06: 1e+06 taken",
             "Water.Waves.Wave02.MaxSize -3.40282e+38 is outside -1e+06 to 1e+06: -1e+06 taken",
             "Water.Waves.Wave03.MinSize 1e+30 is outside -1e+06 to 1e+06: 1e+06 taken",
             "Water.Waves.Wave01.MinSize 1e+06 is outside -10 to 10: 10 taken",
             "Water.Waves.Wave02.MaxSize -1e+06 is outside -10 to 10: -10 taken",
             "Water.Waves.Wave03.MinSize 1e+06 is outside -10 to 10: 10 taken"})
        EXPECT_TRUE(m_pLog->Contains(pLine)) << pLine;
    const CMultiCameraClockWater* pWater = m_pPond->GetWater();
    ASSERT_NE(pWater, nullptr);
    const auto finite = [](const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); };
    for (int frame = 0; frame < 60; ++frame) {
        Update(100);
        for (const TWaterVertex& vertex : pWater->GetVertices())
            ASSERT_TRUE(finite(vertex.m_Position) && finite(vertex.m_Normal)) << "frame " << frame;
    }
}

// Every water height the values allow gives a surface, with the view under it
// that shows the bed and the fish, and no complaint frame after frame; the
// smallest grids too, where the extensions are zero.
struct TWaterSize
{
    const char* m_pCase;
    int m_Height;
    int m_Extent;
};

void PrintTo(const TWaterSize& size, std::ostream* pStream)
{
    *pStream << size.m_pCase;
}

class PondWaterSizeTest : public PondWaterTest, public ::testing::WithParamInterface<TWaterSize>
{
};

TEST_P(PondWaterSizeTest, EveryGridTheValuesAllowGivesAWaterSurface)
{
    const TWaterSize& size = GetParam();
    m_pLog = std::make_unique<CFishLogLines>();
    std::string values = FormatString("Water.Height %d\n", size.m_Height);
    if (size.m_Extent >= 0)
        for (const char* pSide : {"Left", "Top", "Right", "Bottom"})
            values += FormatString("Water.Extents.%s %d\n", pSide, size.m_Extent);
    StartPond({{"values.txt", values}});
    CMultiCameraClockWater* pWater = m_pPond->GetWater();
    ASSERT_NE(pWater, nullptr);
    const int extents[4] = {static_cast<int>(Value("Water.Extents.Left")), static_cast<int>(Value("Water.Extents.Top")),
        static_cast<int>(Value("Water.Extents.Right")), static_cast<int>(Value("Water.Extents.Bottom"))};
    EXPECT_EQ(pWater->GetRows(), size.m_Height + extents[1] + extents[3]);
    EXPECT_EQ(pWater->GetColumns(), static_cast<int>(static_cast<float>(size.m_Height) * 1.3333334f) + extents[0] + extents[2]);
    for (int frame = 0; frame < 20; ++frame)
        Update(50);
    ASSERT_NE(pWater->GetEntity(), nullptr);
    EXPECT_EQ(pWater->GetVertexCount(), static_cast<std::uint32_t>(pWater->GetColumns() * pWater->GetRows()));
    EXPECT_TRUE(m_pPond->GetUnderwaterTexture());
    EXPECT_TRUE(m_pPond->RenderFrame(true));
    // The shipped start states fit only the shipped size, and say so once.
    for (const std::string& line : m_pLog->GetLines())
        EXPECT_EQ(line.find("cannot"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PondWaterSizeTest,
    ::testing::Values(TWaterSize{"Height180", 180, -1}, TWaterSize{"Height181", 181, -1},
        TWaterSize{"Height197", 197, -1}, TWaterSize{"Height240", 240, -1}, TWaterSize{"Height240WideExtents", 240, 100},
        TWaterSize{"Height2NoExtents", 2, 0}),
    [](const ::testing::TestParamInfo<TWaterSize>& info) { return std::string(info.param.m_pCase); });

// A view under the water the engine refuses costs only that view, with one
// line, not every frame: the water, the pond and its frames go on.
TEST_F(PondWaterTest, AViewUnderTheWaterTheEngineRefusesCostsOnlyThatView)
{
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond();
    // The view's target finds its name taken.
    const std::string name = MakeUniqueName("underwater_texture");
    const std::string next = "underwater_texture" + std::to_string(std::stoi(name.substr(18)) + 1);
    Ogre::TexturePtr pBlocker = Ogre::TextureManager::getSingleton().createManual(
        next, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 4, 4, 0, Ogre::PF_R8G8B8);
    for (int frame = 0; frame < 20; ++frame) {
        Update(16);
        ASSERT_TRUE(m_pPond->RenderFrame(true));
    }
    EXPECT_FALSE(m_pPond->GetUnderwaterTexture());
    ASSERT_NE(m_pPond->GetWater(), nullptr);
    EXPECT_NE(m_pPond->GetWater()->GetEntity(), nullptr);
    const std::vector<std::string> lines = m_pLog->GetLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const std::string& line) {
                      return line.rfind("Water: TextureManager::createManual FAILED, no view under the water: ", 0) == 0;
                  }),
        1);
    Ogre::TextureManager::getSingleton().remove(pBlocker);
}

// A display mode smaller than the window: on software GL (the test display's)
// the view under the water has half the mode's size on each side, half the
// size the main picture is drawn at.
TEST_F(PondWaterTest, TheViewUnderTheWaterHasTheMainPicturesSizeAndShowsOnlyWhatLiesUnderTheWater)
{
    m_WindowSize[0] = 320;
    m_WindowSize[1] = 180;
    StartPond();
    EXPECT_FALSE(m_pPond->GetUnderwaterTexture());
    Update(16);
    const Ogre::TexturePtr& pTexture = m_pPond->GetUnderwaterTexture();
    ASSERT_TRUE(pTexture);
    EXPECT_EQ(pTexture->getWidth(), 80u);
    EXPECT_EQ(pTexture->getHeight(), 45u);
    EXPECT_EQ(pTexture->getNumMipmaps(), 0u);
    Ogre::RenderTarget* pTarget = pTexture->getBuffer()->getRenderTarget();
    EXPECT_FALSE(pTarget->isAutoUpdated());
    ASSERT_EQ(pTarget->getNumViewports(), 1u);
    Ogre::Viewport* pViewport = pTarget->getViewport(0);
    EXPECT_EQ(pViewport->getVisibilityMask(), 0x100u);
    EXPECT_FALSE(pViewport->isAutoUpdated());
    EXPECT_FALSE(pViewport->getOverlaysEnabled());
    Ogre::Pass* pWaterPass = m_pPond->GetWater()->GetMaterial()->getTechnique(0)->getPass(0);
    EXPECT_EQ(pWaterPass->getTextureUnitState("Diffuse")->getTextureName(), m_pPond->GetUnderwaterTextureName());
    EXPECT_EQ(pWaterPass->getTextureUnitState("Specular")->getTextureName(), "PondSun.dds");
    EXPECT_EQ(pWaterPass->getCullingMode(), Ogre::CULL_NONE);
    EXPECT_TRUE(pWaterPass->getFogOverride());
    EXPECT_EQ(pWaterPass->getFogMode(), Ogre::FOG_NONE);

    // The bed in queue 10 before the stones in 20, shown only there; the
    // banks stay in the main view.
    const struct
    {
        const std::vector<Ogre::Entity*>& m_Entities;
        Ogre::uint8 m_Queue;
    } lists[] = {{m_pPond->GetUnderwater01Entities(), 10}, {m_pPond->GetUnderwater02Entities(), 20}};
    for (const auto& list : lists) {
        ASSERT_FALSE(list.m_Entities.empty());
        for (Ogre::Entity* pEntity : list.m_Entities) {
            EXPECT_EQ(pEntity->getVisibilityFlags(), 0x100u) << pEntity->getName();
            EXPECT_EQ(pEntity->getRenderQueueGroup(), list.m_Queue) << pEntity->getName();
            EXPECT_TRUE(pEntity->getSubEntity(0)->getMaterial()->getTechnique(0)->getPass(0)->getDepthWriteEnabled());
        }
    }
    EXPECT_EQ(m_pPond->GetUnderwater01Entities()[0]->getName(), "Underwater01_PondBed");
    EXPECT_EQ(m_pPond->GetUnderwater01Entities()[0]->getSubEntity(0)->getMaterial()->getTechnique(0)->getPass(0)->getDepthFunction(),
        Ogre::CMPF_ALWAYS_PASS);
    EXPECT_NE(Scene()->getEntity("PondBank")->getVisibilityFlags() & 3u, 0u);
    EXPECT_EQ(Scene()->getEntity("Fish01_body01")->getVisibilityFlags(), 0x100u);
    EXPECT_TRUE(m_pPond->RenderFrame(true));
}

// On software GL (the test display's) the water looks the sky up per vertex
// and a pixel only the view under it and, near the sun, the glint; the picture
// is the one the per-pixel programs draw.
TEST_F(PondWaterTest, OnSoftwareGLTheSkyIsLookedUpPerVertexAndTheWaterLooksTheSame)
{
    m_WindowSize[0] = m_ModeSize[0] = 320;
    m_WindowSize[1] = m_ModeSize[1] = 180;
    StartPond({{"values.txt", kStillCamera}});
    Update(16);
    Ogre::Pass* pPass = m_pPond->GetWater()->GetMaterial()->getTechnique(0)->getPass(0);
    EXPECT_EQ(pPass->getVertexProgramName(), "Water_SkyPerVertex_vs");
    EXPECT_EQ(pPass->getFragmentProgramName(), "Water_SkyPerVertex_fs");
    const float* pConstant = RefractionConstant();
    const Ogre::Vector4 refraction(pConstant[0], pConstant[1], pConstant[2], pConstant[3]);
    EXPECT_FLOAT_EQ(refraction[3], Value("Water.RefractPerVertexDisplFactor"));
    const std::vector<unsigned char> perVertex = RenderAndRead();

    pPass->setVertexProgram("Water_vs");
    pPass->setFragmentProgram("Water_fs");
    pPass->getVertexProgram()->load();
    pPass->getFragmentProgram()->load();
    pPass->getVertexProgramParameters()->setNamedConstant("RefractPerVertexParams", refraction);
    const std::vector<unsigned char> perPixel = RenderAndRead();
    CContentEngine::SavePng(OutputFolder() + "/sky-per-vertex.png", perVertex, 320, 180);
    CContentEngine::SavePng(OutputFolder() + "/sky-per-pixel.png", perPixel, 320, 180);

    // The same brightness and colour over the picture (the waves move on a
    // little between the two frames).
    ASSERT_EQ(perVertex.size(), perPixel.size());
    double sums[2][3] = {};
    for (size_t i = 0; i < perVertex.size(); ++i) {
        sums[0][i % 3] += perVertex[i];
        sums[1][i % 3] += perPixel[i];
    }
    const double pixels = static_cast<double>(perVertex.size() / 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(sums[0][c] / pixels, 20.0) << "channel " << c;
        EXPECT_NEAR(sums[0][c] / pixels, sums[1][c] / pixels, 3.0) << "channel " << c;
    }
}

TEST_F(PondWaterTest, RefractionAndViscosityFollowTheirKeysUntilTheSceneGoes)
{
    StartPond();
    const float* pConstant = RefractionConstant();
    EXPECT_FLOAT_EQ(pConstant[0], 1.0f);
    EXPECT_FLOAT_EQ(pConstant[1], -Value("Water.RefractPerVertexBottomDepth"));
    EXPECT_FLOAT_EQ(pConstant[2], 1.0f - Value("Water.RefractPerVertexExpansionFactor"));
    EXPECT_FLOAT_EQ(pConstant[3], Value("Water.RefractPerVertexDisplFactor"));
    Change("Water.RefractPerVertexExpansionFactor", 0.25f);
    EXPECT_FLOAT_EQ(RefractionConstant()[2], 0.75f);
    Change("Water.Viscosity", 0.5f);
    EXPECT_FLOAT_EQ(m_pPond->GetWater()->GetViscosity(), 0.5f);
    Change("Water.UpdatesPerSecond", 20.0f);
    EXPECT_FLOAT_EQ(m_pPond->GetWater()->GetUpdatesPerSecond(), 20.0f);

    // With the scene gone, a change reaches neither the material nor a surface.
    m_pPond->DestroySceneAgain();
    EXPECT_EQ(m_pPond->GetWater(), nullptr);
    for (const char* pKey : {"Water.Viscosity", "Water.NormalScale", "Water.UpdatesPerSecond",
             "Water.RefractPerVertexBottomDepth", "Water.RefractPerVertexExpansionFactor",
             "Water.RefractPerVertexDisplFactor"})
        Change(pKey, 0.125f);
    EXPECT_FLOAT_EQ(RefractionConstant()[2], 0.75f);
}

TEST_F(PondWaterTest, ANegativeFilesCountLoadsNoStartFileAndTheWarmUpStopsAfterAMinute)
{
    m_pLog = std::make_unique<CFishLogLines>();
    StartPond({{"values.txt", "Water.FilesCount -1 1 <-9, 9> (int)\nWater.WavesInitTime 1000 1 <0, 10000>\n"}});
    EXPECT_EQ(m_pPond->GetChosenWaterFile(), -1);
    EXPECT_TRUE(m_pLog->Contains("Water.WavesInitTime 1000 s is more than the water warms up for: 60 s"));
    Update(16);
    EXPECT_TRUE(m_pPond->RenderFrame(true));
}

TEST_F(PondWaterTest, TheDefaultPondStartsFromOneOfItsStateFiles)
{
    StartPond();
    EXPECT_GE(m_pPond->GetChosenWaterFile(), 0);
    EXPECT_LT(m_pPond->GetChosenWaterFile(), static_cast<int>(Value("Water.FilesCount")));
}

// A red marker just under the surface, off the picture's centre: seen through
// flat water it sits where it sits with the water hidden and the marker in the
// main view. Upside down, it would be mirrored about the middle row.
TEST_F(PondWaterTest, AMarkerUnderFlatWaterIsSeenWhereItLies)
{
    m_WindowSize[0] = m_ModeSize[0] = 320;
    m_WindowSize[1] = m_ModeSize[1] = 180;
    StartPond({{"values.txt", kStillCamera + kFlatWater}}, {{"Water0.dat", ""}});
    Update(16);
    for (int i = 1; i <= 8; ++i)
        Scene()->getEntity(FormatString("Fish%02i_body01", i))->setVisible(false);

    const Ogre::MaterialPtr pRed = Ogre::MaterialManager::getSingleton().getByName("SimpleColored")->clone("WaterTestMarker");
    Ogre::Pass* pPass = pRed->getTechnique(0)->getPass(0);
    pPass->setSceneBlending(Ogre::SBT_REPLACE);
    pPass->setCullingMode(Ogre::CULL_NONE);
    pPass->getFragmentProgramParameters()->setNamedConstant("color", Ogre::Vector4(1, 0, 0, 1));
    Ogre::Camera* pCamera = m_pPond->GetMainCamera();
    const Ogre::Ray ray = pCamera->getCameraToViewportRay(0.3f, 0.25f);
    const auto [bHit, distance] = ray.intersects(Ogre::Plane(Ogre::Vector3::UNIT_Z, -30.0f));
    ASSERT_TRUE(bHit);
    const Ogre::Vector3 at = ray.getPoint(distance);
    Ogre::ManualObject* pMarker = Scene()->createManualObject("WaterTestMarker");
    pMarker->begin("WaterTestMarker", Ogre::RenderOperation::OT_TRIANGLE_LIST);
    for (const auto& [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
        pMarker->position(at + Ogre::Vector3(x, y, 0.0f) * 25.0f);
    pMarker->quad(0, 1, 2, 3);
    pMarker->end();
    Scene()->getRootSceneNode()->attachObject(pMarker);

    pMarker->setVisibilityFlags(0x100);
    const std::vector<unsigned char> through = RenderAndRead();
    pMarker->setVisibilityFlags(1);
    m_pPond->GetWater()->GetEntity()->setVisible(false);
    const std::vector<unsigned char> direct = RenderAndRead();
    CContentEngine::SavePng(OutputFolder() + "/marker-through-water.png", through, 320, 180);
    CContentEngine::SavePng(OutputFolder() + "/marker-direct.png", direct, 320, 180);

    const CBlob seen = RedBlob(through, 320);
    const CBlob lies = RedBlob(direct, 320);
    ASSERT_GT(lies.m_Count, 50);
    // The view under the water has half the pixels on each side: its edges blur.
    EXPECT_NEAR(seen.m_Count, lies.m_Count, lies.m_Count / 3);
    // Within one texel of that half-size view (two pixels): where its texels
    // fall on the marker's edges moves the blob's middle by up to that.
    EXPECT_NEAR(seen.m_X, lies.m_X, 2.0);
    EXPECT_NEAR(seen.m_Y, lies.m_Y, 2.0);
    // Off the middle, so a mirrored picture could not pass.
    EXPECT_LT(lies.m_Y, 70.0);
}

// The fish are drawn only into the view under the water: at a frame where one
// swims in view, hiding them changes the picture.
TEST_F(PondWaterTest, TheFishAreSeenThroughTheWater)
{
    m_WindowSize[0] = m_ModeSize[0] = 640;
    m_WindowSize[1] = m_ModeSize[1] = 480;
    StartPond({{"values.txt", kStillCamera}});
    // The shell's skins, so the fish swim.
    for (const int skin : {16, 2, 15, 3, 13, 4, 17, 9})
        m_pPond->AddFishSkin(skin - 1, 1);
    Update(16);
    Ogre::Camera* pCamera = m_pPond->GetMainCamera();
    std::vector<Ogre::Entity*> fish;
    m_pPond->FindEntities("Fish0[1-8]_(body|eye)0[12]", fish);
    ASSERT_EQ(fish.size(), 24u);
    const auto inView = [&] {
        for (int n = 1; n <= 8; ++n) {
            const Ogre::Vector3 eye = Scene()->getSceneNode(FormatString("Fish%02i_eye01", n))->_getDerivedPosition();
            const Ogre::Vector3 at = pCamera->getProjectionMatrix() * (pCamera->getViewMatrix() * eye);
            if (std::fabs(at.x) < 0.6f && std::fabs(at.y) < 0.6f && std::fabs(at.z) < 1.0f)
                return true;
        }
        return false;
    };
    for (int frame = 0; frame < 1200 && !inView(); ++frame)
        Update(50);
    ASSERT_TRUE(inView());

    const std::vector<unsigned char> with = RenderAndRead();
    // Each frame shows the swimming fish again: out of every view instead.
    for (Ogre::Entity* pFish : fish)
        pFish->setVisibilityFlags(0);
    const std::vector<unsigned char> without = RenderAndRead();
    CContentEngine::SavePng(OutputFolder() + "/fish-through-water.png", with, 640, 480);
    CContentEngine::SavePng(OutputFolder() + "/fish-hidden.png", without, 640, 480);
    size_t changed = 0;
    for (size_t i = 0; i + 2 < with.size(); i += 3)
        changed += std::abs(with[i] - without[i]) + std::abs(with[i + 1] - without[i + 1]) +
                std::abs(with[i + 2] - without[i + 2]) > 30;
    EXPECT_GT(changed, 30u);
}
