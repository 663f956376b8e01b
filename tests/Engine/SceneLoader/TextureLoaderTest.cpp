// Textures under Xvfb with the real render system: files found by extension
// order, images carried in the pack, and maps whose texture is nowhere.
#include "LoaderTestEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace ScenePack;

namespace
{
class TextureLoaderTest : public CLoaderTest
{
protected:
    TextureLoaderTest() : CLoaderTest(true) {}

    // A 4x4 image of one colour in the codec's format ("png", "tga").
    static std::string Encode(const char* pType, std::uint8_t red, std::uint32_t side = 4)
    {
        Ogre::Image image(Ogre::PF_BYTE_RGBA, side, side);
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x)
                image.setColourAt(Ogre::ColourValue(red / 255.0f, 0.5f, 0.25f, 1.0f), x, y, 0);
        return image.encode(pType)->getAsString();
    }

    // An uncompressed 4x4 BGRA DDS file.
    static std::string Dds()
    {
        std::string bytes(128, '\0');
        const auto put = [&](size_t at, std::uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
        put(0, 0x20534444);
        put(4, 124);
        put(8, 0x1 | 0x2 | 0x4 | 0x1000);
        put(12, 4);
        put(16, 4);
        put(20, 16);
        put(76, 32);
        put(80, 0x41);
        put(88, 32);
        put(92, 0x00FF0000);
        put(96, 0x0000FF00);
        put(100, 0x000000FF);
        put(104, 0xFF000000);
        put(108, 0x1000);
        bytes.append(64, '\x80');
        return bytes;
    }

    static std::string UnitTexture(const std::string& material, const std::string& unit = "Diffuse")
    {
        return Ogre::MaterialManager::getSingleton().getByName(material)->getTechnique(0)->getPass(0)
            ->getTextureUnitState(unit)->getTextureName();
    }
};
} // namespace

// Files sit beside the pack but none has the requested name, so each lookup resolves by trying
// other extensions in the loader's own order.
TEST_F(TextureLoaderTest, FilesAreFoundInExtensionOrder)
{
    // Both files decode; the png and the file without an extension hold the same red-10 image.
    WriteFile("fish.png", Encode("png", 10));
    WriteFile("fish.dds", Dds());
    WriteFile("plain", Encode("png", 10));
    CSceneLoader loader;
    std::string resolved;
    // fish.tga does not exist, and fish.dds is chosen over fish.png, so .dds comes before .png in
    // the order tried.
    ASSERT_TRUE(loader.LoadTexture("fish.tga", resolved));
    EXPECT_EQ(resolved, "fish.dds");
    EXPECT_TRUE(Ogre::TextureManager::getSingleton().getByName("fish.dds", Ogre::RGN_AUTODETECT));

    // A ".pvr" comes first, but this one does not decode: logged, and the next one wins.
    WriteFile("fish.pvr", "PVR\3 not really");
    // Even the exact name fish.png loses to fish.dds, so the requested extension is not tried
    // first.
    ASSERT_TRUE(loader.LoadTexture("fish.png", resolved));
    EXPECT_EQ(resolved, "fish.dds");
    EXPECT_TRUE(m_Log.Contains("While loading fish.pvr:"));

    // Loaded already: found again without loading.
    const Ogre::TexturePtr pLoaded = Ogre::TextureManager::getSingleton().getByName("fish.dds", Ogre::RGN_AUTODETECT);
    // An unknown extension still finds fish.dds, and the pointer compared below shows the same
    // texture object is kept rather than loaded again.
    EXPECT_TRUE(loader.LoadTexture("fish.xyz", resolved));
    EXPECT_EQ(Ogre::TextureManager::getSingleton().getByName("fish.dds", Ogre::RGN_AUTODETECT), pLoaded);

    // With no extension, only the bare name is tried, and on failure resolved holds the requested
    // name.
    EXPECT_FALSE(loader.LoadTexture("plain", resolved));
    EXPECT_EQ(resolved, "plain");
    EXPECT_FALSE(loader.LoadTexture("nowhere.png", resolved));
}

