// The shadows drawn for real on the built content, into 128 x 128 targets: a
// caster's silhouettes, its texture sizes, the blur's spread and weights, and
// receivers under casters seen from above, the right way round, on a window
// too. Pictures are kept in <build>/tests/pond-output/ShadowOnScreenTest/.
#include "pond/LevelShadow.h"
#include "pond/ShadowBlur.h"
#include "pond/ShadowCaster.h"

#include "ContentEngine.h"
#include "Engine/MaterialHelpers.h"
#include "Engine/util/StringUtils.h"
#include "platform/crand.h"

#include <gtest/gtest.h>

#include <Ogre.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
// Width and height of every render target and picture here, so one texel of a 200-unit window
// covers 200 / 128 = 1.5625 units.
constexpr unsigned kSize = 128;
// Visibility bit the caster adds to its entities: a quad created with flags 1 reads back as 1 |
// 65536.
constexpr Ogre::uint32 kCasterBit = 65536;
// Visibility flag given to receivers; renders of the top view pass it as their mask.
constexpr Ogre::uint32 kReceiverMask = 0x100;
// In bytes this is 51, 102, 153, the values the caster's silhouette is checked against.
const Ogre::ColourValue kCasterColour(0.2f, 0.4f, 0.6f, 1.0f);


std::string OutputPath(const std::string& name)
{
    // The folder comes from the build's MIREL_TEST_OUTPUT_DIR and is created on demand; each
    // picture is named after its case.
    const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/ShadowOnScreenTest";
    std::filesystem::create_directories(folder);
    return folder + "/" + name + ".png";
}

// A render texture's picture, R, G, B rows top to bottom as it is drawn.
std::vector<unsigned char> ReadTexture(const Ogre::TexturePtr& pTexture)
{
    const size_t width = pTexture->getWidth(), height = pTexture->getHeight();
    // Read back as RGBA and then stripped of alpha: 128 x 128 gives 65536 bytes read and 49152
    // kept.
    std::vector<unsigned char> rgba(width * height * 4);
    const Ogre::PixelBox box(static_cast<Ogre::uint32>(width), static_cast<Ogre::uint32>(height), 1, Ogre::PF_BYTE_RGBA, rgba.data());
    pTexture->getBuffer()->getRenderTarget()->copyContentsToMemory(box, box);
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

const unsigned char* Pixel(const std::vector<unsigned char>& rgb, unsigned x, unsigned y, unsigned width = kSize)
{
    // Three bytes per pixel in rows of width pixels: at width 128, pixel (x 2, y 1) starts at byte
    // 390.
    return &rgb[(static_cast<size_t>(y) * width + x) * 3];
}

bool IsWhite(const unsigned char* p)
{
    // 250 rather than 255, to allow for rounding in the targets.
    return p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
}

int Brightness(const unsigned char* p)
{
    // Sum of the three channels, 0 to 765, used to compare one pixel before and after a shadow.
    return p[0] + p[1] + p[2];
}

// Opening the named file fails, as it does for a damaged or missing one.
class CFailingLoads : public Ogre::ResourceLoadingListener
{
public:
    explicit CFailingLoads(std::string name) : m_Name(std::move(name)) {}
    // Throws only for the named resource; returning a null stream lets every other resource load
    // as usual.
    Ogre::DataStreamPtr resourceLoading(const Ogre::String& name, const Ogre::String&, Ogre::Resource*) override
    {
        if (name == m_Name)
            OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "cannot read " + name, "CFailingLoads");
        return Ogre::DataStreamPtr();
    }

private:
    std::string m_Name;
};

