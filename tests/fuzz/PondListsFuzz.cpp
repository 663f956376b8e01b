// The pond's scene list and mip-map bias list readers take whatever the files
// hold: the input up to its first NUL byte is "pond_scenes.txt", the rest
// "mipmaps.txt", both read through the resource system as the pond reads them,
// the biases bound against a scene of a dozen named entities in a root without
// a render system. Every outcome is rows of at least four fields, bound keys
// that can change, or an engine exception; never a crash or a hang.
#include "Engine/TuningControl/TuningControl.h"
#include "Engine/util/ResourceText.h"
#include "FuzzTempFolder.h"
#include "HeadlessEngine.h"
#include "pond/MipMapBiases.h"
#include "pond/SceneList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

namespace
{
struct CEngine
{
    CEngine()
    {
        m_Engine.StandInForRenderSystem();
        m_Folder = MakeFuzzTempFolder("pond-lists-fuzz");
        std::ofstream(m_Folder + "pond_scenes.txt");
        std::ofstream(m_Folder + "mipmaps.txt");
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(m_Folder, "FileSystem", Ogre::RGN_DEFAULT);

        m_pScene = m_Engine.GetRoot().createSceneManager();
        Ogre::MeshPtr pMesh = Ogre::MeshManager::getSingleton().createManual("Square", Ogre::RGN_DEFAULT);
        pMesh->createSubMesh();
        pMesh->createSubMesh();
        pMesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -1, 1, 1, 1));
        int i = 0;
        for (const char* pName : {"Underwater01_PondBed", "PondBank", "BankStone01", "BankStone02",
                 "Underwater02_Stone01", "WaterfallRock01", "Waterlily01", "Waterlily02", "Duckweed01", "WaterSurface",
                 "Bbox001", "Fish01_body01"}) {
            Ogre::MaterialPtr pMaterial =
                Ogre::MaterialManager::getSingleton().create("Material" + std::to_string(i++), Ogre::RGN_DEFAULT);
            pMaterial->getTechnique(0)->getPass(0)->createTextureUnitState();
            pMaterial->getTechnique(0)->createPass()->createTextureUnitState();
            m_pScene->createEntity(pName, pMesh)->setMaterial(pMaterial);
        }
    }

    void Write(const char* pName, const char* pData, size_t size)
    {
        std::ofstream file(m_Folder + pName, std::ios::binary | std::ios::trunc);
        file.write(pData, static_cast<std::streamsize>(size));
    }

    CHeadlessEngine m_Engine{"fuzz.log"};
    std::string m_Folder;
    Ogre::SceneManager* m_pScene = nullptr;
};

CEngine& Engine()
{
    static CEngine* s_pEngine = new CEngine();
    return *s_pEngine;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    CEngine& engine = Engine();
    const char* pText = reinterpret_cast<const char*>(pData);
    const char* pSplit = static_cast<const char*>(std::memchr(pText, 0, size));
    const size_t sceneListSize = pSplit ? static_cast<size_t>(pSplit - pText) : size;
    engine.Write("pond_scenes.txt", pText, sceneListSize);
    engine.Write("mipmaps.txt", pSplit ? pSplit + 1 : pText, pSplit ? size - sceneListSize - 1 : 0);

    try {
        const SceneRows rows = ReadSceneRows("pond_scenes.txt");
        for (const std::vector<std::string>& row : rows) {
            if (row.size() < 4)
                std::abort();
        }
        if (SceneRowIndex(6, rows.size()) >= rows.size())
            std::abort();
    } catch (const Ogre::Exception&) {
        // No rows: an engine error is the answer.
    }

    TuningControl tuning;
    try {
        const std::vector<CMipMapPattern> patterns = ParseMipMapList(LoadStringsFromFile("mipmaps.txt"));
        BindMipMapBiases(patterns, engine.m_pScene, tuning);
        std::set<std::string> sections;
        for (const CMipMapPattern& pattern : patterns)
            sections.insert(pattern.m_Section);
        for (const std::string& section : sections) {
            tuning.GetParameter("MipMapBiases." + section).Set(0.5f);
            tuning.NotifyChanged("MipMapBiases." + section);
        }
    } catch (const Ogre::Exception&) {
        // Bad patterns are logged and left out; only an unreadable list raises.
    }
    return 0;
}
