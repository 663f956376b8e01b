// Screen text drawn by the real engine on the test display: fonts from fnt0
// files (embedded or external textures, outline), ink where the glyphs belong,
// kerning, long texts, mesh capacity; and the material helpers, which need
// textures. One engine for the whole binary.
#include "Engine/FallbackMaterials.h"
#include "Engine/MaterialHelpers.h"
#include "Engine/TextureFont.h"
#include "Engine/TextureText.h"
#include "Engine/TuningControl/TuningControl.h"
#include "platform/wstr.h"

#include "AllocationCounter.h"
#include "FontFileMaker.h"
#include "HeadlessEngine.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <Ogre.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>
#include <sys/stat.h>

namespace
{
// A sampler that tells whether anyone set its state since it was last cleaned.
class CSamplerSpy : public Ogre::Sampler
{
public:
    bool IsDirty() const { return mDirty; }
    void Clean() { mDirty = false; }
};

constexpr int kWidth = 320;
constexpr int kHeight = 240;
const Ogre::ColourValue kBackground(0.5f, 0.5f, 0.5f);

// The test font: 'A' an 8x12 rectangle whose ink is the inner 4x8 (a
// transparent border for the outline to show in), 'B' a solid 6x12 rectangle,
// kerning A->B -4. Texture 32x16.
std::string BlocksTexture()
{
    return MakeTga(32, 16, [](int x, int y) {
        if (x < 8 && y < 12)
            return x >= 2 && x < 6 && y >= 2 && y < 10 ? 255 : 0;
        if (x >= 8 && x < 14 && y < 12)
            return 255;
        return 0;
    });
}

std::string BlocksFont(const std::string& texture)
{
    return MakeFontFile({{'A', 1, 2, 0, 0, 8, 12, 10}, {'B', 0, 2, 8, 0, 6, 12, 8}}, {{'A', 'B', -4}}, texture);
}

class TextureTextTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = "/tmp/mirel-text-test-XXXXXX";
        ASSERT_NE(mkdtemp(s_Folder.data()), nullptr);
        WriteFile("Blocks.fnt", BlocksFont(BlocksTexture()));
        // External texture beside the font; the embedded image is left out.
        WriteFile("Ext.fnt", BlocksFont(std::string()));
        WriteFile("Ext.tga", BlocksTexture());
        WriteFile("BlocksOutline.tga", MakeTga(32, 16, [](int, int) { return 255; }));

        s_pEngine = new CHeadlessEngine("text-test.log", &s_Lines);
        Ogre::Root* pRoot = &s_pEngine->GetRoot();
        pRoot->loadPlugin(std::string(MIREL_OGRE_PLUGIN_DIR) + "/RenderSystem_GL3Plus");
        pRoot->loadPlugin(std::string(MIREL_OGRE_PLUGIN_DIR) + "/Codec_FreeImage");
        pRoot->setRenderSystem(pRoot->getAvailableRenderers().front());
        pRoot->initialise(false);
        s_pWindow = pRoot->createRenderWindow("Text test", kWidth, kHeight, false);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat", "Zip", "General");
        groups.addResourceLocation(s_Folder, "FileSystem", "General");
        // As the application does: the archive's shader versions of the engine's
        // fallback materials fill the engine's own.
        Ogre::ScriptCompilerManager::getSingleton().setListener(&s_FallbackMaterials);
        groups.initialiseAllResourceGroups();

        s_pSceneManager = pRoot->createSceneManager();
        Ogre::Camera* pCamera = s_pSceneManager->createCamera("Camera");
        s_pSceneManager->getRootSceneNode()->createChildSceneNode()->attachObject(pCamera);
        s_pWindow->addViewport(pCamera)->setBackgroundColour(kBackground);
        TextureText::SetOriginalViewportSize(kWidth, kHeight);