class ShadowOnScreenTest : public CContentEngineTest
{
protected:
    void SetUp() override
    {
        CSRand(1);
        // A fresh scene manager per test. The shared engine's log is cleared so that line counts
        // see only this test.
        m_pScene = s_pEngine->GetRoot().createSceneManager();
        s_pEngine->ClearLog();
        // The projector: orthographic, 200 x 200 units round the origin, looking down.
        m_pProjector = m_pScene->createCamera("Projector");
        // At height 500 the projector sees the casters at z 100 and the receivers at z 0 below it.
        // Its 200-unit window maps x and y of -100..100 onto the 128-texel targets.
        m_pScene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0.0f, 0.0f, 500.0f))->attachObject(m_pProjector);
        m_pProjector->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
        m_pProjector->setOrthoWindow(200.0f, 200.0f);
        m_pProjector->setNearClipDistance(1.0f);
        m_pProjector->setFarClipDistance(10000.0f);
    }

    void TearDown() override
    {
        // Levels and casters go first, while the scene manager they were built on still exists.
        // Then the scene goes, and last the materials and meshes its entities used.
        m_Levels.clear();
        m_Casters.clear();
        s_pEngine->GetRoot().destroySceneManager(m_pScene);
        for (const std::string& name : m_Materials)
            Ogre::MaterialManager::getSingleton().remove(name, Ogre::RGN_DEFAULT);
        for (const std::string& name : m_Meshes)
            Ogre::MeshManager::getSingleton().remove(name, Ogre::RGN_DEFAULT);
    }

    // A flat rectangle facing up, from (x0, y0) to (x1, y1) at height z.
    Ogre::Entity* AddRectangle(float x0, float y0, float x1, float y1, float z, const std::string& material, Ogre::uint32 flags)
    {
        const std::string name = MakeUniqueName("ShadowTestRectangle");
        // The plane has normal +Z and up vector +Y, is sized x1 - x0 by y1 - y0, and is centred on
        // the rectangle's middle. For example, (-60, -60) to (-20, 60) gives 40 x 120 at (-40, 0).
        Ogre::MeshManager::getSingleton().createPlane(name, Ogre::RGN_DEFAULT, Ogre::Plane(Ogre::Vector3::UNIT_Z, 0.0f),
            x1 - x0, y1 - y0, 1, 1, true, 1, 1.0f, 1.0f, Ogre::Vector3::UNIT_Y);
        // Mesh and material names are kept so that TearDown can remove them from the default
        // group.
        m_Meshes.push_back(name);
        Ogre::Entity* pEntity = m_pScene->createEntity(name, name);
        pEntity->setMaterialName(material);
        pEntity->setVisibilityFlags(flags);
        m_pScene->getRootSceneNode()
            ->createChildSceneNode(Ogre::Vector3(0.5f * (x0 + x1), 0.5f * (y0 + y1), z))
            ->attachObject(pEntity);
        return pEntity;
    }

    // A caster material: its first unit's alpha cuts the silhouette.
    std::string CasterMaterial()
    {
        const std::string name = MakeUniqueName("ShadowTestCaster");
        Ogre::MaterialPtr pMaterial = Ogre::MaterialManager::getSingleton().create(name, Ogre::RGN_DEFAULT);
        pMaterial->getTechnique(0)->getPass(0)->createTextureUnitState("white.png");
        m_Materials.push_back(name);
        return name;
    }

    // A receiver lit from straight above: the fish eyes' shader, which takes
    // the shadow through "matShadowProjection" and its unit "Shadow".
    std::string ReceiverMaterial()
    {
        const std::string name = MakeUniqueName("ShadowTestReceiver");
        EXPECT_TRUE(CloneMaterial("MirelfishEyes", name));
        // The engine's planes wind the other way round than the fish.
        Ogre::MaterialManager::getSingleton().getByName(name)->setCullingMode(Ogre::CULL_NONE);
        m_Materials.push_back(name);
        return name;
    }

    void AddSun()
    {
        Ogre::Light* pLight = m_pScene->createLight("Sun");
        pLight->setType(Ogre::Light::LT_DIRECTIONAL);
        // Shining down its node's -z.
        m_pScene->getRootSceneNode()->createChildSceneNode()->attachObject(pLight);
        pLight->setDiffuseColour(Ogre::ColourValue::White);
        pLight->setSpecularColour(Ogre::ColourValue::Black);
    }

    // A camera above the origin looking down, seeing 200 x 200 units.
    Ogre::Camera* TopCamera()
    {
        Ogre::Camera* pCamera = m_pScene->createCamera(MakeUniqueName("Top"));
        // At height 800 with a far clip of 2000, the camera takes in both the receivers at z 0 and
        // the casters at z 100.
        m_pScene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0.0f, 0.0f, 800.0f))->attachObject(pCamera);
        pCamera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
        pCamera->setOrthoWindow(200.0f, 200.0f);
        pCamera->setNearClipDistance(1.0f);
        pCamera->setFarClipDistance(2000.0f);
        return pCamera;
    }

    CCaster& AddCaster(const std::vector<Ogre::Entity*>& entities, bool bStatic = true, unsigned size = kSize)
    {
        // The arguments are the entities, the preferred texture size, the fallback size 64 tried
        // when the preferred one fails, the projector, whether the caster is static, the scene and
        // the visibility bit.
        m_Casters.push_back(std::make_unique<CCaster>(entities, size, 64, m_pProjector, bStatic, m_pScene, kCasterBit));
        m_Casters.back()->SetColour(kCasterColour);
        return *m_Casters.back();
    }

    Ogre::SceneManager* m_pScene = nullptr;
    Ogre::Camera* m_pProjector = nullptr;
    std::vector<std::unique_ptr<CCaster>> m_Casters;
    std::vector<std::unique_ptr<CLevelShadow>> m_Levels;
    std::vector<std::string> m_Materials;
    std::vector<std::string> m_Meshes;
};
} // namespace

TEST_F(ShadowOnScreenTest, CasterDrawsItsSilhouetteInItsColourOverWhiteAndStaticOnesOnlyWhenAsked)
{
    // The middle quarter of the projector's view.
    Ogre::Entity* pQuad = AddRectangle(-50.0f, -50.0f, 50.0f, 50.0f, 100.0f, CasterMaterial(), 1);
    // The quad spans -50..50 of the 200-unit window, so its silhouette covers pixels 32 to 96 each
    // way and the centre pixel 64 lies inside it.
    CCaster& caster = AddCaster({pQuad});
    ASSERT_TRUE(caster.IsValid());
    EXPECT_EQ(caster.GetTexture()->getWidth(), kSize);
    EXPECT_EQ(pQuad->getVisibilityFlags(), 1u | kCasterBit);
    caster.Render();
    std::vector<unsigned char> picture = ReadTexture(caster.GetTexture());
    CContentEngine::SavePng(OutputPath("caster"), picture, kSize, kSize);
    const unsigned char* pInside = Pixel(picture, kSize / 2, kSize / 2);
    EXPECT_NEAR(pInside[0], 51, 3);
    EXPECT_NEAR(pInside[1], 102, 3);
    EXPECT_NEAR(pInside[2], 153, 3);
    // Pixels 4 and 123 on both diagonals lie near the four corners, well outside the silhouette.
    for (const unsigned at : {4u, kSize - 5})
        EXPECT_TRUE(IsWhite(Pixel(picture, at, at)) && IsWhite(Pixel(picture, at, kSize - 1 - at))) << at;

    // Static: drawn again only once invalidated, and a hidden caster leaves white.
    caster.Render();
    // A second Render of a static caster draws nothing, so the count stays at 1.
    EXPECT_EQ(caster.GetRenderCount(), 1u);
    pQuad->setVisible(false);
    caster.Render();
    // The quad is hidden but nothing is redrawn, so the texture still holds the silhouette.
    EXPECT_FALSE(IsWhite(Pixel(ReadTexture(caster.GetTexture()), kSize / 2, kSize / 2)));
    caster.Invalidate();
    caster.Render();
    EXPECT_EQ(caster.GetRenderCount(), 2u);
    picture = ReadTexture(caster.GetTexture());
    // Once the caster is invalidated, the redraw leaves out the hidden quad and every byte is
    // white.
    EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](unsigned char c) { return c >= 250; }));

    // Not static: every call draws.
    CCaster& moving = AddCaster({pQuad}, false);
    moving.Render();
    moving.Render();
    EXPECT_EQ(moving.GetRenderCount(), 2u);
}

