// Packs made with the writer: they read back field for field, and they are what
// the loader expects (matrices column by column, Direct3D projections, clockwise
// visible faces, vertex layouts and index widths, one bone numbering per object).
#include "Engine/Scene/ParseScene.h"
#include "ExamplePack.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

using namespace ScenePack;
using namespace ScenePackTest;

namespace
{

// Assembles four bytes at offset as a little-endian float, bit by bit, so the result does not
// depend on the host's byte order. The call to at() throws std::out_of_range if fewer than four
// bytes remain.
float FloatAt(const std::string& bytes, std::size_t offset)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t(static_cast<std::uint8_t>(bytes.at(offset + i))) << (8 * i);
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::uint32_t IndexAt(const Mesh& mesh, int i)
{
    // The same width rule the writer follows: 2 bytes per index up to 65535 vertices, 4 bytes from
    // 65536. For a 16-vertex grid, index 1 is bytes 2 and 3.
    const int width = mesh.vertex_count() > 65535 ? 4 : 2;
    std::uint32_t value = 0;
    for (int b = 0; b < width; ++b)
        value |= std::uint32_t(static_cast<std::uint8_t>(mesh.index_data().at(i * width + b))) << (8 * b);
    return value;
}

CVec3 PositionAt(const Mesh& mesh, std::uint32_t vertex)
{
    // The stride comes from the data size, so this works for any layout. For the 16-vertex grid,
    // 512 bytes give a stride of 32.
    const std::size_t stride = mesh.vertex_data().size() / mesh.vertex_count();
    const std::size_t at = vertex * stride;
    return {FloatAt(mesh.vertex_data(), at), FloatAt(mesh.vertex_data(), at + 4), FloatAt(mesh.vertex_data(), at + 8)};
}

void ExpectColour(const Color& colour, float r, float g, float b, float a)
{
    EXPECT_EQ(r, colour.r());
    EXPECT_EQ(g, colour.g());
    EXPECT_EQ(b, colour.b());
    EXPECT_EQ(a, colour.a());
}

// Uses EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value.
Scene ParsedExample()
{
    const std::string bytes = MakeExamplePack().Serialize();
    Scene scene;
    EXPECT_TRUE(ParseScene(bytes.data(), bytes.size(), scene));
    // Canonical writing: read and written again, the same bytes.
    EXPECT_EQ(bytes, scene.SerializeAsString());
    return scene;
}

} // namespace

TEST(SceneBuilderTest, ImagesMaterialsAndEnvironmentReadBack)
{
    const Scene scene = ParsedExample();
    ASSERT_EQ(2, scene.texture_images_size());
    EXPECT_EQ("ripple.png", scene.texture_images(0).name());
    // The image bytes come back exactly, embedded zero bytes included.
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), scene.texture_images(0).data());

    ASSERT_EQ(2, scene.materials_size());
    const Material& stone = scene.materials(0);
    EXPECT_EQ("Stone", stone.name());
    ExpectColour(stone.diffuse(), 0.5f, 0.4f, 0.3f, 1.0f);
    // Only a diffuse colour was given: ambient copies it, and specular and emissive default to
    // opaque black.
    ExpectColour(stone.ambient(), 0.5f, 0.4f, 0.3f, 1.0f);
    ExpectColour(stone.specular(), 0.0f, 0.0f, 0.0f, 1.0f);
    ExpectColour(stone.emissive(), 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(12.5f, stone.shininess());
    EXPECT_FALSE(stone.two_sided());
    EXPECT_EQ(128, stone.alpha_reject());
    ASSERT_EQ(2, stone.texture_maps_size());
    const TextureMap& diffuse = stone.texture_maps(0);
    EXPECT_EQ("Diffuse", diffuse.name());
    EXPECT_EQ(0x18, diffuse.address_mode());
    EXPECT_EQ(0, diffuse.uv_set());
    EXPECT_EQ(256, diffuse.width());
    EXPECT_EQ(128, diffuse.height());
    ASSERT_EQ(1, diffuse.file_names_size());
    EXPECT_EQ("ripple.png", diffuse.file_names(0));
    EXPECT_EQ("Bump", stone.texture_maps(1).name());
    EXPECT_EQ(1, stone.texture_maps(1).uv_set());
    // No address mode was set on the Bump map, so the optional field stays absent.
    EXPECT_FALSE(stone.texture_maps(1).has_address_mode());

    const Material& leaf = scene.materials(1);
    EXPECT_TRUE(leaf.two_sided());
    EXPECT_FALSE(leaf.has_alpha_reject());
    ASSERT_EQ(2, leaf.texture_maps(0).file_names_size());
    EXPECT_EQ("leaf_2.dds", leaf.texture_maps(0).file_names(1));

    ExpectColour(scene.environment().color(), 0.1f, 0.2f, 0.3f, 1.0f);
    EXPECT_EQ("Sky", scene.environment().names(0));
}