        s_pOutlined = new TextureFont();
        ASSERT_TRUE(s_pOutlined->LoadFromFile("Blocks.fnt", "BlocksOutline.tga"));
        s_pPlain = new TextureFont();
        ASSERT_TRUE(s_pPlain->LoadFromFile("Blocks.fnt", ""));
        // The screen font the content builder makes from DejaVu, with its outline.
        s_pDejaVu = new TextureFont();
        ASSERT_TRUE(s_pDejaVu->LoadFromFile("app_system_font.fnt", ""));
        s_pDejaVuOutlined = new TextureFont();
        ASSERT_TRUE(s_pDejaVuOutlined->LoadFromFile("app_system_font.fnt", "Outline.dds"));
    }

    static void TearDownTestSuite()
    {
        delete s_pOutlined;
        delete s_pPlain;
        delete s_pDejaVu;
        delete s_pDejaVuOutlined;
        delete s_pEngine;
        RemoveTree(s_Folder);
    }

    // A text's entity outlives the text with its last quads: hide those of
    // this test from the next.
    void TearDown() override
    {
        for (const auto& [name, pEntity] : s_pSceneManager->getMovableObjects("Entity"))
            pEntity->setVisible(false);
    }

    static void WriteFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(s_Folder + "/" + name, std::ios::binary) << bytes;
    }

    // Renders one frame and keeps its pixels, rows from the top.
    void Render()
    {
        s_pWindow->update(false);
        m_Image.create(Ogre::PF_BYTE_RGBA, kWidth, kHeight);
        s_pWindow->copyContentsToMemory(Ogre::Box(0, 0, kWidth, kHeight), m_Image.getPixelBox(), Ogre::RenderTarget::FB_BACK);
    }

    Ogre::ColourValue At(int x, int y) const { return m_Image.getColourAt(x, y, 0); }

    // Pixels of the frame that match, and the box round them.
    template <typename Match>
    int Count(Match match, Ogre::Rect* pBox = nullptr) const
    {
        int count = 0;
        Ogre::Rect box(kWidth, kHeight, -1, -1);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (!match(At(x, y)))
                    continue;
                ++count;
                box.left = std::min<long>(box.left, x);
                box.top = std::min<long>(box.top, y);
                box.right = std::max<long>(box.right, x);
                box.bottom = std::max<long>(box.bottom, y);
            }
        }
        if (pBox)
            *pBox = box;
        return count;
    }

    static bool Near(const Ogre::ColourValue& a, const Ogre::ColourValue& b)
    {
        return std::abs(a.r - b.r) < 0.05f && std::abs(a.g - b.g) < 0.05f && std::abs(a.b - b.b) < 0.05f;
    }

    // Ink of the white text, the black outline, or the untouched background.
    void ExpectColour(int x, int y, const Ogre::ColourValue& expected)
    {
        EXPECT_TRUE(Near(At(x, y), expected)) << "at (" << x << ", " << y << "): " << At(x, y) << ", want " << expected;
    }

    static inline std::string s_Folder;
    static inline CLogLines s_Lines;
    static inline CFallbackMaterials s_FallbackMaterials;
    static inline CHeadlessEngine* s_pEngine = nullptr;
    static inline Ogre::RenderWindow* s_pWindow = nullptr;
    static inline Ogre::SceneManager* s_pSceneManager = nullptr;
    static inline TextureFont* s_pOutlined = nullptr;
    static inline TextureFont* s_pPlain = nullptr;
    static inline TextureFont* s_pDejaVu = nullptr;
    static inline TextureFont* s_pDejaVuOutlined = nullptr;
    Ogre::Image m_Image;
};
} // namespace