TEST_F(ShadowOnScreenTest, CasterTakesItsFallbackSizeWhenThePreferredFailsAndIsInvalidWhenBothFail)
{
    Ogre::Entity* pQuad = AddRectangle(-50.0f, -50.0f, 50.0f, 50.0f, 100.0f, CasterMaterial(), 1);
    // Each try takes the next name: one made beforehand makes that try fail.
    const auto takeNextName = [] {
        const std::string name = MakeUniqueName("CasterTexture");
        const int number = std::stoi(name.substr(std::string("CasterTexture").size()));
        return "CasterTexture" + std::to_string(number + 1);
    };
    std::vector<Ogre::TexturePtr> blockers;
    const auto block = [&blockers](const std::string& name) {
        // A 4 x 4 texture that only occupies the name.
        blockers.push_back(Ogre::TextureManager::getSingleton().createManual(
            name, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 4, 4, 0, Ogre::PF_R8G8B8));
    };
    const std::string first = takeNextName();
    block(first);
    // The preferred size of 512 finds its name taken, so the fallback size of 64 is made.
    CCaster& fallback = AddCaster({pQuad}, true, 512);
    ASSERT_TRUE(fallback.IsValid());
    EXPECT_EQ(fallback.GetTexture()->getWidth(), 64u);

    const std::string next = takeNextName();
    block(next);
    // 13 is the length of "CasterTexture". Blocking two names in a row makes both the preferred
    // and the fallback try fail.
    block("CasterTexture" + std::to_string(std::stoi(next.substr(13)) + 1));
    s_pEngine->ClearLog();
    CCaster& broken = AddCaster({pQuad}, true, 512);
    EXPECT_FALSE(broken.IsValid());
    EXPECT_FALSE(broken.GetTexture());
    broken.Render();
    const std::vector<std::string> log = s_pEngine->GetLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Error in Shadows, line 23"), log.end());
    // Casters are released before the textures blocking their names are removed.
    m_Casters.clear();
    for (const Ogre::TexturePtr& pTexture : blockers)
        Ogre::TextureManager::getSingleton().remove(pTexture);
}

TEST_F(ShadowOnScreenTest, CastersOutliveEachOtherAndSkipAMaterialWithoutItsShadowTechnique)
{
    Ogre::Entity* pLeft = AddRectangle(-80.0f, -20.0f, -40.0f, 20.0f, 100.0f, CasterMaterial(), 1);
    Ogre::Entity* pRight = AddRectangle(40.0f, -20.0f, 80.0f, 20.0f, 100.0f, CasterMaterial(), 1);
    AddCaster({pLeft});
    CCaster& right = AddCaster({pRight}, false);
    // The first caster goes; the material "Shadow" whose programs both draw with stays loaded.
    m_Casters.erase(m_Casters.begin());
    EXPECT_TRUE(Ogre::MaterialManager::getSingleton().getByName("Shadow")->isLoaded());
    right.Render();
    std::vector<unsigned char> picture = ReadTexture(right.GetTexture());
    // The right quad lies at x 40..80 of -100..100: pixels 90..115.
    EXPECT_NEAR(Pixel(picture, 102, kSize / 2)[2], 153, 3);
    // Pixel 25 sees x of about -60, inside the erased left quad, which this caster never drew, so
    // it stays white.
    EXPECT_TRUE(IsWhite(Pixel(picture, 25, kSize / 2)));

    // The assertion below confirms that removing technique 1 leaves no "Shadow" technique. Without
    // it the quad is skipped, and its pixel stays white.
    pRight->getSubEntity(0)->getMaterial()->removeTechnique(1);
    ASSERT_EQ(pRight->getSubEntity(0)->getMaterial()->getTechnique("Shadow"), nullptr);
    right.Render();
    EXPECT_TRUE(IsWhite(Pixel(ReadTexture(right.GetTexture()), 102, kSize / 2)));
}

