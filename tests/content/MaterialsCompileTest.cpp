// Every material of the archive loads on the GL3Plus render system with all of
// its GLSL programs compiled and linked: the engine has no fixed function, so a
// material without working programs cannot be drawn at all.
#include "ContentEngine.h"

#include "Engine/SceneLoader/TextureKindTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
CContentEngine* s_pEngine = nullptr;

class MaterialsCompileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_pEngine = new CContentEngine(); }
    static void TearDownTestSuite()
    {
        delete s_pEngine;
        s_pEngine = nullptr;
    }
};

constexpr unsigned kPictureSize = 16;

// A square like DrawWith's for programs that skin: every vertex on blend index
// 0 at full weight, which an entity without a skeleton fills with its world matrix.
Ogre::MeshPtr SkinnedSquare()
{
    struct CVertex
    {
        float m_Position[3], m_Normal[3], m_TexCoord[2];
        std::uint8_t m_Bones[4];
        float m_Weights[4];
    };
    const CVertex vertices[4] = {{{-1, -1, 0}, {0, 0, 1}, {0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {{1, -1, 0}, {0, 0, 1}, {1, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}}, {{1, 1, 0}, {0, 0, 1}, {1, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {{-1, 1, 0}, {0, 0, 1}, {0, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}}};
    // Both windings, as in DrawWith.
    const std::uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual("MaterialsCompileTestSkinnedSquare", Ogre::RGN_DEFAULT);
    Ogre::SubMesh* pSubMesh = mesh->createSubMesh();
    pSubMesh->useSharedVertices = false;
    pSubMesh->vertexData = new Ogre::VertexData();
    Ogre::VertexDeclaration* pDeclaration = pSubMesh->vertexData->vertexDeclaration;
    pDeclaration->addElement(0, offsetof(CVertex, m_Position), Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    pDeclaration->addElement(0, offsetof(CVertex, m_Normal), Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    pDeclaration->addElement(0, offsetof(CVertex, m_TexCoord), Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES);
    pDeclaration->addElement(0, offsetof(CVertex, m_Bones), Ogre::VET_UBYTE4, Ogre::VES_BLEND_INDICES);
    pDeclaration->addElement(0, offsetof(CVertex, m_Weights), Ogre::VET_FLOAT4, Ogre::VES_BLEND_WEIGHTS);
    Ogre::HardwareVertexBufferSharedPtr pVertices = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        sizeof(CVertex), 4, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    pVertices->writeData(0, sizeof(vertices), vertices, true);
    pSubMesh->vertexData->vertexBufferBinding->setBinding(0, pVertices);
    pSubMesh->vertexData->vertexCount = 4;
    pSubMesh->indexData->indexBuffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_16BIT, 12, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    pSubMesh->indexData->indexBuffer->writeData(0, sizeof(indices), indices, true);
    pSubMesh->indexData->indexCount = 12;
    mesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -0.1f, 1, 1, 0.1f));
    mesh->load();
    return mesh;
}

bool Skins(const std::string& material)
{
    const Ogre::MaterialPtr pMaterial = Ogre::MaterialManager::getSingleton().getByName(material);
    if (!pMaterial)
        return false;
    pMaterial->load();
    if (!pMaterial->getBestTechnique())
        return false;
    for (const Ogre::Pass* pPass : pMaterial->getBestTechnique()->getPasses())
        if (pPass->hasVertexProgram() && pPass->getVertexProgram()->isSkeletalAnimationIncluded())
            return true;
    return false;
}

// One frame of a small square (with every vertex attribute the programs read)
// drawn with the material; the square covers the picture's centre.
std::vector<unsigned char> DrawWith(const std::string& material)
{
    Ogre::SceneManager* pScene = s_pEngine->GetSceneManager();
    static Ogre::Camera* s_pCamera = nullptr;
    if (!s_pCamera) {
        s_pCamera = pScene->createCamera("MaterialsCompileTestCamera");
        s_pCamera->setNearClipDistance(0.1f);
        pScene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, 5))->attachObject(s_pCamera);
        pScene->setAmbientLight(Ogre::ColourValue::White);
        pScene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, 10))->attachObject(pScene->createLight());
    }
    Ogre::MovableObject* pSquare = nullptr;
    Ogre::MeshPtr skinned;
    if (Skins(material)) {
        skinned = SkinnedSquare();
        Ogre::Entity* pEntity = pScene->createEntity(skinned);
        pEntity->setMaterialName(material);
        pSquare = pEntity;
    } else {
        Ogre::ManualObject* pManual = pScene->createManualObject();
        pManual->begin(material);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners) {
            pManual->position(corner[0], corner[1], 0);
            pManual->normal(0, 0, 1);
            pManual->tangent(1, 0, 0);
            pManual->colour(Ogre::ColourValue::White);
            pManual->textureCoord(corner[0] * 0.5f + 0.5f, corner[1] * 0.5f + 0.5f);
            pManual->textureCoord(corner[0] * 0.5f + 0.5f, corner[1] * 0.5f + 0.5f);
        }
        pManual->quad(0, 1, 2, 3);
        pManual->quad(0, 3, 2, 1);
        pManual->end();
        pSquare = pManual;
    }
    pScene->getRootSceneNode()->attachObject(pSquare);
    std::vector<unsigned char> picture;
    EXPECT_NO_THROW(picture = s_pEngine->Render(s_pCamera, kPictureSize, kPictureSize));
    pScene->destroyMovableObject(pSquare);
    if (skinned)
        Ogre::MeshManager::getSingleton().remove(skinned);
    return picture;
}