TEST(SceneBuilderTest, NodesAndTransformsReadBackColumnByColumn)
{
    const Scene scene = ParsedExample();
    // Six objects in the order of adding: Pebble, Rock, Fish, FinL, FinR and Lily.
    ASSERT_EQ(6, scene.geom_objects_size());
    const ObjectProperties& pebble = scene.geom_objects(0).properties();
    EXPECT_EQ("Pebble", pebble.name());
    EXPECT_EQ("Rock", pebble.parent());
    EXPECT_EQ(7, pebble.id());
    EXPECT_EQ(3, pebble.parent_id());
    ASSERT_EQ(1, pebble.transforms_size());
    EXPECT_EQ(0, pebble.transforms(0).time());
    // Translation (1, 0, 0): the fourth column, values 12 to 15.
    const std::vector<float> translation(pebble.transforms(0).matrix().values().begin(),
                                         pebble.transforms(0).matrix().values().end());
    EXPECT_EQ((std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}), translation);

    // Rock: translated, turned 0.5 rad about +Y, scaled (2, 1, 2); value k is row k%4, column k/4.
    const ObjectProperties& rock = scene.geom_objects(1).properties();
    EXPECT_FALSE(rock.has_parent());
    const Matrix& m = rock.transforms(0).matrix();
    ASSERT_EQ(16, m.values_size());
    // Column 0 is the turned x axis scaled by 2, (2cos 0.5, 0, -2sin 0.5). Column 2 is the z axis,
    // (2sin 0.5, 0, 2cos 0.5).
    EXPECT_NEAR(2 * std::cos(0.5f), m.values(0), 1e-6);
    EXPECT_NEAR(-2 * std::sin(0.5f), m.values(2), 1e-6);  // row 2, column 0
    EXPECT_NEAR(2 * std::sin(0.5f), m.values(8), 1e-6);   // row 0, column 2
    EXPECT_EQ(1.0f, m.values(5));
    // Values 13 and 14 are the translation's y and z, -2 and 5.
    EXPECT_EQ(-2.0f, m.values(13));
    EXPECT_EQ(5.0f, m.values(14));
    EXPECT_EQ(1.0f, m.values(15));
    EXPECT_EQ(0.0f, m.values(3));

    const ObjectProperties& finL = scene.geom_objects(3).properties();
    EXPECT_EQ("Fish", finL.parent());
    ASSERT_EQ(3, finL.transforms_size());
    EXPECT_EQ(500, finL.transforms(1).time());
    EXPECT_EQ(1000, finL.transforms(2).time());
    // FinL is a bone node with transform keys but no mesh of its own.
    EXPECT_EQ(0, scene.geom_objects(3).frames_size());
}