namespace
{
struct TSpread
{
    // Total light, centroid and variance along each axis, all in texels.
    double m_Total = 0.0, m_X = 0.0, m_Y = 0.0, m_VarianceX = 0.0, m_VarianceY = 0.0;
};

// The red channel as light: its sum, centroid and spread in texels.
TSpread SpreadOf(const std::vector<unsigned char>& rgb)
{
    TSpread s;
    for (unsigned y = 0; y < kSize; ++y)
        for (unsigned x = 0; x < kSize; ++x) {
            // The red channel is scaled to 0..1, so one white texel gives a total of 1.
            const double v = Pixel(rgb, x, y)[0] / 255.0;
            s.m_Total += v;
            s.m_X += v * x;
            s.m_Y += v * y;
        }
    // The centroid comes first, because the second pass takes the variances about it.
    s.m_X /= s.m_Total;
    s.m_Y /= s.m_Total;
    for (unsigned y = 0; y < kSize; ++y)
        for (unsigned x = 0; x < kSize; ++x) {
            const double v = Pixel(rgb, x, y)[0] / 255.0;
            s.m_VarianceX += v * (x - s.m_X) * (x - s.m_X) / s.m_Total;
            s.m_VarianceY += v * (y - s.m_Y) * (y - s.m_Y) / s.m_Total;
        }
    return s;
}

// A render texture holding one white texel on black.
Ogre::TexturePtr OneWhiteTexel()
{
    // No mipmaps and format R8G8B8, usable as a render target so that ReadTexture can copy it
    // back.
    Ogre::TexturePtr pTexture = Ogre::TextureManager::getSingleton().createManual(MakeUniqueName("ShadowTestTexel"),
        Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, kSize, kSize, 1, 0, Ogre::PF_R8G8B8, Ogre::TU_RENDERTARGET);
    std::vector<unsigned char> rgba(kSize * kSize * 4, 0);
    // Texel (64, 64) sits at byte offset (64 * 128 + 64) * 4 = 33024.
    const size_t at = (static_cast<size_t>(kSize / 2) * kSize + kSize / 2) * 4;
    std::fill(rgba.begin() + static_cast<long>(at), rgba.begin() + static_cast<long>(at) + 4, 255);
    pTexture->getBuffer()->blitFromMemory(Ogre::PixelBox(kSize, kSize, 1, Ogre::PF_BYTE_RGBA, rgba.data()));
    return pTexture;
}
} // namespace

TEST_F(ShadowOnScreenTest, BlurSpreadsOneTexelEvenlyAndKeepsItsLight)
{
    Ogre::TexturePtr pSource = OneWhiteTexel();
    const TSpread source = SpreadOf(ReadTexture(pSource));
    ASSERT_NEAR(source.m_Total, 1.0, 1e-6);
    // Size 0 here, whereas in the next test a size of 64 gives a 64-texel result. The blur is
    // built once and given new parameters for each case.
    CShadowBlur blur(m_pScene, pSource, 0, true);
    ASSERT_TRUE(blur.IsValid());
    // Spreads in texels; two iterations spread less, or the 8-bit targets
    // would round the thinned light away.
    const struct
    {
        int m_Iterations, m_Steps;
        float m_Spread;
        double m_MinSpread;
    } cases[] = {{1, 1, 4.0f, 0.0}, {1, 8, 4.0f, 2.0}, {1, 9, 4.0f, 2.0}, {1, 16, 4.0f, 2.0}, {2, 16, 1.0f, 0.8}};
    // Each case gives the iterations, the steps per iteration, the spread in texels and the least
    // standard deviation expected; one step has no lower bound.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_Iterations << " iterations of " << c.m_Steps);
        // The spread is passed in texture coordinates: 4 texels / 128 = 0.03125.
        blur.SetParameters(c.m_Iterations, c.m_Steps, c.m_Spread / kSize);
        const std::vector<unsigned char> picture = ReadTexture(blur.GetTexture());
        CContentEngine::SavePng(OutputPath(FormatString("blur-%i-%i", c.m_Iterations, c.m_Steps)), picture, kSize, kSize);
        const TSpread spread = SpreadOf(picture);
        // The light is kept to within 5 percent, and the centroid stays within a texel of (64,
        // 64).
        EXPECT_NEAR(spread.m_Total, 1.0, 0.05);
        EXPECT_NEAR(spread.m_X, source.m_X, 1.0);
        EXPECT_NEAR(spread.m_Y, source.m_Y, 1.0);
        EXPECT_GE(std::sqrt(spread.m_VarianceX), c.m_MinSpread);
        EXPECT_GE(std::sqrt(spread.m_VarianceY), c.m_MinSpread);
        // Drawn again into the same targets, it adds nothing up.
        blur.Invalidate();
        EXPECT_NEAR(SpreadOf(ReadTexture(blur.GetTexture())).m_Total, spread.m_Total, 0.01);
    }
    Ogre::TextureManager::getSingleton().remove(pSource);
}