bool HasProgramError(const Ogre::GpuProgramPtr& program, std::string& why)
{
    if (!program)
        return false;
    program->load();
    if (program->hasCompileError() || !program->isSupported()) {
        why = program->getName() + " does not compile";
        return true;
    }
    return false;
}
} // namespace

// Not even a deprecated word: the engine's next version may not read it.
TEST_F(MaterialsCompileTest, ScriptsCompileWithoutAWarning)
{
    for (const std::string& line : s_pEngine->GetStartWarnings())
        ADD_FAILURE() << line;
}

TEST_F(MaterialsCompileTest, EveryMaterialHasCompiledProgramsOnEveryPass)
{
    int count = 0;
    for (const auto& [handle, resource] : Ogre::MaterialManager::getSingleton().getResourceIterator()) {
        auto material = Ogre::static_pointer_cast<Ogre::Material>(resource);
        // The engine's own built-in defaults are not ours.
        if (material->getOrigin().empty())
            continue;
        ++count;
        s_pEngine->ClearLog();
        material->load();
        SCOPED_TRACE(material->getName());
        ASSERT_FALSE(material->getSupportedTechniques().empty()) << material->getUnsupportedTechniquesExplanation();
        for (Ogre::Technique* pTechnique : material->getTechniques()) {
            for (Ogre::Pass* pPass : pTechnique->getPasses()) {
                EXPECT_TRUE(pPass->hasVertexProgram()) << "pass " << pPass->getName();
                EXPECT_TRUE(pPass->hasFragmentProgram()) << "pass " << pPass->getName();
                std::string why;
                if (pPass->hasVertexProgram()) {
                    EXPECT_FALSE(HasProgramError(pPass->getVertexProgram(), why)) << why;
                }
                if (pPass->hasFragmentProgram()) {
                    EXPECT_FALSE(HasProgramError(pPass->getFragmentProgram(), why)) << why;
                }
            }
        }
        // Programs link only when drawn: draw a square with the material. Any
        // word from the GLSL compiler, linker or validator is a fault: on another
        // driver it may be an error.
        DrawWith(material->getName());
        for (const std::string& line : s_pEngine->GetLog())
            EXPECT_TRUE(line.find("rror") == std::string::npos && line.find("GLSL") == std::string::npos) << line;
        for (const std::string& line : s_pEngine->GetWarnings())
            ADD_FAILURE() << line;
    }
    // The fallbacks, the font, the water and the 127 templates at least.
    EXPECT_GT(count, 130);
}

// The fish programs skin on the GPU: with a blend index and weight on every
// vertex the square stands where its entity is, lit.
TEST_F(MaterialsCompileTest, SkinnedTemplatesDrawWhereTheirEntityStands)
{
    for (const char* material : {"Mirelfish", "MirelfishEyes"}) {
        SCOPED_TRACE(material);
        const std::vector<unsigned char> picture = DrawWith(material);
        ASSERT_EQ(picture.size(), kPictureSize * kPictureSize * 3);
        const size_t centre = (kPictureSize / 2 * kPictureSize + kPictureSize / 2) * 3;
        EXPECT_GT(picture[centre] + picture[centre + 1] + picture[centre + 2], 200);
    }
}

