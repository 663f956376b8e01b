// Loads mutated scene packs into a root without a render system: whatever the
// bytes, the loader logs, skips or throws an engine exception, and never crashes.
// Starting corpus: ScenePackFuzzSeeds <folder> (writer-made packs). Besides
// libFuzzer's byte mutations, half the mutations parse the pack and change one
// field (counts, formats, data bytes, parents, matrices, times), so that most
// inputs still parse and reach the builder.
#include "Engine/Scene/ParseScene.h"
#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/SceneLoader/Skeleton.h"
#include "FuzzTempFolder.h"
#include "HeadlessEngine.h"

#include <google/protobuf/stubs/logging.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <set>

// libFuzzer's own byte mutator, declared here so that the custom mutator below can fall back on
// it.
extern "C" size_t LLVMFuzzerMutate(uint8_t* pData, size_t size, size_t maxSize);

namespace
{
// One engine serves the whole run, so each input pays only for its load; Clean puts the shared
// managers back to their state after setup.
struct CEngine
{
    CEngine()
    {
        m_Engine.StandInForRenderSystem();
        // Heap-made and never deleted; Clean empties it after each input instead.
        m_pSkeletons = new CSkeletonRegistry();

        m_Folder = MakeFuzzTempFolder("loader-fuzz");
        // The pack file exists, empty, before the folder becomes a resource location; each input
        // then only rewrites its bytes.
        std::ofstream(m_Folder + "pack.SSS");
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup("Templates");
        groups.addResourceLocation(m_Folder, "FileSystem", Ogre::RGN_DEFAULT);
        AddTemplateMaterial("Diffuse", {"Diffuse"});
        AddTemplateMaterial("Diffuse-Bump", {"Diffuse", "Bump"});
        AddTemplateMaterial("DiffuseAlpha", {"Diffuse"});
        AddTemplateMaterial("Diffuse-Lightmap", {"Diffuse", "Lightmap"});
        // Records every material present once setup is done, the four templates among them, so
        // that Clean removes only what a load added.
        for (auto it = Ogre::MaterialManager::getSingleton().getResourceIterator(); it.hasMoreElements(); it.moveNext())
            m_KeptMaterials.insert(it.peekNextValue()->getHandle());
    }

    // Everything one load made goes, so that every input starts alike.
    void Clean()
    {
        m_pSkeletons->Clear();
        Ogre::MeshManager::getSingleton().removeAll();
        Ogre::SkeletonManager::getSingleton().removeAll();
        // Handles are gathered first and removed afterwards, because removing a material while its
        // iterator still walks the map would invalidate that iterator.
        std::vector<Ogre::ResourceHandle> made;
        for (auto it = Ogre::MaterialManager::getSingleton().getResourceIterator(); it.hasMoreElements(); it.moveNext()) {
            if (!m_KeptMaterials.count(it.peekNextValue()->getHandle()))
                made.push_back(it.peekNextValue()->getHandle());
        }
        for (Ogre::ResourceHandle handle : made)
            Ogre::MaterialManager::getSingleton().remove(handle);
    }

    CHeadlessEngine m_Engine{"fuzz.log"};
    CSkeletonRegistry* m_pSkeletons;
    std::string m_Folder;
    std::set<Ogre::ResourceHandle> m_KeptMaterials;
};

CEngine& Engine()
{
    // Made on first use and never destroyed, so the engine sees no teardown between inputs or at
    // exit.
    static CEngine* s_pEngine = new CEngine();
    return *s_pEngine;
}

// One of ten edge values: signed zeros, plus and minus one, a huge and a tiny value, infinity,
// NaN, a half and a power of two past 16 bits.
float OddFloat(std::mt19937& random)
{
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e30f, -1e-30f, std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), 0.5f, 65536.0f};
    return values[random() % (sizeof values / sizeof values[0])];
}