TEST(SceneBuilderTest, CamerasAndLightsReadBack)
{
    const Scene scene = ParsedExample();
    ASSERT_EQ(2, scene.cameras_size());
    const Camera& camera = scene.cameras(0);
    EXPECT_EQ("Camera01", camera.properties().name());
    // The loader's inversion of the stored projection gives the camera back.
    const auto v = [&](int k) { return camera.projection().values(k); };
    ASSERT_EQ(16, camera.projection().values_size());
    // With near 1 and far 1000, value 10 is 1000/999 and value 14 is -1000/999. Value 14 divided
    // by (1 - value 10) gives 1000, and (1 - 1/value 10) * 1000 gives 1.
    const float far = v(14) / (1 - v(10));
    EXPECT_NEAR(1000.0f, far, 0.01);
    EXPECT_NEAR(1.0f, (1 - 1 / v(10)) * far, 1e-4);
    // Value 5 is the cotangent of half the vertical field of view. Value 0 is value 5 divided by
    // the aspect, so their ratio gives 16/9.
    EXPECT_NEAR(1.0471976f, 2 * static_cast<float>(std::atan(1.0 / v(5))), 1e-6);
    EXPECT_NEAR(16.0f / 9.0f, v(5) / v(0), 1e-6);
    EXPECT_EQ(1.0f, v(11));
    EXPECT_EQ(0.0f, v(15));
    // Placed at (0, 5, 10) looking at the origin: its -Z points there, +Y upwards.
    const Matrix& at = camera.properties().transforms(0).matrix();
    // Column 2 is the camera's +Z, (0, 5, 10)/sqrt(125). Value 10 is its z and value 9 its y;
    // value 13 is the position's y.
    EXPECT_NEAR(10 / std::sqrt(125.0f), at.values(10), 1e-6);
    EXPECT_NEAR(5 / std::sqrt(125.0f), at.values(9), 1e-6);
    EXPECT_GT(at.values(5), 0.0f);
    EXPECT_EQ(5.0f, at.values(13));
    EXPECT_EQ("Fish", scene.cameras(1).properties().parent());

    ASSERT_EQ(3, scene.lights_size());
    const Light& sun = scene.lights(0);
    EXPECT_EQ(DIRECTIONAL, sun.type());
    ExpectColour(sun.diffuse(), 1.0f, 0.95f, 0.8f, 1.0f);
    ExpectColour(sun.specular(), 1.0f, 0.95f, 0.8f, 1.0f);
    // Only a diffuse colour was given: specular copies it, the shadow colour defaults to opaque
    // black, and a directional light gets no range.
    ExpectColour(sun.shadow_color(), 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(sun.has_range());
    // Looking straight down.
    EXPECT_NEAR(1.0f, sun.properties().transforms(0).matrix().values(9), 1e-6);

    const Light& lamp = scene.lights(1);
    EXPECT_EQ(POINT, lamp.type());
    EXPECT_TRUE(lamp.has_type());
    EXPECT_EQ("Camera01", lamp.properties().parent());
    // Range, then the constant, linear and quadratic terms, as passed to SetAttenuation.
    EXPECT_EQ(50.0f, lamp.range());
    EXPECT_EQ(1.0f, lamp.attenuation_constant());
    EXPECT_EQ(0.05f, lamp.attenuation_linear());
    EXPECT_EQ(0.001f, lamp.attenuation_quadratic());
    EXPECT_EQ(2.0f, lamp.multiplier());

    const Light& spot = scene.lights(2);
    EXPECT_EQ(SPOT, spot.type());
    EXPECT_EQ(0.3f, spot.spot_inner());
    EXPECT_EQ(0.6f, spot.spot_outer());
    ASSERT_EQ(2, spot.object_names_size());
    EXPECT_EQ("Fish", spot.object_names(1));
}

// Vertex bytes in the loader's layout, faces clockwise from their visible side.
TEST(SceneBuilderTest, MeshesReadBackInTheLoadersLayout)
{
    const Scene scene = ParsedExample();
    // Object 1 is Rock, with its grid of 3 cells and lift 0.25.
    const Mesh& grid = scene.geom_objects(1).frames(0).meshes(0);
    EXPECT_EQ("Stone", grid.material());
    EXPECT_EQ(0x0112, grid.vertex_format());
    // (3+1)^2 gives 16 vertices of 32 bytes each: position 12, normal 12 and one coordinate pair
    // 8. The 9 quads make 18 triangles, or 54 indices of 2 bytes each.
    EXPECT_EQ(16, grid.vertex_count());
    ASSERT_EQ(16u * 32, grid.vertex_data().size());
    EXPECT_EQ(54, grid.index_count());
    ASSERT_EQ(54u * 2, grid.index_data().size());
    // Vertex 5 is (x 1, z 1): height 0.5, normal +Y, texture coordinates (1/3, 1/3).
    EXPECT_EQ(1.0f, FloatAt(grid.vertex_data(), 5 * 32));
    EXPECT_EQ(0.5f, FloatAt(grid.vertex_data(), 5 * 32 + 4));
    // The normal starts at offset 12, so offset 16 is its y. Offset 28 is the second texture
    // coordinate.
    EXPECT_EQ(1.0f, FloatAt(grid.vertex_data(), 5 * 32 + 16));
    EXPECT_FLOAT_EQ(1.0f / 3, FloatAt(grid.vertex_data(), 5 * 32 + 28));
    EXPECT_EQ(0, grid.bones_size());
    // Seen from above (+Y, right-handed) every face turns clockwise.
    for (int t = 0; t < grid.index_count(); t += 3)
    {
        const CVec3 a = PositionAt(grid, IndexAt(grid, t));
        const CVec3 b = PositionAt(grid, IndexAt(grid, t + 1));
        const CVec3 c = PositionAt(grid, IndexAt(grid, t + 2));
        // A negative y in the cross product means the corners turn clockwise as seen from +Y; an
        // anticlockwise face would give a positive y.
        EXPECT_LT(Cross(b - a, c - a).y, 0.0f) << "triangle " << t / 3;
    }

    // Skinned, normal, colour, one set: position 0, weights 12, indices 24,
    // normal 28, colour 40, set at 44, 52 bytes.
    const Mesh& body = scene.geom_objects(2).frames(0).meshes(0);
    EXPECT_EQ(0x0154, body.vertex_format());
    ASSERT_EQ(3u * 52, body.vertex_data().size());
    const std::string& v1 = body.vertex_data().substr(52, 52);
    // Influences of 1 on FinL and 3 on FinR are scaled to sum to one, giving 0.25 and 0.75; the
    // third weight slot is 0.
    EXPECT_EQ(0.25f, FloatAt(v1, 12));
    EXPECT_EQ(0.75f, FloatAt(v1, 16));
    EXPECT_EQ(0.0f, FloatAt(v1, 20));
    // Four one-byte bone slots, with 0xFF marking an unused slot: FinL 0, FinR 1, then two empty
    // slots.
    EXPECT_EQ(std::string("\x00\x01\xFF\xFF", 4), v1.substr(24, 4));
    // Offset 32 is the normal's y, 4 bytes past its start at 28.
    EXPECT_EQ(1.0f, FloatAt(v1, 32));
    // Colour bytes in r, g, b, a order, as given: 0, 255, 0, 128.
    EXPECT_EQ(std::string("\x00\xFF\x00\x80", 4), v1.substr(40, 4));
    // A vertex without bones: every slot empty.
    EXPECT_EQ(std::string("\xFF\xFF\xFF\xFF", 4), body.vertex_data().substr(2 * 52 + 24, 4));
    ASSERT_EQ(2, body.bones_size());
    EXPECT_EQ("FinL", body.bones(0).name());
    EXPECT_EQ(0, body.bones(0).index());
    EXPECT_EQ(1, body.bones(1).index());

    // The second sub-mesh's only bone keeps the object's number for FinR.
    const Mesh& tail = scene.geom_objects(2).frames(0).meshes(1);
    EXPECT_EQ(0x0114, tail.vertex_format());
    ASSERT_EQ(1, tail.bones_size());
    EXPECT_EQ("FinR", tail.bones(0).name());
    // This is 1, FinR's number in the body mesh, not 0, its place in this sub-mesh's own bone
    // list.
    EXPECT_EQ(1, tail.bones(0).index());
    // The first vertex's first bone slot, at offset 24, also holds the object's number 1 rather
    // than the local 0.
    EXPECT_EQ('\x01', tail.vertex_data().at(24));

    const GeomObject& lily = scene.geom_objects(5);
    ASSERT_EQ(3, lily.frames_size());
    EXPECT_EQ(0, lily.frames(0).time());
    EXPECT_EQ(500, lily.frames(1).time());
    EXPECT_EQ(1000, lily.frames(2).time());
    // Frames of one object keep the same vertex count; the middle frame differs only in height.
    EXPECT_EQ(lily.frames(0).meshes(0).vertex_count(), lily.frames(1).meshes(0).vertex_count());
}

// Indices are 16-bit up to 65535 vertices, 32-bit from 65536.
TEST(SceneBuilderTest, IndexWidthFollowsTheVertexCount)
{
    // 65535 is the last count with 2-byte indices, and 65536 the first with 4.
    for (const std::uint32_t count : {65535u, 65536u})
    {
        CMeshBuilder mesh("Stone", {.m_nTexCoordSets = 0});
        for (std::uint32_t i = 0; i < count; ++i)
            mesh.AddVertex({.m_Position = {float(i), 0, 0}});
        // The width follows the vertex count, not the largest index. In the second case count - 1
        // is 65535, which would fit in 2 bytes, yet 4 are used.
        mesh.AddTriangle(0, count - 1, 1);
        Mesh message;
        mesh.WriteTo(message);
        const std::size_t width = count > 65535 ? 4 : 2;
        ASSERT_EQ(3 * width, message.index_data().size());
        EXPECT_EQ(count - 1, IndexAt(message, 1));
        // Each vertex of this layout is 24 bytes, so 65535 vertices take 1572840 bytes.
        EXPECT_EQ(count * 24u, message.vertex_data().size());
    }
}

// The writer refuses what the loader could not use, with a reason.
TEST(SceneBuilderTest, RefusesPacksTheLoaderCannotUse)
{
    // Each case breaks a valid example pack. Serialize must then throw a std::logic_error, a type
    // that also covers std::invalid_argument and std::out_of_range, and its text must contain the
    // case's reason.
    const std::vector<std::pair<const char*, std::function<void(CSceneBuilder&)>>> cases = {
        {"used already", [](CSceneBuilder& p) { p.AddLight("Rock", POINT, CMatrix4()); }},
        {"no geometry object", [](CSceneBuilder& p) { p.AddGeomObject("Weed", CMatrix4(), "Sun"); }},
        {"its own ancestor", [](CSceneBuilder& p) {
             // A and B name each other as parent, a cycle that no order of adding avoids.
             p.AddGeomObject("A", CMatrix4(), "B");
             p.AddGeomObject("B", CMatrix4(), "A");
         }},
        {"earlier camera", [](CSceneBuilder& p) {
             // A camera may not name a camera listed after it, although a geometry object may, as
             // Pebble does with Rock.
             p.AddCamera("Early", CMatrix4(), CPerspective(), "Late");
             p.AddCamera("Late", CMatrix4(), CPerspective());
         }},
        {"earlier light", [](CSceneBuilder& p) {
             p.AddLight("Early", POINT, CMatrix4(), CColour(), "Late");
             p.AddLight("Late", SPOT, CMatrix4());
         }},
        {"names no geometry object", [](CSceneBuilder& p) {
             CMeshBuilder mesh("Stone", {.m_bSkinned = true});
             mesh.AddBone("Camera01");
             // Object 1 is Rock; the new bone names a camera, not a geometry object.
             p.AddMesh(*p.GetScene().mutable_geom_objects(1), mesh);
         }},
        {"does not match", [](CSceneBuilder& p) { p.AddMesh(*p.GetScene().mutable_geom_objects(5), MakeGrid("Leaf", 1), 1500); }},
        {"needs position, normal", [](CSceneBuilder& p) {
             GeomObject& weed = p.AddGeomObject("Weed");
             p.AddMesh(weed, CMeshBuilder("Leaf", {.m_nTexCoordSets = 0}));
             p.AddMesh(weed, CMeshBuilder("Leaf", {.m_nTexCoordSets = 0}), 100);
         }},
        {"missing required", [](CSceneBuilder& p) { p.GetScene().mutable_materials(0)->clear_two_sided(); }},
        {"16 values", [](CSceneBuilder& p) { p.GetScene().mutable_lights(0)->mutable_properties()->mutable_transforms(0)->mutable_matrix()->mutable_values()->RemoveLast(); }},
    };
    for (const auto& [reason, breakIt] : cases)
    {
        SCOPED_TRACE(reason);
        CSceneBuilder pack = MakeExamplePack();
        try
        {
            breakIt(pack);
            // The last cases edit the message directly through GetScene(), bypassing the builder,
            // so the refusal can only come from Serialize.
            pack.Serialize();
            // Reached only if neither the change nor Serialize threw.
            ADD_FAILURE() << "accepted";
        }
        catch (const std::logic_error& e)
        {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(reason)) << e.what();
        }
    }
}

