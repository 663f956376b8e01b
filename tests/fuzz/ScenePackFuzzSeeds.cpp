// Writes the scene pack fuzzer's starting corpus into the folder given: the
// example pack whole, each kind of top-level entry on its own, and an empty pack.
#include "ExamplePack.h"

#include <cstdio>
#include <fstream>

using namespace ScenePack;

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const auto save = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder + name, std::ios::binary) << bytes;
    };
    const Scene whole = ScenePackTest::MakeExamplePack().GetScene();
    save("whole.sss", whole.SerializeAsString());
    save("empty.sss", std::string());

    Scene part;
    part.mutable_texture_images()->CopyFrom(whole.texture_images());
    save("images.sss", part.SerializeAsString());
    part.Clear();
    part.mutable_materials()->CopyFrom(whole.materials());
    save("materials.sss", part.SerializeAsString());
    for (int i = 0; i < whole.geom_objects_size(); ++i)
    {
        part.Clear();
        *part.add_geom_objects() = whole.geom_objects(i);
        save("object" + std::to_string(i) + ".sss", part.SerializeAsString());
    }
    part.Clear();
    part.mutable_lights()->CopyFrom(whole.lights());
    part.mutable_cameras()->CopyFrom(whole.cameras());
    *part.mutable_environment() = whole.environment();
    save("lights-cameras.sss", part.SerializeAsString());

    // One mesh past 65535 vertices (32-bit indices), positions only so that the
    // pack stays under the fuzzers' input size.
    CSceneBuilder large;
    CMeshBuilder points("Stone", CVertexFormat{.m_bNormal = false, .m_nTexCoordSets = 0});
    for (int i = 0; i < 66000; ++i)
        points.AddVertex({.m_Position = {float(i % 257), float(i / 257), float(i % 7)}});
    points.AddTriangle(0, 32999, 65999);
    large.AddMesh(large.AddGeomObject("Large"), points);
    save("large.sss", large.GetScene().SerializeAsString());
    return 0;
}