TEST_F(ShadowOnScreenTest, BlurPassesTheSourceThroughWhenItBlursNothingAndNeedsNoCamera)
{
    Ogre::TexturePtr pSource = OneWhiteTexel();
    // This scene manager has no camera at all.
    Ogre::SceneManager* pEmpty = s_pEngine->GetRoot().createSceneManager();
    {
        // Size 64 in a scene manager with no camera; the blur must still be valid.
        CShadowBlur blur(pEmpty, pSource, 64, true);
        ASSERT_TRUE(blur.IsValid());
        // Zero iterations, zero steps, a displacement of 5e-8 (far below one texel, 1 / 64 =
        // 0.0156) and negative iterations all blur nothing. In each case GetTexture hands back the
        // source itself.
        const struct
        {
            int m_Iterations, m_Steps;
            float m_Displacement;
        } nothing[] = {{0, 8, 0.01f}, {2, 0, 0.01f}, {2, 8, 5e-8f}, {-3, 5, 0.01f}};
        for (const auto& c : nothing) {
            blur.SetParameters(c.m_Iterations, c.m_Steps, c.m_Displacement);
            EXPECT_EQ(blur.GetTexture(), pSource) << c.m_Iterations << " " << c.m_Steps << " " << c.m_Displacement;
        }
        // Real parameters give the blur's own 64-texel target.
        blur.SetParameters(1, 8, 0.01f);
        const Ogre::TexturePtr pResult = blur.GetTexture();
        EXPECT_NE(pResult, pSource);
        EXPECT_EQ(pResult->getWidth(), 64u);
    }
    s_pEngine->GetRoot().destroySceneManager(pEmpty);
    Ogre::TextureManager::getSingleton().remove(pSource);
}

namespace
{
const float* Constant(const Ogre::MaterialPtr& pMaterial, const char* pName)
{
    // Looks up the named constant of pass 0's vertex program, giving null where the program
    // declares none.
    const Ogre::GpuProgramParametersSharedPtr& pParameters = pMaterial->getTechnique(0)->getPass(0)->getVertexProgramParameters();
    const Ogre::GpuConstantDefinition* pDefinition = pParameters->_findNamedConstantDefinition(pName);
    return pDefinition ? pParameters->getFloatPointer(pDefinition->physicalIndex) : nullptr;
}

bool MatrixIs(const float* pValues, const Ogre::Matrix4& m)
{
    // Compares m entry by entry, with i / 4 as the row and i % 4 as the column. The tolerance is
    // 1e-5 relative to the entry and never below 1e-5 absolute.
    for (size_t i = 0; i < 16; ++i)
        if (std::fabs(pValues[i] - m[i / 4][i % 4]) > 1e-5f * std::max(1.0f, std::fabs(m[i / 4][i % 4])))
            return false;
    return true;
}

Ogre::Matrix4 ProjectorMatrix(const Ogre::Camera* pProjector)
{
    // Projection times the projector's view matrix, taken for its own frustum only; the receivers'
    // matShadowProjection must equal this.
    return pProjector->getProjectionMatrix() * Ogre::Matrix4(pProjector->getViewMatrix(true));
}
} // namespace

// An L of two bars (upright on the left, foot along the bottom) over a
// receiver: seen from above, its shadow is an L too, not its mirror.
TEST_F(ShadowOnScreenTest, ReceiverDarkensOnlyUnderTheCasterAndTheShadowIsTheRightWayRound)
{
    AddSun();
    const std::string casterMaterial = CasterMaterial();
    // The upright spans x -60..-20, y -60..60 and the foot spans x -20..60, y -60..-20; together
    // they form an L.
    Ogre::Entity* pUpright = AddRectangle(-60.0f, -60.0f, -20.0f, 60.0f, 100.0f, casterMaterial, 1);
    Ogre::Entity* pFoot = AddRectangle(-20.0f, -60.0f, 60.0f, -20.0f, 100.0f, casterMaterial, 1);
    // The receiver covers the whole view at z 0, and only it carries kReceiverMask.
    Ogre::Entity* pReceiver = AddRectangle(-100.0f, -100.0f, 100.0f, 100.0f, 0.0f, ReceiverMaterial(), kReceiverMask);
    Ogre::Camera* pTop = TopCamera();
    // The top view without shadows, drawn with the receiver mask, kept for comparison.
    const std::vector<unsigned char> before = s_pEngine->Render(pTop, kSize, kSize, kReceiverMask);

    // One caster group and one receiver group form a single static level, with caster texture size
    // 128 and fallback 64.
    m_Levels.push_back(std::make_unique<CLevelShadow>(std::vector<std::vector<Ogre::Entity*>>{{pUpright, pFoot}, {pReceiver}},
        std::vector<std::pair<unsigned, unsigned>>{{kSize, 64}}, m_pProjector, m_pScene, std::vector<bool>{true}));
    CLevelShadow& level = *m_Levels.back();
    level.SetCasterColour(Ogre::ColourValue(0.3f, 0.3f, 0.3f), 0);
    // One iteration of 8 steps, with a spread of one texel (1 / 128).
    level.SetBlur(1, 8, 1.0f / kSize, 1.0f, 0);
    // After this Update, the receivers render with the level's shadow.
    level.Update();
    const std::vector<unsigned char> after = s_pEngine->Render(pTop, kSize, kSize, kReceiverMask);
    CContentEngine::SavePng(OutputPath("receiver-before"), before, kSize, kSize);
    CContentEngine::SavePng(OutputPath("receiver-after"), after, kSize, kSize);

    // Pixel (col, row) of the top view sees x = (col + 0.5) * 200 / 128 - 100, y likewise downwards.
    const auto at = [](float x, float y) {
        // For example, (x -40, y 40) gives column 38 and row 38, since 60 * 128 / 200 = 38.4.
        return std::make_pair(static_cast<unsigned>((x + 100.0f) * kSize / 200.0f), static_cast<unsigned>((100.0f - y) * kSize / 200.0f));
    };
    // (40, 40) stays lit only if the L is not mirrored left to right. A mirrored L would put its
    // upright over x 20..60, shading that point and leaving (-40, 40) lit.
    const struct
    {
        float m_X, m_Y;
        bool m_Shadow;
    } points[] = {{-40, 40, true}, {-40, -40, true}, {40, -40, true}, {40, 40, false}, {-80, 80, false}, {80, -80, false},
        {80, 80, false}, {-80, -80, false}};
    for (const auto& point : points) {
        const auto [col, row] = at(point.m_X, point.m_Y);
        const int was = Brightness(Pixel(before, col, row));
        const int is = Brightness(Pixel(after, col, row));
        // Shadowed points must fall below 80 percent of their earlier brightness; lit points may
        // differ by at most 6 of 765.
        if (point.m_Shadow)
            EXPECT_LT(is, was * 8 / 10) << point.m_X << ", " << point.m_Y;
        else
            EXPECT_NEAR(is, was, 6) << point.m_X << ", " << point.m_Y;
    }

    // The same on a window, read back as other programs see it; the static
    // level keeps its shadow while its casters are out of this view.
    pUpright->setVisible(false);
    pFoot->setVisible(false);
    const std::vector<unsigned char> screen = s_pEngine->RenderOnScreen(pTop, kSize, kSize);
    ASSERT_FALSE(screen.empty());
    CContentEngine::SavePng(OutputPath("receiver-window"), screen, kSize, kSize);
    const auto [upperLeftCol, upperLeftRow] = at(-40, 40);
    const auto [upperRightCol, upperRightRow] = at(40, 40);
    // The upper-left point under the upright is compared with the upper-right point outside the L,
    // in the window picture.
    EXPECT_LT(Brightness(Pixel(screen, upperLeftCol, upperLeftRow)), Brightness(Pixel(screen, upperRightCol, upperRightRow)) * 8 / 10);
}