TEST_F(TextureLoaderTest, MaterialUnitsTakeFilesCarriedImagesOrKeepTheTemplate)
{
    // The Bump unit is given template.png so that a map whose texture is found nowhere can be seen
    // to keep the template's texture.
    Ogre::MaterialPtr pTemplate = AddTemplate("Diffuse-Bump", {"Diffuse", "Bump"});
    WriteFile("template.png", Encode("png", 200));
    pTemplate->getTechnique(0)->getPass(0)->getTextureUnitState("Bump")->setTextureName("template.png");
    WriteFile("stone.png", Encode("png", 20));

    CSceneBuilder pack;
    pack.AddTextureImage("moss.tga", Encode("tga", 30));
    Material& stone = pack.AddMaterial("Stone");
    // stone.tga is not on disk, so this map resolves to stone.png by the extension search.
    CSceneBuilder::AddTextureMap(stone, "Diffuse", "stone.tga");
    CSceneBuilder::AddTextureMap(stone, "Bump", "lost.png");
    Material& moss = pack.AddMaterial("Moss");
    CSceneBuilder::AddTextureMap(moss, "Diffuse", "moss.tga");
    CSceneBuilder::AddTextureMap(moss, "Bump", "stone.png");
    // The map names the unit DiffuseAlpha and carries a second file name, giving two frames in
    // file order. The DiffuseAlpha template, which has only a Diffuse unit, is added before
    // LoadPack, so the checks read unit Diffuse.
    TextureMap& frames = CSceneBuilder::AddTextureMap(pack.AddMaterial("Flicker"), "DiffuseAlpha", "stone.png");
    frames.add_file_names("moss.tga");
    AddTemplate("DiffuseAlpha", {"Diffuse"});
    LoadPack(pack);

    EXPECT_EQ(UnitTexture("Stone"), "stone.png");
    // Found nowhere: the template's texture stays, with a log line.
    EXPECT_EQ(UnitTexture("Stone", "Bump"), "template.png");
    EXPECT_TRUE(m_Log.Contains("Texture lost.png not found."));
    // Carried in the pack.
    EXPECT_EQ(UnitTexture("Moss"), "moss.tga");
    EXPECT_TRUE(Ogre::TextureManager::getSingleton().getByName("moss.tga", Ogre::RGN_AUTODETECT));
    Ogre::TextureUnitState* pFrames = Ogre::MaterialManager::getSingleton().getByName("Flicker")->getTechnique(0)
                                          ->getPass(0)->getTextureUnitState("Diffuse");
    ASSERT_EQ(pFrames->getNumFrames(), 2u);
    EXPECT_EQ(pFrames->getFrameTextureName(0), "stone.png");
    EXPECT_EQ(pFrames->getFrameTextureName(1), "moss.tga");
}

// The carried PNG is only its 8-byte signature. Its failure must be logged, and building must go
// on to the geometry added after it.
TEST_F(TextureLoaderTest, CarriedImageThatDoesNotDecodeCostsOnlyItsTexture)
{
    AddTemplate("Diffuse", {"Diffuse"});
    CSceneBuilder pack;
    pack.AddTextureImage("broken.png", std::string("\x89PNG\r\n\x1a\n", 8));
    CSceneBuilder::AddTextureMap(pack.AddMaterial("Broken"), "Diffuse", "broken.png");
    pack.AddGeomObject("After");
    EXPECT_NO_THROW(LoadPack(pack));
    EXPECT_TRUE(m_Log.Contains("While loading broken.png:"));
    EXPECT_TRUE(m_pSceneManager->hasSceneNode("After"));
    // The test device (Mesa's llvmpipe) speaks GL 4: the largest limit.
    EXPECT_EQ(m_pLoader->GetMaxTextureSize(), 16384u);
}