TEST_F(TextureTextTest, DrawsInkInTheGlyphBoxWithAndWithoutOutline)
{
    const Ogre::ColourValue white = Ogre::ColourValue::White;
    const Ogre::ColourValue black = Ogre::ColourValue::Black;
    EXPECT_TRUE(s_Lines.Contains("TextureFont::Load: Loading internal texture."));

    TextureText outlined;
    outlined.SetFont(s_pOutlined);
    TextureText plain;
    plain.SetFont(s_pPlain);

    // 'A' at (100, 50), size 2: the quad covers x 102..118, y 54..78 and the ink
    // its inner x 106..114, y 58..74.
    outlined.AddText(100, 50, u"A", white, 2.0f);
    outlined.Update();
    plain.Update();
    Render();
    ExpectColour(110, 66, white);
    ExpectColour(103, 56, black); // the outline around the ink
    ExpectColour(116, 76, black);
    ExpectColour(99, 66, kBackground);
    ExpectColour(120, 66, kBackground);
    ExpectColour(110, 80, kBackground);

    // Without an outline the material loses its "Shadow" pass, not "Main".
    Ogre::MaterialPtr pOutlined = Ogre::MaterialManager::getSingleton().getByName(outlined.GetMaterialName());
    Ogre::MaterialPtr pPlain = Ogre::MaterialManager::getSingleton().getByName(plain.GetMaterialName());
    ASSERT_TRUE(pOutlined && pPlain);
    ASSERT_EQ(pOutlined->getTechnique(0)->getNumPasses(), 2u);
    EXPECT_EQ(pOutlined->getTechnique(0)->getPass(0)->getTextureUnitState(0)->getTextureName(), "BlocksOutline.tga");
    ASSERT_EQ(pPlain->getTechnique(0)->getNumPasses(), 1u);
    EXPECT_EQ(pPlain->getTechnique(0)->getPass(0)->getName(), "Main");

    outlined.Clear();
    outlined.Update();
    plain.Clear();
    plain.AddText(100, 50, u"A", white, 2.0f);
    plain.Update();
    Render();
    ExpectColour(110, 66, white);
    ExpectColour(103, 56, kBackground);
    ExpectColour(116, 76, kBackground);

    // An outline that names no texture draws nothing either: no dark box
    // behind the glyph.
    plain.Clear();
    plain.Update();
    TextureFont unresolved;
    ASSERT_TRUE(unresolved.LoadFromFile("Blocks.fnt", "NoSuchOutline.tga"));
    TextureText missingOutline;
    missingOutline.SetFont(&unresolved);
    missingOutline.AddText(100, 50, u"A", white, 2.0f);
    missingOutline.Update();
    Render();
    ExpectColour(110, 66, white);
    ExpectColour(103, 56, kBackground);
    ExpectColour(116, 76, kBackground);
    missingOutline.Clear();
    missingOutline.Update();

    // The outline pass goes by its name wherever it stands in the material.
    Ogre::Technique* pFont = Ogre::MaterialManager::getSingleton().getByName("Font")->getTechnique(0);
    pFont->movePass(0, 1);
    ASSERT_EQ(pFont->getPass(1)->getName(), "Shadow");
    TextureText reordered;
    reordered.SetFont(s_pPlain);
    reordered.Update();
    Ogre::MaterialPtr pReordered = Ogre::MaterialManager::getSingleton().getByName(reordered.GetMaterialName());
    pFont->movePass(1, 0); // the outline under the glyphs again, for the next tests
    ASSERT_EQ(pReordered->getTechnique(0)->getNumPasses(), 1u);
    EXPECT_EQ(pReordered->getTechnique(0)->getPass(0)->getName(), "Main");
}

TEST_F(TextureTextTest, KerningMovesTheNextGlyphAndMeasuringMatchesDrawing)
{
    TextureText text;
    text.SetFont(s_pPlain);
    const Ogre::ColourValue white = Ogre::ColourValue::White;
    // "AB" at (100, 120): after A's advance of 10 the pair's -4 puts B at pen 6,
    // so B covers x 112..124 (without kerning it would start at 120).
    EXPECT_FLOAT_EQ(text.AddText(100, 120, u"AB", white, 2.0f, true), (10 - 4 + 8) * 2.0f);
    // "BA" has no pair: A's quad starts at 100 + (8 + 1) x 2.
    text.AddText(100, 160, u"BA", white, 2.0f);
    // A character without a glyph is drawn with the font's first glyph ('A'),
    // and measured as such.
    EXPECT_FLOAT_EQ(text.AddText(200, 50, u"\u263A", white, 2.0f, true), 20.0f);
    EXPECT_FLOAT_EQ(text.MeasureText(u"\u263AB", 1.0f), 10.0f - 4.0f + 8.0f);
    // Centred on x = 160 and bottom-aligned on y = 230: B's 16 pixels of advance
    // put its 12-pixel quad at x 152..164, its line of 14 x 2 above the anchor
    // (y 206..230).
    text.AddTextInBox(160, 230, 0.5f, 1.0f, u"B", white, 2.0f);
    text.Update();
    Render();
    ExpectColour(153, 208, white);
    ExpectColour(161, 228, white);
    ExpectColour(150, 218, kBackground);
    ExpectColour(166, 218, kBackground);
    ExpectColour(158, 203, kBackground);
    ExpectColour(158, 232, kBackground);
    ExpectColour(114, 136, white);
    ExpectColour(116, 136, white);
    ExpectColour(126, 136, kBackground);
    ExpectColour(103, 176, white);    // B of "BA"
    ExpectColour(124, 176, white);    // A's ink at 118 + 4 .. 118 + 12
    ExpectColour(120, 176, kBackground); // A's transparent border
    ExpectColour(210, 66, white);
}