TEST_F(ShadowOnScreenTest, ReceiversTakeOnlyWhatChangedAndANewWindowReachesThem)
{
    AddSun();
    Ogre::Entity* pCaster = AddRectangle(-50.0f, -50.0f, 50.0f, 50.0f, 100.0f, CasterMaterial(), 1);
    Ogre::Entity* pReceiver = AddRectangle(-100.0f, -100.0f, 100.0f, 100.0f, 0.0f, ReceiverMaterial(), kReceiverMask);
    const Ogre::MaterialPtr pMaterial = pReceiver->getSubEntity(0)->getMaterial();
    // A projector standing at the origin still gets its matrix to the receivers.
    m_pProjector->getParentSceneNode()->setPosition(Ogre::Vector3::ZERO);
    m_Levels.push_back(std::make_unique<CLevelShadow>(std::vector<std::vector<Ogre::Entity*>>{{pCaster}, {pReceiver}},
        std::vector<std::pair<unsigned, unsigned>>{{kSize, 64}}, m_pProjector, m_pScene, std::vector<bool>{true}));
    CLevelShadow& level = *m_Levels.back();
    level.Update();
    ASSERT_TRUE(level.GetTexture(0));
    Ogre::TextureUnitState* pUnit = FindShadowUnit(pMaterial);
    ASSERT_NE(pUnit, nullptr);
    // After the first Update, the receiver's shadow unit shows the level's texture and its
    // matShadowProjection equals the projector's matrix, even with the projector at the origin.
    EXPECT_EQ(pUnit->getTextureName(), level.GetTexture(0)->getName());
    EXPECT_TRUE(MatrixIs(Constant(pMaterial, "matShadowProjection"), ProjectorMatrix(m_pProjector)));

    // Nothing changed: the receiver's unit and constant are left as they are.
    pUnit->setTextureName("white.png");
    // The markers are a texture name and a matrix with 42 at [0][3]; the level would overwrite
    // them only if it pushed its state again.
    Ogre::Matrix4 marker = Ogre::Matrix4::IDENTITY;
    marker[0][3] = 42.0f;
    pMaterial->getTechnique(0)->getPass(0)->getVertexProgramParameters()->setNamedConstant("matShadowProjection", marker);
    level.Update();
    EXPECT_EQ(pUnit->getTextureName(), "white.png");
    EXPECT_TRUE(MatrixIs(Constant(pMaterial, "matShadowProjection"), marker));

    // A new window alone: the receivers take the new matrix, and the static
    // caster draws through it again.
    const unsigned renders = dynamic_cast<CCaster*>(level.GetCaster(0))->GetRenderCount();
    // The arguments are half extents: 50 and 80 give a window of 100 x 160.
    level.SetProjectionSize(50.0f, 80.0f);
    level.Update();
    EXPECT_TRUE(MatrixIs(Constant(pMaterial, "matShadowProjection"), ProjectorMatrix(m_pProjector)));
    EXPECT_FLOAT_EQ(m_pProjector->getOrthoWindowWidth(), 100.0f);
    // The new window forces one more render of the static caster.
    EXPECT_EQ(dynamic_cast<CCaster*>(level.GetCaster(0))->GetRenderCount(), renders + 1);

    // A window of no size is refused with a line in the log.
    s_pEngine->ClearLog();
    // A zero width and a negative height are each refused with their own "Shadow projection" line,
    // and the window stays at 100 x 160.
    level.SetProjectionSize(0.0f, 80.0f);
    level.SetProjectionSize(50.0f, -1.0f);
    EXPECT_FLOAT_EQ(m_pProjector->getOrthoWindowWidth(), 100.0f);
    EXPECT_FLOAT_EQ(m_pProjector->getOrthoWindowHeight(), 160.0f);
    const std::vector<std::string> log = s_pEngine->GetLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.find("Shadow projection") == 0; }), 2);
}

