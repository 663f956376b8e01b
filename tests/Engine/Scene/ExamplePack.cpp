/*
 * Builds the sample pack the scene tests read. MakeGrid turns a cell count into a square vertex
 * grid with one quad per cell. MakeExamplePack feeds such grids, and skinned meshes built by hand,
 * into a CSceneBuilder together with images, materials, nodes, cameras, lights and an environment.
 * Parts are linked by name: meshes name materials, and nodes, bones and lights name other nodes.
 * The tests index the scene's lists in the order things are added here; for example, geometry
 * object 1 is Rock and 5 is Lily.
 */
#include "ExamplePack.h"

using namespace ScenePack;

namespace ScenePackTest
{

CMeshBuilder MakeGrid(const std::string& material, int cells, float lift)
{
    CMeshBuilder grid(material);
    // Vertices run along x within each row of z. Height is lift*(x+z), so the grid slopes
    // diagonally, and texture coordinates run from 0 to 1 across it. With 3 cells and lift 0.25,
    // vertex 5 is (1, 0.5, 1) with coordinates (1/3, 1/3).
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            grid.AddVertex({.m_Position = {float(x), lift * float(x + z), float(z)},
                            .m_Normal = {0.0f, 1.0f, 0.0f},
                            .m_TexCoords = {CVec2{float(x) / cells, float(z) / cells}}});
    // Index of the vertex at column x, row z, in the order of the loop above. For 1 cell, at(1,1)
    // is 3.
    const auto at = [&](int x, int z) { return static_cast<std::uint32_t>(z * (cells + 1) + x); };
    // Each of the cells*cells squares becomes one quad with corners (x,z), (x+1,z), (x+1,z+1),
    // (x,z+1). Three cells give 9 quads, which the tests read back as 54 indices.
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
            grid.AddQuadFacing(at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z + 1));
    return grid;
}