TEST_F(TextureTextTest, LongTextsKeepTheirQuadsAndTheMeshGrowsInSteps)
{
    TextureText text;
    text.SetFont(s_pPlain);
    const Ogre::ColourValue white = Ogre::ColourValue::White;

    // Transparent entries are not added and do not count.
    EXPECT_EQ(text.AddText(0, 0, u"AAAA", Ogre::ColourValue(1, 1, 1, 0), 1.0f, true), 0.0f);
    EXPECT_EQ(text.GetCharacterCount(), 0u);
    text.AddText(-1000, 0, u"AAAAAAAAAAAA", white);
    text.Update();
    EXPECT_EQ(text.GetCapacity(), 1012u);
    text.Clear();
    text.AddText(-1000, 0, WString(1011, u'A'), white);
    text.Update();
    EXPECT_EQ(text.GetCapacity(), 1012u);
    text.Clear();
    text.AddText(-1000, 0, WString(1012, u'A'), white);
    text.Update();
    EXPECT_EQ(text.GetCapacity(), 2012u);

    // Past 16384 characters the quads still index their own vertices: the 'A'
    // drawn after 16400 off-screen ones shows where it belongs.
    text.Clear();
    text.AddText(-100000, 0, WString(16400, u'A'), white);
    text.AddText(100, 180, u"A", white, 2.0f);
    text.Update();
    EXPECT_EQ(text.GetQuadCount(), 16401u);
    EXPECT_EQ(text.GetIndexType(), Ogre::HardwareIndexBuffer::IT_32BIT);
    Render();
    ExpectColour(110, 196, white);
}

// Text is drawn every frame: once the mesh is made, a frame of the same texts
// allocates nothing and does not touch the glyph texture's sampler (setting it
// makes the render system send its state again).
TEST_F(TextureTextTest, ASteadyFrameAllocatesNothingAndLeavesTheSamplerAlone)
{
    TextureText text;
    text.SetFont(s_pPlain);
    const Ogre::ColourValue white = Ogre::ColourValue::White;
    const WString line = u"A line of text well past any short-string buffer";
    const std::string narrow = "Narrow text, also past the short-string buffer";
    const WString boxed = u"Boxed text past the short-string buffer";
    auto frame = [&] {
        text.AddText(10, 10, line, white, 1.0f, true);
        text.AddString(10, 30, narrow, white);
        text.AddTextInBox(160, 120, 0.5f, 0.5f, boxed, white);
        text.Update();
        text.Clear();
    };
    frame();
    frame();
    Ogre::TextureUnitState* pUnit =
        text.GetEntity()->getSubEntity(0)->getMaterial()->getTechnique(0)->getPass("Main")->getTextureUnitState(0);
    const Ogre::SamplerPtr pSampler = pUnit->getSampler();
    auto pSpy = std::make_shared<CSamplerSpy>();
    pUnit->setSampler(pSpy);
    pSpy->Clean();

    const size_t before = AllocationsOnThisThread();
    frame();
    EXPECT_EQ(AllocationsOnThisThread() - before, 0u);
    EXPECT_FALSE(pSpy->IsDirty());
    EXPECT_EQ(text.GetQuadCount(), line.size() + narrow.size() + boxed.size());

    // The render system takes only its own samplers.
    pUnit->setSampler(pSampler);
    // A new filtering is applied once.
    text.SetTextureFiltering(Ogre::TFO_NONE);
    frame();
    EXPECT_EQ(pUnit->getTextureFiltering(Ogre::FT_MIN), Ogre::FO_POINT);
    EXPECT_EQ(pUnit->getTextureFiltering(Ogre::FT_MIP), Ogre::FO_NONE);
}