TEST_F(ShadowOnScreenTest, ReceiversWithoutTheMatrixOrProgramsAndLevelsWithoutCasters)
{
    Ogre::Entity* pCaster = AddRectangle(-50.0f, -50.0f, 50.0f, 50.0f, 100.0f, CasterMaterial(), 1);
    // A shader receiver whose program declares no "matShadowProjection": two of
    // them give one line in the log, and the level goes on.
    const std::string plain = MakeUniqueName("ShadowTestPlain");
    // A copy of the "Shadow" material, whose vertex program has no matShadowProjection.
    ASSERT_TRUE(CloneMaterial("Shadow", plain));
    m_Materials.push_back(plain);
    Ogre::Entity* pPlain1 = AddRectangle(-100.0f, -100.0f, 0.0f, 0.0f, 0.0f, plain, kReceiverMask);
    Ogre::Entity* pPlain2 = AddRectangle(0.0f, 0.0f, 100.0f, 100.0f, 0.0f, plain, kReceiverMask);
    // Fixed-function receivers of three units, and of four with an "Alpha" unit.
    const std::string three = MakeUniqueName("ShadowTestThree");
    const std::string four = MakeUniqueName("ShadowTestFour");
    for (const std::string& name : {three, four}) {
        Ogre::Pass* pPass = Ogre::MaterialManager::getSingleton().create(name, Ogre::RGN_DEFAULT)->getTechnique(0)->getPass(0);
        // The units are named Unit0 to Unit2, and the four-unit material adds Alpha as its fourth.
        for (int i = 0; i < (name == four ? 4 : 3); ++i)
            pPass->createTextureUnitState("white.png")->setName(i == 3 ? "Alpha" : "Unit" + std::to_string(i));
        m_Materials.push_back(name);
    }
    // Flags 0: this receiver takes the shadow even though the top view's mask never includes it.
    Ogre::Entity* pThree = AddRectangle(-100.0f, 0.0f, 0.0f, 100.0f, 0.0f, three, 0);
    Ogre::Entity* pFour = AddRectangle(0.0f, -100.0f, 100.0f, 0.0f, 0.0f, four, kReceiverMask);
    s_pEngine->ClearLog();
    m_Levels.push_back(std::make_unique<CLevelShadow>(
        std::vector<std::vector<Ogre::Entity*>>{{pCaster}, {pPlain1, pPlain2, pThree, pFour}},
        std::vector<std::pair<unsigned, unsigned>>{{kSize, 64}}, m_pProjector, m_pScene, std::vector<bool>{true}));
    ASSERT_NO_THROW(m_Levels.back()->Update());
    EXPECT_TRUE(m_Levels.back()->IsEnabled());
    const std::vector<std::string> log = s_pEngine->GetLog();
    // The two receivers sharing the plain material produce only one log line.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.find("has no matShadowProjection") != std::string::npos; }), 1);

    const Ogre::Technique* pThreeTechnique = pThree->getSubEntity(0)->getMaterial()->getTechnique(0);
    EXPECT_EQ(pThreeTechnique->getNumPasses(), 1u);
    // With three units, the shadow joins the same pass as a fourth unit named "Shadow".
    EXPECT_EQ(pThreeTechnique->getPass(0)->getTextureUnitState(3)->getName(), "Shadow");
    const Ogre::Technique* pFourTechnique = pFour->getSubEntity(0)->getMaterial()->getTechnique(0);
    ASSERT_EQ(pFourTechnique->getNumPasses(), 2u);
    // With four units, the shadow goes into a second pass named "Shadow", which repeats the Alpha
    // unit before the shadow unit.
    const Ogre::Pass* pShadowPass = pFourTechnique->getPass(1);
    EXPECT_EQ(pShadowPass->getName(), "Shadow");
    ASSERT_EQ(pShadowPass->getNumTextureUnitStates(), 2u);
    EXPECT_EQ(pShadowPass->getTextureUnitState(0)->getName(), "Alpha");
    EXPECT_EQ(pShadowPass->getTextureUnitState(1)->getName(), "Shadow");
    EXPECT_EQ(pShadowPass->getTextureUnitState(1)->getTextureName(), m_Levels.back()->GetTexture(0)->getName());
    // The shadow pass has programs of its own: it draws (its first pass has none, so only the shadow pass).
    pFour->getSubEntity(0)->getMaterial()->getTechnique(0)->getPass(0)->setVertexProgram("ShadowReceiver_vs");
    pFour->getSubEntity(0)->getMaterial()->getTechnique(0)->getPass(0)->setFragmentProgram("ShadowReceiver_fs");
    ASSERT_NO_THROW(s_pEngine->Render(TopCamera(), kSize, kSize, kReceiverMask));

    // A level with receivers and no casters shows plain white; with a middle
    // group empty, the level after it is the first of the list.
    for (const auto& groups : {std::vector<std::vector<Ogre::Entity*>>{{}, {pPlain1}},
             std::vector<std::vector<Ogre::Entity*>>{{pCaster}, {}, {pPlain1}}}) {
        // Sizes and static flags are given for two levels, but in both cases only one level
        // remains. It has no blur, its texture is plain white.png, and index 1 has none.
        CLevelShadow level(groups, {{kSize, 64}, {kSize, 64}}, m_pProjector, m_pScene, {true, false});
        ASSERT_EQ(level.GetLevelCount(), 1u);
        EXPECT_EQ(level.GetBlur(0), nullptr);
        level.Update();
        ASSERT_TRUE(level.GetTexture(0));
        EXPECT_EQ(level.GetTexture(0)->getName(), "white.png");
        EXPECT_FALSE(level.GetTexture(1));
    }
}

