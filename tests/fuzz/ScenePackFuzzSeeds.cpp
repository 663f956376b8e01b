// Writes the scene pack fuzzer's starting corpus into the folder given: the
// example pack whole, each kind of top-level entry on its own, and an empty pack.
#include "SeedFolder.h"
#include "ExamplePack.h"


using namespace ScenePack;

int main(int argc, char** argv)
{
    const CSeedFolder seeds(argc, argv);
    if (!seeds.IsOpen())
        return 2;
    const Scene whole = ScenePackTest::MakeExamplePack().GetScene();
    seeds.Save("whole.sss", whole.SerializeAsString());
    seeds.Save("empty.sss", std::string());

    Scene part;
    part.mutable_texture_images()->CopyFrom(whole.texture_images());
    seeds.Save("images.sss", part.SerializeAsString());
    part.Clear();
    part.mutable_materials()->CopyFrom(whole.materials());
    seeds.Save("materials.sss", part.SerializeAsString());
    for (int i = 0; i < whole.geom_objects_size(); ++i)
    {
        part.Clear();
        *part.add_geom_objects() = whole.geom_objects(i);
        seeds.Save("object" + std::to_string(i) + ".sss", part.SerializeAsString());
    }
    part.Clear();
    part.mutable_lights()->CopyFrom(whole.lights());
    part.mutable_cameras()->CopyFrom(whole.cameras());
    *part.mutable_environment() = whole.environment();
    seeds.Save("lights-cameras.sss", part.SerializeAsString());

    // One mesh past 65535 vertices (32-bit indices), positions only so that the
    // pack stays under the fuzzers' input size.
    CSceneBuilder large;
    CMeshBuilder points("Stone", CVertexFormat{.m_bNormal = false, .m_nTexCoordSets = 0});
    for (int i = 0; i < 66000; ++i)
        points.AddVertex({.m_Position = {float(i % 257), float(i / 257), float(i % 7)}});
    points.AddTriangle(0, 32999, 65999);
    large.AddMesh(large.AddGeomObject("Large"), points);
    seeds.Save("large.sss", large.GetScene().SerializeAsString());
    return 0;
}