CSceneBuilder MakeExamplePack()
{
    CSceneBuilder pack;
    // The length is given explicitly because the text holds zero bytes, which would end a plain C
    // string early.
    pack.AddTextureImage("ripple.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    pack.AddTextureImage("leaf.dds", std::string("DDS |", 5));

    Material& stone = pack.AddMaterial("Stone", {0.5f, 0.4f, 0.3f, 1.0f});
    stone.set_alpha_reject(128);
    stone.set_shininess(12.5f);
    TextureMap& stoneDiffuse = CSceneBuilder::AddTextureMap(stone, "Diffuse", "ripple.png");
    stoneDiffuse.set_address_mode(0x18);
    stoneDiffuse.set_width(256);
    stoneDiffuse.set_height(128);
    CSceneBuilder::AddTextureMap(stone, "Bump", "ripple_n.png", 1);
    Material& leaf = pack.AddMaterial("Leaf", {0.2f, 0.8f, 0.2f, 0.5f}, true);
    TextureMap& leafFrames = CSceneBuilder::AddTextureMap(leaf, "DiffuseAlpha", "leaf.dds");
    leafFrames.add_file_names("leaf_2.dds");

    // A static object and a child listed before it.
    GeomObject& pebble = pack.AddGeomObject("Pebble", CMatrix4::Translation({1.0f, 0.0f, 0.0f}), "Rock");
    pebble.mutable_properties()->set_id(7);
    pebble.mutable_properties()->set_parent_id(3);
    pack.AddMesh(pebble, MakeGrid("Stone", 1));
    GeomObject& rock = pack.AddGeomObject(
        "Rock", CMatrix4::Transform({0.0f, -2.0f, 5.0f}, CMatrix4::Rotation({0.0f, 1.0f, 0.0f}, 0.5f), {2.0f, 1.0f, 2.0f}));
    pack.AddMesh(rock, MakeGrid("Stone", 3, 0.25f));

    // A skinned fish whose bones are the fin nodes; one fin is animated.
    GeomObject& fish = pack.AddGeomObject("Fish", CMatrix4::Translation({0.0f, -1.0f, 0.0f}));
    GeomObject& finL = pack.AddGeomObject("FinL", CMatrix4::Translation({-0.2f, 0.0f, 0.0f}), "Fish");
    CSceneBuilder::AddTransformKey(*finL.mutable_properties(), 500,
                                   CMatrix4::Transform({-0.2f, 0.0f, 0.0f}, CMatrix4::Rotation({0.0f, 0.0f, 1.0f}, 0.4f)));
    CSceneBuilder::AddTransformKey(*finL.mutable_properties(), 1000, CMatrix4::Translation({-0.2f, 0.0f, 0.0f}));
    pack.AddGeomObject("FinR", CMatrix4::Translation({0.2f, 0.0f, 0.0f}), "Fish");
    CMeshBuilder body("Stone", {.m_bNormal = true, .m_bColour = true, .m_nTexCoordSets = 1, .m_bSkinned = true});
    // Bone numbers follow the order of adding: FinL is 0 and FinR is 1.
    const int left = body.AddBone("FinL");
    const int right = body.AddBone("FinR");
    const auto b0 = body.AddVertex({.m_Position = {-1, 0, 0}, .m_Normal = {0, 1, 0}, .m_Colour = {255, 0, 0, 255},
                                    .m_Influences = {CInfluence{left, 1.0f}}});
    // The weights 1 and 3 are read back scaled to sum to one: 0.25 and 0.75.
    const auto b1 = body.AddVertex({.m_Position = {0, 0, 1}, .m_Normal = {0, 1, 0}, .m_Colour = {0, 255, 0, 128},
                                    .m_Influences = {CInfluence{left, 1.0f}, CInfluence{right, 3.0f}}});
    // This vertex has no influences, so all its bone slots stay empty.
    const auto b2 = body.AddVertex({.m_Position = {1, 0, 0}, .m_Normal = {0, 1, 0}, .m_Colour = {0, 0, 255, 0}});
    body.AddTriangleFacing(b0, b1, b2);
    pack.AddMesh(fish, body);
    // A second sub-mesh naming the bones the other way round still shares the numbering.
    CMeshBuilder tail("Leaf", {.m_bSkinned = true});
    // FinR is this sub-mesh's local bone 0, which the first vertex uses. The written bone keeps
    // the object's number for FinR, 1.
    tail.AddBone("FinR");
    tail.AddVertex({.m_Position = {0, 0, -1}, .m_Normal = {0, 1, 0}, .m_Influences = {CInfluence{0, 1.0f}}});
    tail.AddVertex({.m_Position = {0, 0, -2}, .m_Normal = {0, 1, 0}});
    tail.AddVertex({.m_Position = {1, 0, -2}, .m_Normal = {0, 1, 0}});
    tail.AddTriangleFacing(0, 1, 2);
    pack.AddMesh(fish, tail);

    // A lily pad that breathes: three frames of the same grid.
    GeomObject& lily = pack.AddGeomObject("Lily", CMatrix4::Translation({3.0f, 0.0f, 3.0f}));
    // Three frames at times 0, 500 and 1000 with the same 9-vertex shape; only the middle one is
    // raised. A frame with another vertex count is refused.
    pack.AddMesh(lily, MakeGrid("Leaf", 2));
    pack.AddMesh(lily, MakeGrid("Leaf", 2, 0.1f), 500);
    pack.AddMesh(lily, MakeGrid("Leaf", 2), 1000);

    // Vertical field of view, aspect, near and far. The stored projection is built from these, and
    // the tests invert it to get them back.
    pack.AddCamera("Camera01", CMatrix4::LookAt({0.0f, 5.0f, 10.0f}, {0.0f, 0.0f, 0.0f}),
                   {.m_fFovY = 1.0471976f, .m_fAspect = 16.0f / 9.0f, .m_fNear = 1.0f, .m_fFar = 1000.0f});
    pack.AddCamera("FishCam", CMatrix4::Translation({0.0f, 0.5f, 2.0f}), CPerspective(), "Fish");

    pack.AddLight("Sun", DIRECTIONAL, CMatrix4::LookAt({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}),
                  {1.0f, 0.95f, 0.8f, 1.0f});
    // Lamp's parent is a camera, and Spot's parent is Lamp, which was added just before it. A
    // light naming a later light is refused.
    Light& lamp = pack.AddLight("Lamp", POINT, CMatrix4::Translation({0.0f, 1.0f, 0.0f}), {0.5f, 0.5f, 1.0f, 1.0f}, "Camera01");
    // Range 50, then the constant, linear and quadratic terms, which read back under those names.
    CSceneBuilder::SetAttenuation(lamp, 50.0f, 1.0f, 0.05f, 0.001f);
    lamp.set_multiplier(2.0f);
    Light& spot = pack.AddLight("Spot", SPOT, CMatrix4::Translation({0.0f, 3.0f, 0.0f}), CColour(), "Lamp");
    spot.set_spot_inner(0.3f);
    spot.set_spot_outer(0.6f);
    spot.add_object_names("Rock");
    spot.add_object_names("Fish");

    // The environment is edited directly through GetScene().
    Environment& environment = *pack.GetScene().mutable_environment();
    WriteColour({0.1f, 0.2f, 0.3f, 1.0f}, *environment.mutable_color());
    environment.add_names("Sky");
    return pack;
}

} // namespace ScenePackTest