// Whatever set of texture-map kinds a pack material has, the loader finds its
// template, with a unit for every kind on the first pass; see-through ones can
// reject pixels by alpha, opaque ones cannot (they never discard).
TEST_F(MaterialsCompileTest, EveryTemplateNameTheLoaderCanPickExistsWithItsUnits)
{
    const TextureKindTable table;
    const auto& kinds = table.GetKinds();
    ASSERT_EQ(kinds.size(), 7u);
    for (unsigned set = 0; set < (1u << kinds.size()); ++set) {
        std::vector<std::string> maps;
        for (size_t k = 0; k < kinds.size(); ++k)
            if (set & (1u << k))
                maps.push_back(kinds[k].m_Name);
        const std::string name = table.GetTemplateName(maps);
        SCOPED_TRACE(name);
        const Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(name);
        ASSERT_TRUE(material);
        Ogre::Pass* pPass = material->getTechnique(0)->getPass(0);
        for (const std::string& map : maps) {
            const std::string unit = map == "DiffuseAlpha" ? "Diffuse" : map == "Light" ? "Lightmap" : map;
            EXPECT_NE(pPass->getTextureUnitState(unit), nullptr) << unit;
        }
        const bool bSeeThrough = std::count(maps.begin(), maps.end(), "DiffuseAlpha") + std::count(maps.begin(), maps.end(), "Alpha") > 0;
        EXPECT_EQ(pPass->getFragmentProgramParameters()->_findNamedConstantDefinition("alphaRejection") != nullptr, bSeeThrough);
    }
}

// As in fixed-function lighting, self-illumination adds to the ambient light
// and the texture modulates the sum (clamped to white): a white self-lit
// surface shows its texture, not white.
TEST_F(MaterialsCompileTest, TemplatesModulateSelfIlluminationByTheTexture)
{
    const Ogre::ColourValue texel(0.2f, 0.4f, 0.6f);
    Ogre::Image image;
    image.create(Ogre::PF_BYTE_RGB, 4, 4);
    for (Ogre::uint32 y = 0; y < 4; ++y)
        for (Ogre::uint32 x = 0; x < 4; ++x)
            image.setColourAt(texel, x, y, 0);
    Ogre::TextureManager::getSingleton().loadImage("SelfLitTexel", Ogre::RGN_DEFAULT, image);
    const Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton()
                                           .getByName(TextureKindTable().GetTemplateName({"Diffuse"}))
                                           ->clone("SelfLit");
    Ogre::Pass* pPass = material->getTechnique(0)->getPass(0);
    pPass->getTextureUnitState("Diffuse")->setTextureName("SelfLitTexel");
    // Lights add nothing: only ambient and self-illumination light the square.
    pPass->setDiffuse(Ogre::ColourValue::Black);
    pPass->setSpecular(Ogre::ColourValue::Black);

    const struct
    {
        float m_fSelfIllumination;
        float m_fAmbient;
        float m_fLight; // what multiplies the texture
    } cases[] = {{1.0f, 0.0f, 1.0f}, {0.0f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.5f}, {1.0f, 1.0f, 1.0f}};
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << "self-illumination " << test.m_fSelfIllumination << ", ambient "
                                          << test.m_fAmbient);
        pPass->setSelfIllumination(Ogre::ColourValue(test.m_fSelfIllumination, test.m_fSelfIllumination,
            test.m_fSelfIllumination));
        pPass->setAmbient(Ogre::ColourValue(test.m_fAmbient, test.m_fAmbient, test.m_fAmbient));
        const std::vector<unsigned char> picture = DrawWith("SelfLit");
        ASSERT_EQ(picture.size(), kPictureSize * kPictureSize * 3);
        const size_t centre = (kPictureSize / 2 * kPictureSize + kPictureSize / 2) * 3;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(picture[centre + static_cast<size_t>(c)], texel[c] * test.m_fLight * 255.0f, 3.0f)
                << "channel " << c;
    }
}

// The font's embedded glyph picture and its outline decode as the engine reads
// them, at the same size.
TEST_F(MaterialsCompileTest, FontPicturesDecode)
{
    Ogre::DataStreamPtr stream = Ogre::ResourceGroupManager::getSingleton().openResource("app_system_font.fnt");
    const std::string font = stream->getAsString();
    ASSERT_GE(font.size(), 32u);
    std::int32_t header[6] = {};
    std::memcpy(header, font.data() + 8, sizeof(header));
    const size_t pictureAt = 32 + 32 * static_cast<size_t>(header[4]) + 8 * static_cast<size_t>(header[5]);
    ASSERT_EQ(font.size(), pictureAt + static_cast<size_t>(header[3]));
    std::string picture = font.substr(pictureAt);
    Ogre::DataStreamPtr pictureStream(new Ogre::MemoryDataStream(picture.data(), picture.size(), false, true));
    Ogre::Image glyphs;
    glyphs.load(pictureStream, "tga");
    EXPECT_EQ(glyphs.getWidth(), static_cast<Ogre::uint32>(header[1]));
    EXPECT_EQ(glyphs.getHeight(), static_cast<Ogre::uint32>(header[2]));
    EXPECT_TRUE(Ogre::PixelUtil::hasAlpha(glyphs.getFormat()));
    Ogre::Image outline;
    outline.load("Outline.png", Ogre::RGN_DEFAULT);
    EXPECT_EQ(outline.getWidth(), glyphs.getWidth());
    EXPECT_EQ(outline.getHeight(), glyphs.getHeight());
}