void MutateMatrix(ScenePack::Matrix& matrix, std::mt19937& random)
{
    // An empty matrix always takes this branch, where random() % 1 gives Truncate(0). That also
    // keeps the set branch from a modulo by zero. A 16-value matrix is cut to 0 through 16 values,
    // and 16 leaves it whole.
    if (matrix.values_size() == 0 || random() % 8 == 0)
        matrix.mutable_values()->Truncate(static_cast<int>(random() % (static_cast<unsigned>(matrix.values_size()) + 1)));
    else
        matrix.set_values(static_cast<int>(random() % matrix.values_size()), OddFloat(random));
}

void MutateMesh(ScenePack::Mesh& mesh, std::mt19937& random)
{
    switch (random() % 9) {
    case 0: mesh.set_vertex_format(static_cast<std::int32_t>(random() & 0x3FFF)); break;
    // The count shifts by -3 through +3, so it lands just off the data length (a count of 24
    // becomes 21 to 27).
    case 1: mesh.set_vertex_count(static_cast<std::int32_t>(mesh.vertex_count() + int(random() % 7) - 3)); break;
    case 2: mesh.set_index_count(static_cast<std::int32_t>(mesh.index_count() + int(random() % 7) - 3)); break;
    // The new size runs from 0 to the current size, so data can only shrink or stay.
    case 3: mesh.mutable_vertex_data()->resize(random() % (mesh.vertex_data().size() + 1)); break;
    case 4: mesh.mutable_index_data()->resize(random() % (mesh.index_data().size() + 1)); break;
    case 5:
        // The empty check avoids a modulo by zero.
        if (!mesh.vertex_data().empty())
            (*mesh.mutable_vertex_data())[random() % mesh.vertex_data().size()] = static_cast<char>(random());
        break;
    case 6:
        if (!mesh.index_data().empty())
            (*mesh.mutable_index_data())[random() % mesh.index_data().size()] = static_cast<char>(random());
        break;
    case 7: {
        ScenePack::Bone& bone = *mesh.add_bones();
        // Bone indices run from -20 to 279, past both ends of any usual bone table.
        bone.set_index(static_cast<std::int32_t>(random() % 300) - 20);
        bone.set_name(random() % 2 ? "Root_bone" : "Nowhere");
        break;
    }
    default: mesh.set_material(random() % 2 ? "" : "Missing"); break;
    }
}