TEST_F(TextureLoaderTest, HostileImagesAreRefusedBeforeDecodingAndKeepTheTemplate)
{
    // put and bigEndian take the bytes by value and return the changed copy, so calls nest and
    // each case starts from the unchanged dds, tga or png.
    const auto put = [](std::string bytes, size_t at, std::uint32_t value) {
        return bytes.replace(at, 4, reinterpret_cast<const char*>(&value), 4);
    };
    // The most significant byte is written first: 100000 (0x186A0) becomes 00 01 86 A0.
    const auto bigEndian = [](std::string bytes, size_t at, std::uint32_t value) {
        const char field[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return bytes.replace(at, 4, field, 4);
    };
    const std::string dds = Dds();
    // A hand-built TGA: an 18-byte header followed by 64 bytes of pixels.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = tga[13] = tga[14] = tga[15] = '\xff';
    tga[16] = 32;
    tga.append(64, '\x80');
    const std::string png = Encode("png", 10);
    const struct
    {
        const char* m_pName;
        std::string m_Bytes;
    } cases[] = {
        // 64 x 64 pixels of 4 bytes in a file that has 64 bytes of them.
        {"uncompressed.dds", put(put(dds, 12, 64), 16, 64)},
        {"cube.dds", put(put(put(dds, 12, 16384), 16, 16384), 112, 0x200)},
        {"volume.dds", put(put(dds, 24, 60000), 112, 0x200000)},
        {"no-levels.dds", put(put(dds, 28, 0), 108, 0x1000 | 0x400000)},
        {"wide.tga", tga},
        {"huge.png", bigEndian(bigEndian(png, 16, 100000), 20, 100000)},
        // Within the sides, but more pixels than its bytes could inflate to.
        {"dense.png", bigEndian(bigEndian(png, 16, 16384), 20, 16384)},
    };
    Ogre::MaterialPtr pTemplate = AddTemplate("Diffuse", {"Diffuse"});
    WriteFile("template.png", Encode("png", 200));
    pTemplate->getTechnique(0)->getPass(0)->getTextureUnitState("Diffuse")->setTextureName("template.png");
    // Each case is tried twice: as a file found by LoadTexture, then as an image carried in a pack
    // whose map declares 100000 x 100000. Both paths must log the refusal, and the pack path must
    // still build the geometry that comes after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        const std::string name = c.m_pName;
        // As a file beside the pack.
        m_Log.Clear();
        WriteFile(name, c.m_Bytes);
        CSceneLoader loader;
        std::string resolved;
        EXPECT_FALSE(loader.LoadTexture(name, resolved));
        EXPECT_TRUE(m_Log.Contains("While loading " + name + ":"));
        EXPECT_TRUE(m_Log.Contains("Image " + name + " refused"));
        // The file is removed and the resources reindexed before the pack carries an image under
        // the same name.
        std::filesystem::remove(m_ResourceDir + "/" + name);
        Reindex();

        // Carried in a pack, with the sides the map declares.
        m_Log.Clear();
        CSceneBuilder pack;
        pack.AddTextureImage(name, c.m_Bytes);
        TextureMap& map = CSceneBuilder::AddTextureMap(pack.AddMaterial("Hostile " + name), "Diffuse", name);
        map.set_width(100000);
        map.set_height(100000);
        pack.AddGeomObject("After " + name);
        // ASSERT rather than EXPECT, so a throw stops the loop instead of running later cases on a
        // half-loaded scene.
        ASSERT_NO_THROW(LoadPack(pack));
        // The refused image costs only its texture: the unit keeps the template's template.png.
        EXPECT_EQ(UnitTexture("Hostile " + name), "template.png");
        EXPECT_TRUE(m_Log.Contains("Image " + name + " refused"));
        EXPECT_TRUE(m_pSceneManager->hasSceneNode("After " + name));
    }
}
