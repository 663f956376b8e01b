// Reading 50 MB scene packs from memory, as the loader does. The mesh pack is
// what content looks like (vertex and index bytes, carried images, a few animated
// nodes); the animation pack is all small fields (node keys of 16 floats each),
// the slowest kind of pack per byte.
#include "Engine/Scene/ParseScene.h"
#include "Engine/Scene/SceneBuilder.h"
#include "GridMesh.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace ScenePack;

namespace
{

constexpr std::size_t kPackBytes = 50u * 1000u * 1000u;

const std::string& MeshPackBytes()
{
    static const std::string s_Bytes = [] {
        CSceneBuilder pack;
        for (int i = 0; i < 8; ++i)
            pack.AddTextureImage("image" + std::to_string(i) + ".dds", std::string(1 << 20, static_cast<char>(i)));
        Material& material = pack.AddMaterial("Pebbles");
        CSceneBuilder::AddTextureMap(material, "Diffuse", "image0.dds");
        const CMeshBuilder grid = MakeGridMesh("Pebbles", 64, 64);
        for (int i = 0; pack.GetScene().ByteSizeLong() < kPackBytes; ++i)
        {
            GeomObject& object = pack.AddGeomObject("Object" + std::to_string(i), CMatrix4::Translation({float(i), 0.0f, 0.0f}));
            for (int key = 1; key <= 10; ++key)
                CSceneBuilder::AddTransformKey(*object.mutable_properties(), key * 100,
                                               CMatrix4::Transform({float(i), float(key), 0.0f}, CMatrix4::Rotation({0, 1, 0}, 0.1f * key)));
            pack.AddMesh(object, grid);
        }
        return pack.Serialize();
    }();
    return s_Bytes;
}

const std::string& AnimationPackBytes()
{
    static const std::string s_Bytes = [] {
        CSceneBuilder pack;
        for (int i = 0; pack.GetScene().ByteSizeLong() < kPackBytes; ++i)
        {
            GeomObject& object = pack.AddGeomObject("Bone" + std::to_string(i));
            for (int key = 1; key <= 1000; ++key)
                CSceneBuilder::AddTransformKey(*object.mutable_properties(), key * 40,
                                               CMatrix4::Transform({float(i), float(key), 0.0f}, CMatrix4::Rotation({0, 1, 0}, 0.01f * key)));
        }
        return pack.Serialize();
    }();
    return s_Bytes;
}

// A new scene per pack, as the loader reads each file.
void ParseFresh(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state)
    {
        auto pScene = std::make_unique<Scene>();
        if (!ParseScene(bytes.data(), bytes.size(), *pScene))
            state.SkipWithError("pack did not parse");
        benchmark::DoNotOptimize(pScene.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["pack_MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_ParseMeshPack(benchmark::State& state) { ParseFresh(state, MeshPackBytes()); }
BENCHMARK(BM_ParseMeshPack)->Unit(benchmark::kMillisecond);

void BM_ParseAnimationPack(benchmark::State& state) { ParseFresh(state, AnimationPackBytes()); }
BENCHMARK(BM_ParseAnimationPack)->Unit(benchmark::kMillisecond);

// The same scene again and again: cleared objects and strings are reused.
void BM_ParseMeshPackReusedScene(benchmark::State& state)
{
    const std::string& bytes = MeshPackBytes();
    Scene scene;
    for (auto _ : state)
    {
        if (!ParseScene(bytes.data(), bytes.size(), scene))
            state.SkipWithError("pack did not parse");
        benchmark::DoNotOptimize(&scene);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseMeshPackReusedScene)->Unit(benchmark::kMillisecond);

} // namespace