void MutateScene(ScenePack::Scene& scene, std::mt19937& random)
{
    // Parent candidates are the empty name, the root's name and every object and camera name, so
    // an object can get itself, a sibling or nothing as parent.
    std::vector<std::string> names{"", "Scene Root"};
    for (const auto& object : scene.geom_objects())
        names.push_back(object.properties().name());
    for (const auto& camera : scene.cameras())
        names.push_back(camera.properties().name());

    // Choices 0 to 2 go to objects, 3 to cameras, 4 to materials and 5 to lights. A choice whose
    // list is empty falls through to the lights branch; with no lights either, the scene is left
    // unchanged.
    const unsigned choice = random() % 6;
    if (choice <= 2 && scene.geom_objects_size() > 0) {
        ScenePack::GeomObject& object = *scene.mutable_geom_objects(static_cast<int>(random() % scene.geom_objects_size()));
        ScenePack::ObjectProperties& properties = *object.mutable_properties();
        // Choice 0 on an object without frames falls through past choice 1 to the transform keys.
        if (choice == 0 && object.frames_size() > 0) {
            ScenePack::MeshFrame& frame = *object.mutable_frames(static_cast<int>(random() % object.frames_size()));
            if (frame.meshes_size() > 0)
                MutateMesh(*frame.mutable_meshes(static_cast<int>(random() % frame.meshes_size())), random);
            else
                frame.set_time(static_cast<std::int32_t>(random() % 3000) - 1000);
        } else if (choice == 1) {
            properties.set_parent(names[random() % names.size()]);
        } else if (properties.transforms_size() > 0) {
            ScenePack::MatrixFrame& key = *properties.mutable_transforms(static_cast<int>(random() % properties.transforms_size()));
            if (random() % 3 == 0)
                key.set_time(static_cast<std::int32_t>(random() % 3000) - 1000);
            else
                MutateMatrix(*key.mutable_matrix(), random);
        }
    } else if (choice == 3 && scene.cameras_size() > 0) {
        ScenePack::Camera& camera = *scene.mutable_cameras(static_cast<int>(random() % scene.cameras_size()));
        if (random() % 2)
            MutateMatrix(*camera.mutable_projection(), random);
        else
            camera.mutable_properties()->set_parent(names[random() % names.size()]);
    } else if (choice == 4 && scene.materials_size() > 0) {
        ScenePack::Material& material = *scene.mutable_materials(static_cast<int>(random() % scene.materials_size()));
        // Any 32-bit value, far outside a byte's range.
        material.set_alpha_reject(static_cast<std::int32_t>(random()));
        if (material.texture_maps_size() > 0) {
            ScenePack::TextureMap& map = *material.mutable_texture_maps(static_cast<int>(random() % material.texture_maps_size()));
            map.set_address_mode(static_cast<std::int32_t>(random()));
            // UV sets run from -2 to 17.
            map.set_uv_set(static_cast<std::int32_t>(random() % 20) - 2);
            map.add_file_names(random() % 2 ? "" : "x");
        }
    } else if (scene.lights_size() > 0) {
        ScenePack::Light& light = *scene.mutable_lights(static_cast<int>(random() % scene.lights_size()));
        // Values 0 to 2 only, each cast to the light type.
        light.set_type(static_cast<ScenePack::LightType>(random() % 3));
        light.mutable_properties()->set_parent(names[random() % names.size()]);
        light.set_range(OddFloat(random));
    }
}
} // namespace

// Seeded by libFuzzer, so a run repeats its mutations. Half the time, and whenever the bytes do
// not parse, it mutates plain bytes; otherwise one field changes and the scene is written back
// whole.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* pData, size_t size, size_t maxSize, unsigned seed)
{
    std::mt19937 random(seed);
    ScenePack::Scene scene;
    // The coin is drawn first, so the parse runs only on the structured half.
    if (random() % 2 == 0 || !ScenePack::ParseScene(pData, size, scene))
        return LLVMFuzzerMutate(pData, size, maxSize);
    MutateScene(scene, random);
    const std::string bytes = scene.SerializeAsString();
    // A longer pack would overrun the buffer of maxSize bytes, so plain mutation takes over.
    if (bytes.size() > maxSize)
        return LLVMFuzzerMutate(pData, size, maxSize);
    std::copy(bytes.begin(), bytes.end(), pData);
    return bytes.size();
}

// The runtime's line for every missing required field would drown the output.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    CEngine& engine = Engine();
    {
        // Scoped so that the file is flushed and closed before the loader opens it.
        std::ofstream file(engine.m_Folder + "pack.SSS", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(size));
    }
    // Each input gets a fresh scene manager, destroyed below once the loader has gone.
    Ogre::SceneManager* pSceneManager = engine.m_Engine.GetRoot().createSceneManager();
    {
        // The loader lives in its own block, so it is destroyed before its scene manager.
        CSceneLoader loader;
        try {
            loader.Load("pack.SSS", pSceneManager);
        } catch (const Ogre::Exception&) {
            // Refused: an engine exception is an allowed outcome.
        }
        // Walks the nodes even after a refused load, reaching whatever state a partial build left.
        for (size_t i = 0; i < loader.GetNodeCount(); ++i)
            loader.GetNodeAt(i);
    }
    engine.m_Engine.GetRoot().destroySceneManager(pSceneManager);
    // Runs after the scene manager is gone and removes the meshes, skeletons and materials this
    // load made.
    engine.Clean();
    return 0;
}