TEST_F(TextureTextTest, FontFilesWithExternalTexturesKerningAndFailures)
{
    TextureFont font;
    s_Lines.Clear();
    ASSERT_TRUE(font.LoadFromFile("Ext.fnt", ""));
    EXPECT_TRUE(s_Lines.Contains("TextureFont::Load: External texture used."));
    EXPECT_EQ(font.GetTextureName(), "Ext.tga");
    EXPECT_EQ(font.GetLineHeight(), 14);

    EXPECT_FALSE(font.LoadFromFile("Missing.fnt", ""));
    EXPECT_TRUE(s_Lines.Contains("[EXCEPTION] FAILED to load font file: Missing.fnt"));

    // No external texture and no image: the engine's decoding fails, reported as false.
    WriteFile("NoImage.fnt", MakeFontFile({{'A', 0, 0, 0, 0, 4, 4, 5}}, {}));
    Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup("General");
    EXPECT_FALSE(font.LoadFromFile("NoImage.fnt", ""));
    EXPECT_TRUE(s_Lines.Contains("[EXCEPTION] FAILED to load font file: NoImage.fnt"));

    // Repeated pair: the second amount wins; repeated code: the later glyph wins.
    const std::string texture = BlocksTexture();
    const std::string bytes = MakeFontFile({{'a', 0, 0, 0, 0, 8, 12, 10}, {'b', 0, 0, 8, 0, 6, 12, 9},
                                               {'b', 0, 0, 8, 0, 6, 12, 9}},
        {{'a', 'b', -5}, {'a', 'b', -2}}, texture);
    TextureFont pairs;
    ASSERT_TRUE(pairs.Load(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    TextureText text;
    text.SetFont(&pairs);
    EXPECT_FLOAT_EQ(text.MeasureText(u"ab", 1.5f), 25.5f);

    std::string version2 = bytes;
    version2[4] = '2';
    TextureFont rejected;
    EXPECT_FALSE(rejected.Load(reinterpret_cast<const std::uint8_t*>(version2.data()), version2.size()));
    EXPECT_EQ(rejected.GetGlyph('a'), nullptr);

    // An embedded image whose header claims sides its bytes do not hold is
    // refused before the decoder would allocate for them.
    std::string wide = texture;
    wide[12] = wide[13] = wide[14] = wide[15] = '\xff';
    const std::string hostile = MakeFontFile({{'a', 0, 0, 0, 0, 8, 12, 10}}, {}, wide);
    TextureFont refused;
    EXPECT_FALSE(refused.Load(reinterpret_cast<const std::uint8_t*>(hostile.data()), hostile.size()));
    EXPECT_TRUE(s_Lines.Contains("refused: TGA of 65535 x 65535 pixels"));

    const std::string name = pairs.GetTextureName();
    ASSERT_TRUE(Ogre::TextureManager::getSingleton().resourceExists(name, "General"));
    pairs.Unload();
    EXPECT_FALSE(Ogre::TextureManager::getSingleton().resourceExists(name, "General"));
    EXPECT_EQ(pairs.GetGlyph('a'), nullptr);

    // Reloading a font replaces its texture in the engine instead of adding one
    // per load, whether the texture is embedded or beside the font file.
    auto textureCount = [] {
        size_t count = 0;
        for ([[maybe_unused]] const auto& resource : Ogre::TextureManager::getSingleton().getResourceIterator())
            ++count;
        return count;
    };
    for (const char* file : {"Blocks.fnt", "Ext.fnt"}) {
        SCOPED_TRACE(file);
        TextureFont reloaded;
        ASSERT_TRUE(reloaded.LoadFromFile(file, ""));
        const size_t loaded = textureCount();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(reloaded.LoadFromFile(file, ""));
        EXPECT_EQ(textureCount(), loaded);
        ASSERT_TRUE(reloaded.Load(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_EQ(textureCount(), loaded);
        reloaded.Unload();
    }
}

TEST_F(TextureTextTest, MaterialClonesKeepTexturesTypesAndLargeShaderConstants)
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    Ogre::MaterialPtr pSource = materials.create("HelperSource", "General");
    Ogre::Pass* pPass = pSource->getTechnique(0)->getPass(0);
    pPass->createTextureUnitState("Ext.tga")->setName("Diffuse");
    Ogre::TextureUnitState* pEnv = pPass->createTextureUnitState();
    pEnv->setName("Env");
    pEnv->setTextureName("Ext.tga", Ogre::TEX_TYPE_CUBE_MAP);
    pPass->setDiffuse(Ogre::ColourValue(0.25f, 0.5f, 0.75f));
    pSource->getTechnique(0)->createPass(); // more passes than some targets

    // A clone whose texture is changed at run time keeps that change when the
    // same name is cloned again.
    ASSERT_TRUE(CloneMaterial("HelperSource", "HelperClone"));
    materials.getByName("HelperClone")->getTechnique(0)->getPass(0)->getTextureUnitState("Diffuse")->setTextureName(
        "BlocksOutline.tga");
    ASSERT_TRUE(CloneMaterial("HelperSource", "HelperClone"));
    Ogre::MaterialPtr pClone = materials.getByName("HelperClone");
    EXPECT_EQ(pClone->getTechnique(0)->getPass(0)->getTextureUnitState("Diffuse")->getTextureName(), "BlocksOutline.tga");
    EXPECT_FALSE(CloneMaterial("NoSuchMaterial", "HelperClone2"));

    // Copying onto a one-pass target: the cube map stays a cube map, the
    // settings of the source's last pass reach every target pass, and the
    // missing second pass is no fault.
    Ogre::MaterialPtr pTarget = materials.create("HelperTarget", "General");
    Ogre::TextureUnitState* pTargetEnv = pTarget->getTechnique(0)->getPass(0)->createTextureUnitState("Ext.tga");
    pTargetEnv->setName("Env");
    CopyTechniqueProperties(pSource->getTechnique(0), pTarget->getTechnique(0));
    EXPECT_EQ(pTargetEnv->getTextureType(), Ogre::TEX_TYPE_CUBE_MAP);
    EXPECT_EQ(pTarget->getTechnique(0)->getPass(0)->getDiffuse(), Ogre::ColourValue::White);

    s_Lines.Clear();
    CopyCloneProperties("HelperSource", "Nowhere");
    EXPECT_TRUE(s_Lines.Contains("Failed to find material Nowhere on clone properties"));

    // A bone-matrix array of 1600 floats arrives whole, and its neighbour untouched.
    Ogre::HighLevelGpuProgramPtr pProgram = Ogre::HighLevelGpuProgramManager::getSingleton().createProgram(
        "HelperBones", "General", "glsl", Ogre::GPT_VERTEX_PROGRAM);
    pProgram->setSource("#version 150\nuniform mat4 bones[100];\nuniform vec4 tint;\nin vec4 vertex;\n"
                        "void main() { gl_Position = bones[int(vertex.w)] * vertex * tint; }\n");
    pProgram->load();
    Ogre::GpuProgramParametersSharedPtr pFrom = pProgram->createParameters();
    Ogre::GpuProgramParametersSharedPtr pTo = pProgram->createParameters();
    std::vector<float> bones(1600);
    for (size_t i = 0; i < bones.size(); ++i)
        bones[i] = static_cast<float>(i) + 0.5f;
    pFrom->setNamedConstant("bones", bones.data(), 1600, 1);
    pFrom->setNamedConstant("tint", Ogre::Vector4(1, 2, 3, 4));
    CopyGpuProgramParameters(pFrom, pTo);
    const Ogre::GpuConstantDefinition& to = pTo->getConstantDefinition("bones");
    ASSERT_EQ(to.elementSize * to.arraySize, 1600u);
    for (size_t i = 0; i < bones.size(); ++i)
        ASSERT_EQ(pTo->getFloatPointer(to.physicalIndex)[i], bones[i]) << i;
    const Ogre::GpuConstantDefinition& tint = pTo->getConstantDefinition("tint");
    EXPECT_EQ(pTo->getFloatPointer(tint.physicalIndex)[3], 4.0f);

    // Samplers are int constants whose value is the texture unit: a clone with
    // another unit layout keeps its own ("Bump" on unit 2 stays there), while
    // the other int constants are copied.
    Ogre::HighLevelGpuProgramPtr pUnits = Ogre::HighLevelGpuProgramManager::getSingleton().createProgram(
        "HelperUnits", "General", "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
    pUnits->setSource("#version 150\nuniform sampler2D Diffuse;\nuniform sampler2D Bump;\nuniform int steps;\n"
                      "out vec4 colour;\nvoid main() { colour = texture(Diffuse, vec2(0.5)) * texture(Bump, vec2(0.5)) "
                      "* float(steps); }\n");
    pUnits->load();
    Ogre::GpuProgramParametersSharedPtr pSourceUnits = pUnits->createParameters();
    Ogre::GpuProgramParametersSharedPtr pTargetUnits = pUnits->createParameters();
    pSourceUnits->setNamedConstant("Diffuse", 0);
    pSourceUnits->setNamedConstant("Bump", 1);
    pSourceUnits->setNamedConstant("steps", 7);
    pTargetUnits->setNamedConstant("Diffuse", 0);
    pTargetUnits->setNamedConstant("Bump", 2);
    CopyGpuProgramParameters(pSourceUnits, pTargetUnits);
    auto intOf = [&](const char* name) {
        return *pTargetUnits->getIntPointer(pTargetUnits->getConstantDefinition(name).physicalIndex);
    };
    EXPECT_EQ(intOf("Bump"), 2);
    EXPECT_EQ(intOf("Diffuse"), 0);
    EXPECT_EQ(intOf("steps"), 7);
}

TEST_F(TextureTextTest, TheTuningEditorDrawsItsRowsAroundTheCursor)
{
    TuningControl tree;
    CLeafInfo bounded;
    bounded.m_bHasMinimum = true;
    tree.GetRoot().Insert({"Fog", "Start"}, bounded, {10.0f});
    CLeafInfo vector;
    vector.m_bVector = true;
    tree.GetRoot().Insert({"Waves"}, vector, {1.0f, 2.0f})->SetExpanded(true);
    CLeafInfo flag;
    flag.m_iType = CLeafInfo::TypeBool;
    tree.GetRoot().Insert({"On"}, flag, {1.0f});
    tree.GetRoot().SetExpanded(true);
    // Rows: root, Fog, Fog.Start, Waves, Waves[0], Waves[1], On.
    tree.RefreshEditor({"Fog", "Start"}, -1);
    ASSERT_EQ(tree.GetCursorRow(), 2);

    TuningControl::EditorStyle style;
    style.m_fLeft = 10.7f;
    style.m_fTop = 100.0f;
    style.m_iIndent = 16;
    style.m_fLineSpacing = 1.0f;
    style.m_iRowWindow = 3;
    TextureText text;
    text.SetFont(s_pPlain); // line height 14; every character here advances 10
    tree.GetRoot().Draw(text, style, 0, 0, "", tree.GetCursorRow(), true);

    struct SPiece
    {
        std::string m_Text;
        float m_fX;
        float m_fY;
    };
    // Row 6 is more than three rows from the cursor: not drawn.
    const std::vector<SPiece> expected = {
        {"- ", 10, 72},
        {"- Fog", 26, 86},
        {"Start = ", 42, 100},
        {"10", 122, 100},
        {"(1 [0 - ..])", 142, 100}, // the cursor's row shows its details
        {"- Waves ", 26, 114},
        {"(..)", 106, 114},
        {"[0] = ", 42, 128},
        {"1", 102, 128},
        {"[1] = ", 42, 142},
        {"2", 102, 142},
    };
    const std::span<const TextureText::CEntry> entries = text.GetEntries();
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].m_Text, Utf8ToUtf16(expected[i].m_Text)) << i;
        EXPECT_EQ(entries[i].m_fX, expected[i].m_fX) << expected[i].m_Text;
        EXPECT_EQ(entries[i].m_fY, expected[i].m_fY) << expected[i].m_Text;
    }
    // The selected row is highlighted and opaque; the others keep their colours.
    const Ogre::ColourValue highlighted(std::fmin(style.m_NameColour[0] + style.m_Highlight[0], 1.0f),
        std::fmin(style.m_NameColour[1] + style.m_Highlight[1], 1.0f),
        std::fmin(style.m_NameColour[2] + style.m_Highlight[2], 1.0f), 1.0f);
    EXPECT_EQ(entries[2].m_Colour, highlighted);
    EXPECT_EQ(entries[7].m_Colour,
        Ogre::ColourValue(style.m_NameColour[0], style.m_NameColour[1], style.m_NameColour[2], style.m_NameColour[3]));
    text.Update();
    EXPECT_EQ(text.GetQuadCount(), 2u + 5 + 8 + 2 + 12 + 8 + 4 + 6 + 1 + 6 + 1);
}

TEST_F(TextureTextTest, TheDejaVuScreenFontDrawsInItsBoxWithOutlineAndKerning)
{
    const Ogre::ColourValue white = Ogre::ColourValue::White;
    auto ink = [](const Ogre::ColourValue& c) { return c.r > 0.9f && c.g > 0.9f && c.b > 0.9f; };
    auto dark = [](const Ogre::ColourValue& c) { return c.r < 0.2f && c.g < 0.2f && c.b < 0.2f; };
    auto touched = [](const Ogre::ColourValue& c) { return std::abs(c.r - 0.5f) > 0.03f; };
    const TextureFont::CGlyph* pH = s_pDejaVu->GetGlyph('H');
    ASSERT_NE(pH, nullptr);

    // "HH" at (40, 40), size 2: everything drawn lies in the glyph quads' box.
    TextureText plain;
    plain.SetFont(s_pDejaVu);
    const float width = plain.AddText(40, 40, u"HH", white, 2.0f, true);
    plain.Update();
    Render();
    const float left = 40 + pH->m_fOffsetX * 2;
    const float top = 40 + pH->m_fOffsetY * 2;
    const float right = 40 + (pH->m_fAdvance + pH->m_fOffsetX + pH->m_fWidth) * 2;
    const float bottom = top + pH->m_fHeight * 2;
    EXPECT_NEAR(width, pH->m_fAdvance * 4, 1e-4f);
    Ogre::Rect box;
    EXPECT_GT(Count(ink, &box), 200);
    Ogre::Rect drawn;
    Count(touched, &drawn);
    EXPECT_GE(drawn.left, left - 1);
    EXPECT_LE(drawn.right, right + 1);
    EXPECT_GE(drawn.top, top - 1);
    EXPECT_LE(drawn.bottom, bottom + 1);
    // The ink is the two letters' stems: it spans most of the advance.
    EXPECT_GT(box.width(), pH->m_fAdvance * 2);
    EXPECT_EQ(Count(dark), 0);

    // With the outline the glyphs get a dark rim, still inside their quads.
    plain.Clear();
    plain.Update();
    TextureText outlined;
    outlined.SetFont(s_pDejaVuOutlined);
    outlined.AddText(40, 40, u"HH", white, 2.0f);
    outlined.Update();
    Render();
    EXPECT_GT(Count(ink), 200);
    EXPECT_GT(Count(dark, &box), 100);
    EXPECT_GE(box.left, left - 1);
    EXPECT_LE(box.right, right + 1);

    // Kerning: "LT" pulls the T in by the pair's amount (size 3) against an L and
    // a T drawn apart at the L's plain advance.
    outlined.Clear();
    outlined.Update();
    const TextureFont::CGlyph* pL = s_pDejaVu->GetGlyph('L');
    ASSERT_NE(pL, nullptr);
    const float kern = pL->KerningBefore('T');
    ASSERT_LT(kern, 0.0f) << "the font has no L-T pair";
    plain.Clear();
    plain.AddText(20, 20, u"LT", white, 3.0f);
    plain.Update();
    Render();
    Ogre::Rect kerned;
    Count(ink, &kerned);
    plain.Clear();
    plain.AddText(20, 20, u"L", white, 3.0f);
    plain.AddText(20 + pL->m_fAdvance * 3, 20, u"T", white, 3.0f);
    plain.Update();
    Render();
    Ogre::Rect apart;
    Count(ink, &apart);
    EXPECT_EQ(kerned.left, apart.left);
    EXPECT_NEAR(static_cast<float>(apart.right - kerned.right), -kern * 3, 1.0f);
    EXPECT_FLOAT_EQ(plain.MeasureText(u"LT", 3.0f), (pL->m_fAdvance + kern + s_pDejaVu->GetGlyph('T')->m_fAdvance) * 3);
}
