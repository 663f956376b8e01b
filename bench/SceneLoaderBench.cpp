// Loading a writer-made pack of 200,000 triangles in 50 objects with 50
// textured materials (a 256x256 PNG carried in the pack for each): the time of
// one CSceneLoader::Load and the resident memory it leaves behind ("rss_mb",
// "rss_growth_mb"). Arg 0: plain "Diffuse" materials; arg 1: "Diffuse-Bump"
// ones, so every mesh also gets tangent frames.
//
// With DISPLAY set the textures go through the GL render system (a hidden
// window); without one the engine runs without a render system and the
// carried images are left out (the time is then meshes, nodes and materials).
//   xvfb-run -a build-<you>/bench/SceneLoaderBench
#include "Engine/Scene/SceneBuilder.h"
#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/SceneLoader/Skeleton.h"
#include "GridMesh.h"
#include "HeadlessEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace ScenePack;

namespace
{
constexpr int kObjects = 50;
// 40 x 50 quads: 4,000 triangles per object, 200,000 in all.
constexpr int kCellsX = 40;
constexpr int kCellsZ = 50;

double ResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0.0;
}

struct CBenchEngine
{
    CBenchEngine()
    {
        m_pRoot = &m_Engine.GetRoot();
        m_pRoot->loadPlugin(std::string(MIREL_OGRE_PLUGIN_DIR) + "/Codec_FreeImage");
        m_bRenderSystem = std::getenv("DISPLAY") != nullptr;
        if (m_bRenderSystem) {
            m_pRoot->loadPlugin(std::string(MIREL_OGRE_PLUGIN_DIR) + "/RenderSystem_GL3Plus");
            m_pRoot->setRenderSystem(m_pRoot->getAvailableRenderers().front());
            m_pRoot->initialise(false);
            Ogre::NameValuePairList options{{"hidden", "true"}};
            m_pRoot->createRenderWindow("Loader bench", 64, 64, false, &options);
        } else {
            m_Engine.StandInForRenderSystem();
        }
        m_pSkeletons = std::make_unique<CSkeletonRegistry>();
        m_Folder = std::filesystem::temp_directory_path() / "mirel-loader-bench";
        std::filesystem::create_directories(m_Folder);
        Ogre::ResourceGroupManager::getSingleton().createResourceGroup("Templates");
        AddTemplateMaterial("Diffuse", {"Diffuse"});
        AddTemplateMaterial("Diffuse-Bump", {"Diffuse", "Bump"});
        WritePack("Plain.SSS", false);
        WritePack("Bumpy.SSS", true);
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(m_Folder, "FileSystem", Ogre::RGN_DEFAULT);
    }

    void WritePack(const std::string& name, bool bBump)
    {
        CSceneBuilder pack;
        for (int i = 0; i < kObjects; ++i) {
            const std::string id = std::to_string(i);
            Ogre::Image image(Ogre::PF_BYTE_RGBA, 256, 256);
            for (std::uint32_t y = 0; y < 256; ++y)
                for (std::uint32_t x = 0; x < 256; ++x)
                    image.setColourAt(Ogre::ColourValue(x / 255.0f, y / 255.0f, i / 50.0f, 1.0f), x, y, 0);
            pack.AddTextureImage("tex" + id + ".png", image.encode("png")->getAsString());
            Material& material = pack.AddMaterial("Mat" + id);
            CSceneBuilder::AddTextureMap(material, "Diffuse", "tex" + id + ".png").set_width(256);
            if (bBump)
                CSceneBuilder::AddTextureMap(material, "Bump", "tex" + id + ".png");

            pack.AddMesh(pack.AddGeomObject("Object" + id, CMatrix4::Translation({float(i) * 50, 0, 0})),
                MakeGridMesh("Mat" + id, kCellsX, kCellsZ));
        }
        pack.SaveToFile((m_Folder / name).string());
    }

    // Every resource a load made goes, so that each run starts alike.
    void Clean()
    {
        m_pSkeletons->Clear();
        Ogre::MeshManager::getSingleton().removeAll();
        for (int i = 0; i < kObjects; ++i) {
            Ogre::MaterialManager::getSingleton().remove("Mat" + std::to_string(i), Ogre::RGN_DEFAULT);
            if (m_bRenderSystem)
                Ogre::TextureManager::getSingleton().remove("tex" + std::to_string(i) + ".png", Ogre::RGN_DEFAULT);
        }
    }

    CHeadlessEngine m_Engine{"bench.log"};
    Ogre::Root* m_pRoot = nullptr;
    bool m_bRenderSystem = false;
    std::unique_ptr<CSkeletonRegistry> m_pSkeletons;
    std::filesystem::path m_Folder;
};

CBenchEngine& Engine()
{
    static CBenchEngine* s_pEngine = new CBenchEngine();
    return *s_pEngine;
}

void BM_LoadPack(benchmark::State& state)
{
    CBenchEngine& engine = Engine();
    const char* pPack = state.range(0) ? "Bumpy.SSS" : "Plain.SSS";
    const double before = ResidentMegabytes();
    double after = before;
    for (auto _ : state) {
        state.PauseTiming();
        Ogre::SceneManager* pSceneManager = engine.m_pRoot->createSceneManager();
        state.ResumeTiming();
        {
            CSceneLoader loader;
            loader.Load(pPack, pSceneManager);
        }
        state.PauseTiming();
        after = ResidentMegabytes();
        engine.m_pRoot->destroySceneManager(pSceneManager);
        engine.Clean();
        state.ResumeTiming();
    }
    state.counters["rss_mb"] = after;
    state.counters["rss_growth_mb"] = after - before;
    state.counters["render_system"] = engine.m_bRenderSystem ? 1 : 0;
}
BENCHMARK(BM_LoadPack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