TEST_F(ShadowOnScreenTest, LevelWithACasterWithoutTextureTurnsItselfOff)
{
    Ogre::Entity* pCaster = AddRectangle(-50.0f, -50.0f, 50.0f, 50.0f, 100.0f, CasterMaterial(), 1);
    Ogre::Entity* pReceiver = AddRectangle(-100.0f, -100.0f, 100.0f, 100.0f, 0.0f, ReceiverMaterial(), kReceiverMask);
    // Both tries of the caster find their names taken.
    const std::string name = MakeUniqueName("CasterTexture");
    // 13 is the length of "CasterTexture"; blocking the next two numbers makes both the preferred
    // and the fallback texture fail.
    const int number = std::stoi(name.substr(13));
    std::vector<Ogre::TexturePtr> blockers;
    for (const int next : {number + 1, number + 2})
        blockers.push_back(Ogre::TextureManager::getSingleton().createManual(
            "CasterTexture" + std::to_string(next), Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 4, 4, 0, Ogre::PF_R8G8B8));
    {
        // The failure shows only at Update: the level is enabled after construction and disabled
        // afterwards, with no texture.
        CLevelShadow level({{pCaster}, {pReceiver}}, {{kSize, 64}}, m_pProjector, m_pScene, {true});
        EXPECT_TRUE(level.IsEnabled());
        level.Update();
        EXPECT_FALSE(level.IsEnabled());
        EXPECT_FALSE(level.GetTexture(0));
        // On a disabled level, setting the blur and the colour, even for the out-of-range level 5,
        // and updating again must not throw.
        level.SetBlur(1, 8, 0.01f, 1.0f, 0);
        level.SetCasterColour(kCasterColour, 0);
        level.SetCasterColour(kCasterColour, 5);
        level.Update();
    }
    for (const Ogre::TexturePtr& pTexture : blockers)
        Ogre::TextureManager::getSingleton().remove(pTexture);
}

// A texture or target the engine refuses costs the level its shadows with one
// line, and nothing throws: the blur's target, and the plain white texture of
// a level whose casters are missing.
TEST_F(ShadowOnScreenTest, ATextureTheEngineRefusesTurnsTheLevelOffWithOneLine)
{
    Ogre::Entity* pCaster = AddRectangle(-50.0f, -50.0f, 50.0f, 50.0f, 100.0f, CasterMaterial(), 1);
    Ogre::Entity* pReceiver = AddRectangle(-100.0f, -100.0f, 100.0f, 100.0f, 0.0f, ReceiverMaterial(), kReceiverMask);
    const struct
    {
        const char* m_pCase;
        bool m_bCasters;
        const char* m_pLog;
    } cases[] = {
        {"blur target", true, "Shadow blur: TextureManager::createManual FAILED, no shadows: "},
        {"white.png", false, "Shadows: TextureManager::load(\"white.png\") FAILED, no shadows: "},
    };
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pCase);
        // The listener lives for one case and is unregistered below, before it goes out of scope.
        CFailingLoads failing("white.png");
        Ogre::TexturePtr pBlocker;
        if (c.m_bCasters) {
            // The blur's first target finds its name taken.
            const std::string name = MakeUniqueName("Blur");
            // 4 is the length of "Blur". This makes beforehand the name the blur's first target
            // will take.
            pBlocker = textures.createManual("Blur" + std::to_string(std::stoi(name.substr(4)) + 1), Ogre::RGN_DEFAULT,
                Ogre::TEX_TYPE_2D, 4, 4, 0, Ogre::PF_R8G8B8);
        } else {
            // Any loaded white.png is removed, so the level must load it again, and the listener
            // makes that load fail.
            if (Ogre::TexturePtr pWhite = textures.getByName("white.png", Ogre::RGN_AUTODETECT))
                textures.remove(pWhite);
            Ogre::ResourceGroupManager::getSingleton().setLoadingListener(&failing);
        }
        s_pEngine->ClearLog();
        {
            // An empty caster group makes the level use the plain white.png texture.
            const std::vector<std::vector<Ogre::Entity*>> groups{
                c.m_bCasters ? std::vector<Ogre::Entity*>{pCaster} : std::vector<Ogre::Entity*>{}, {pReceiver}};
            std::unique_ptr<CLevelShadow> pLevel;
            ASSERT_NO_THROW(pLevel = std::make_unique<CLevelShadow>(groups,
                                std::vector<std::pair<unsigned, unsigned>>{{kSize, 64}}, m_pProjector, m_pScene,
                                std::vector<bool>{true}));
            pLevel->Update();
            EXPECT_FALSE(pLevel->IsEnabled());
            // A second Update of the disabled level adds no second line, and the count below must
            // be one.
            pLevel->Update();
        }
        Ogre::ResourceGroupManager::getSingleton().setLoadingListener(nullptr);
        if (pBlocker)
            textures.remove(pBlocker);
        const std::vector<std::string> log = s_pEngine->GetLog();
        // rfind from position 0 tests whether the line starts with the expected text.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                      [&](const std::string& line) { return line.rfind(c.m_pLog, 0) == 0; }),
            1);
    }
}