// Mistakes in building are refused where they are made.
TEST(SceneBuilderTest, RefusesBadInputWhereItIsGiven)
{
    CSceneBuilder pack;
    GeomObject& object = pack.AddGeomObject("Rock");
    // AddGeomObject already gave Rock a key at time 0, so another key at time 0 throws.
    EXPECT_THROW(CSceneBuilder::AddTransformKey(*object.mutable_properties(), 0, CMatrix4()), std::invalid_argument);
    pack.AddMesh(object, MakeGrid("Stone", 1), 100);
    // Frame times must rise: 50 after 100 is refused.
    EXPECT_THROW(pack.AddMesh(object, MakeGrid("Stone", 1), 50), std::invalid_argument);
    // A near plane beyond the far plane is refused when the camera is added.
    EXPECT_THROW(pack.AddCamera("Camera", CMatrix4(), {.m_fNear = 10.0f, .m_fFar = 1.0f}), std::invalid_argument);
    // The up direction (0,1,0) is parallel to the view from (0,1,0) to the origin, so no frame can
    // be built.
    EXPECT_THROW(CMatrix4::LookAt({0, 1, 0}, {0, 0, 0}, {0, 1, 0}), std::invalid_argument);

    CMeshBuilder mesh("Stone", {.m_bSkinned = true});
    const int bone = mesh.AddBone("Fin");
    // Adding a bone name again returns its first number instead of a new one.
    EXPECT_EQ(bone, mesh.AddBone("Fin"));
    // A zero weight and a bone number past the last one added are both refused at AddVertex.
    EXPECT_THROW(mesh.AddVertex({.m_Influences = {CInfluence{bone, 0.0f}}}), std::invalid_argument);
    EXPECT_THROW(mesh.AddVertex({.m_Influences = {CInfluence{bone + 1, 1.0f}}}), std::invalid_argument);
    mesh.AddVertex({});
    // Only vertex 0 exists, so index 1 is out of range.
    EXPECT_THROW(mesh.AddTriangle(0, 0, 1), std::out_of_range);
    // Nine texture-coordinate sets are refused when the builder is constructed.
    EXPECT_THROW(CMeshBuilder("Stone", {.m_nTexCoordSets = 9}), std::invalid_argument);
}

class SceneBuilderFileTest : public CTempDirTest
{
};

TEST_F(SceneBuilderFileTest, SavesThePackBytes)
{
    const CSceneBuilder pack = MakeExamplePack();
    // The file must hold exactly the bytes Serialize returns.
    pack.SaveToFile(TempPath("Pond.SSS"));
    std::ifstream file(TempPath("Pond.SSS"), std::ios::binary);
    std::stringstream read;
    read << file.rdbuf();
    EXPECT_EQ(pack.Serialize(), read.str());
    // If the folder does not exist, SaveToFile throws std::runtime_error.
    EXPECT_THROW(pack.SaveToFile(TempPath("no such folder/Pond.SSS")), std::runtime_error);
}
