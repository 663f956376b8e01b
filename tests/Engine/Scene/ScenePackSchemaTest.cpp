// The scene pack schema: field numbers and wire types (the tags), which fields
// are required, and the wire rules packs written by other tools rely on.
#include "Engine/Scene/ParseScene.h"
#include "WireFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace ScenePack;
using namespace ScenePackTest;

namespace
{

// Sets all four channels so the required r, g, b and a fields are present; the byte check in
// ColourEncodesAsTheFormatShows is built from these exact values.
void FillColour(Color& c)
{
    c.set_r(1.0f);
    c.set_g(0.5f);
    c.set_b(0.0f);
    c.set_a(1.0f);
}

// Fills every ObjectProperties field, so any message that nests properties gets a complete block
// that parses; the transform key gets both its time and its matrix because MatrixFrame requires
// both.
void FillProperties(ObjectProperties& p)
{
    p.set_name("Node");
    p.set_parent("Scene Root");
    p.set_id(1);
    p.set_parent_id(2);
    MatrixFrame& key = *p.add_transforms();
    key.set_time(0);
    key.mutable_matrix()->add_values(1.0f);
}

// Fills a mesh with every field once. An index_count of 0 and an empty index_data still reach the
// wire, because a set_ call in a message with required fields marks the field present whatever its
// value, so all seven Mesh tags appear.
void FillMesh(Mesh& m)
{
    m.set_material("Stone");
    m.set_vertex_format(0x0002);
    m.set_vertex_count(1);
    m.set_vertex_data(std::string(12, '\0'));
    m.set_index_count(0);
    m.set_index_data(std::string());
    Bone& bone = *m.add_bones();
    bone.set_name("Fin");
    bone.set_index(0);
}

// One message kind under test: m_Tags are the tags expected in the serialized bytes, in order, and
// m_Required is the subset whose removal must make parsing fail.
struct CSchemaCase
{
    std::string m_TypeName;
    // The message with every field set once (one element per repeated field).
    std::string m_Bytes;
    // Parses into a fresh message of the kind; it returns false when the bytes are malformed or
    // when a required field, at any depth, is missing.
    std::function<bool(const std::string&)> m_Parse;
    std::string m_ParsedTypeName;
    std::vector<int> m_Tags;
    std::vector<int> m_Required;
};

// Fills a message and serializes it with SerializePartialAsString, which also writes an incomplete
// message, so a fill that misses a required field shows up as a failed parse in the test.
template <class T>
CSchemaCase Case(const std::string& typeName, const std::function<void(T&)>& fill, std::vector<int> tags, std::vector<int> required)
{
    T message;
    fill(message);
    // The type name comes from the generated class, so the test compares the hand-written full
    // name with the schema's package and message name.
    return {typeName, message.SerializePartialAsString(), [](const std::string& bytes) { return T().ParseFromString(bytes); },
            T().GetTypeName(), std::move(tags), std::move(required)};
}

// Fifteen cases, one per message kind. Each fill also sets every required field of any nested
// message, because parsing checks required fields recursively and would otherwise fail even before
// anything is cut.
std::vector<CSchemaCase> SchemaCases()
{
    std::vector<CSchemaCase> cases;
    // Scene requires nothing itself, but its material, light, camera and object entries are filled
    // completely. The camera's projection and the environment are created empty, which is enough
    // because Matrix and Environment require nothing.
    cases.push_back(Case<Scene>("ScenePack.Scene", [](Scene& s) {
        TextureImage& image = *s.add_texture_images();
        image.set_name("a.png");
        image.set_data("x");
        Material& material = *s.add_materials();
        material.set_name("M");
        FillColour(*material.mutable_diffuse());
        FillColour(*material.mutable_ambient());
        FillColour(*material.mutable_specular());
        FillColour(*material.mutable_emissive());
        material.set_shininess(0.0f);
        material.set_two_sided(false);
        FillProperties(*s.add_geom_objects()->mutable_properties());
        Light& light = *s.add_lights();
        FillProperties(*light.mutable_properties());
        light.set_type(POINT);
        FillColour(*light.mutable_diffuse());
        FillColour(*light.mutable_specular());
        FillColour(*light.mutable_shadow_color());
        Camera& camera = *s.add_cameras();
        FillProperties(*camera.mutable_properties());
        camera.mutable_projection();
        s.mutable_environment();
    }, {0x0A, 0x12, 0x1A, 0x22, 0x2A, 0x32}, {}));
    cases.push_back(Case<Environment>("ScenePack.Environment", [](Environment& e) {
        FillColour(*e.mutable_color());
        e.add_names("Sky");
    }, {0x0A, 0x12}, {}));
    // A tag is field number times eight plus wire type: 0x35 is field 6 as a 32-bit float, 0x38 is
    // field 7 as a varint, and 0x4A is field 9 length-delimited.
    cases.push_back(Case<Material>("ScenePack.Material", [](Material& m) {
        m.set_name("M");
        FillColour(*m.mutable_diffuse());
        FillColour(*m.mutable_ambient());
        FillColour(*m.mutable_specular());
        FillColour(*m.mutable_emissive());
        m.set_shininess(2.0f);
        m.set_two_sided(true);
        m.set_alpha_reject(-1);
        TextureMap& map = *m.add_texture_maps();
        map.set_name("Diffuse");
        map.set_uv_set(0);
    }, {0x0A, 0x12, 0x1A, 0x22, 0x2A, 0x35, 0x38, 0x40, 0x4A}, {0x0A, 0x12, 0x1A, 0x22, 0x2A, 0x35, 0x38}));
    cases.push_back(Case<TextureMap>("ScenePack.TextureMap", [](TextureMap& t) {
        t.set_name("Diffuse");
        t.set_address_mode(0x18);
        t.set_uv_set(1);
        t.set_width(256);
        t.set_height(256);
        t.add_file_names("a.png");
    }, {0x0A, 0x10, 0x18, 0x20, 0x28, 0x32}, {0x0A, 0x18}));
    cases.push_back(Case<TextureImage>("ScenePack.TextureImage", [](TextureImage& t) {
        t.set_name("a.png");
        // The data holds a zero byte, so the string is built with an explicit length of 2.
        t.set_data(std::string("\0\1", 2));
    }, {0x0A, 0x12}, {0x0A, 0x12}));
    cases.push_back(Case<GeomObject>("ScenePack.GeomObject", [](GeomObject& g) {
        FillProperties(*g.mutable_properties());
        MeshFrame& frame = *g.add_frames();
        frame.set_time(0);
        FillMesh(*frame.add_meshes());
    }, {0x0A, 0x1A}, {0x0A}));
    // 0x0D is field 1 as fixed32: the repeated float is written unpacked, one tag per value (see
    // WireRules).
    cases.push_back(Case<Matrix>("ScenePack.Matrix", [](Matrix& m) { m.add_values(1.0f); }, {0x0D}, {}));
    cases.push_back(Case<ObjectProperties>("ScenePack.ObjectProperties", FillProperties, {0x0A, 0x12, 0x18, 0x20, 0x2A}, {0x0A}));
    cases.push_back(Case<MatrixFrame>("ScenePack.MatrixFrame", [](MatrixFrame& f) {
        f.set_time(40);
        f.mutable_matrix()->add_values(1.0f);
    }, {0x08, 0x12}, {0x08, 0x12}));
    cases.push_back(Case<MeshFrame>("ScenePack.MeshFrame", [](MeshFrame& f) {
        f.set_time(40);
        FillMesh(*f.add_meshes());
    }, {0x08, 0x12}, {0x08}));
    cases.push_back(Case<Mesh>("ScenePack.Mesh", FillMesh, {0x0A, 0x10, 0x18, 0x22, 0x28, 0x32, 0x3A}, {0x18, 0x22}));
    cases.push_back(Case<Bone>("ScenePack.Bone", [](Bone& b) {
        b.set_name("Fin");
        b.set_index(3);
    }, {0x0A, 0x10}, {0x0A, 0x10}));
    cases.push_back(Case<Light>("ScenePack.Light", [](Light& l) {
        FillProperties(*l.mutable_properties());
        l.set_type(SPOT);
        FillColour(*l.mutable_diffuse());
        FillColour(*l.mutable_specular());
        FillColour(*l.mutable_shadow_color());
        l.set_range(1.0f);
        l.set_multiplier(1.0f);
        l.set_attenuation_constant(1.0f);
        l.set_attenuation_linear(1.0f);
        l.set_attenuation_quadratic(1.0f);
        l.set_spot_inner(1.0f);
        l.set_spot_outer(1.0f);
        l.add_object_names("Rock");
    }, {0x0A, 0x10, 0x1A, 0x22, 0x2A, 0x35, 0x3D, 0x45, 0x4D, 0x55, 0x5D, 0x65, 0x6A}, {0x0A, 0x10, 0x1A, 0x22, 0x2A}));
    cases.push_back(Case<Camera>("ScenePack.Camera", [](Camera& c) {
        FillProperties(*c.mutable_properties());
        c.mutable_projection()->add_values(1.0f);
    }, {0x0A, 0x12}, {0x0A, 0x12}));
    cases.push_back(Case<Color>("ScenePack.Color", FillColour, {0x0D, 0x15, 0x1D, 0x25}, {0x0D, 0x15, 0x1D, 0x25}));
    return cases;
}

// Rebuilds the bytes from every top-level field except those with the given tag. It cuts at the
// ranges ListWireFields finds, so removal does not depend on the parser under test; an absent tag
// leaves the bytes unchanged.
std::string WithoutTag(const std::string& bytes, int tag)
{
    std::string out;
    for (const CWireField& field : ListWireFields(bytes))
        if (static_cast<int>(field.m_Tag) != tag)
            out += bytes.substr(field.m_Begin, field.m_End - field.m_Begin);
    return out;
}

// Copies the float's four bytes in host order, which is the little-endian fixed32 layout on a
// little-endian machine.
std::string Fixed32(float value)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &value, 4);
    return out;
}

} // namespace

// Every message kind: its type name, each field written with the tag of its
// number and wire type, in number order, and each required field (only those)
// rejecting the message when it is left out.
TEST(ScenePackSchemaTest, TagsAndRequiredFieldsOfEveryMessage)
{
    const auto cases = SchemaCases();
    // One case per message kind; the count changes only when a kind is added to or dropped from
    // SchemaCases.
    ASSERT_EQ(15u, cases.size());
    for (const CSchemaCase& c : cases)
    {
        SCOPED_TRACE(c.m_TypeName);
        EXPECT_EQ(c.m_TypeName, c.m_ParsedTypeName);
        // Compares the whole sequence, so this checks both the tags and that the serializer writes
        // fields in number order.
        EXPECT_EQ(c.m_Tags, ListTags(c.m_Bytes));
        // The complete message must parse before any field is cut.
        EXPECT_TRUE(c.m_Parse(c.m_Bytes));
        for (const int tag : c.m_Tags)
        {
            SCOPED_TRACE(tag);
            const bool bRequired = std::count(c.m_Required.begin(), c.m_Required.end(), tag) > 0;
            // Cutting a required field must make parsing fail, and cutting any other must leave it
            // working; for TextureImage both tags are required, so both cuts must fail.
            EXPECT_EQ(!bRequired, c.m_Parse(WithoutTag(c.m_Bytes, tag)));
        }
    }
}

TEST(ScenePackSchemaTest, ColourEncodesAsTheFormatShows)
{
    Material material;
    FillColour(*material.mutable_diffuse());
    // Four fields of five bytes each, 20 in all: one tag byte (0x0D, 0x15, 0x1D, 0x25 for fields 1
    // to 4 as fixed32) followed by four float bytes.
    const std::string colour("\x0D\x00\x00\x80\x3F\x15\x00\x00\x00\x3F\x1D\x00\x00\x00\x00\x25\x00\x00\x80\x3F", 20);
    EXPECT_EQ(colour, material.diffuse().SerializeAsString());
    // Inside Material the colour is field 2, length-delimited: tag 0x12, then the length 0x14 =
    // 20, then the same bytes.
    EXPECT_EQ(std::string("\x12\x14", 2) + colour, material.SerializePartialAsString());
}

// Rules of the wire format that other writers' packs may use.
TEST(ScenePackSchemaTest, WireRules)
{
    // Matrix values packed (as some writers do) read like unpacked ones and
    // are written unpacked again; a packed length that is no multiple of 4 fails.
    const std::string floats = Fixed32(1.0f) + Fixed32(2.0f);
    Matrix matrix;
    // Wrap(0x0A, ...) is field 1 length-delimited, the packed form, holding two floats; the 0x0D
    // field after it adds a third value unpacked, and parsing appends it.
    ASSERT_TRUE(matrix.ParseFromString(Wrap(0x0A, floats) + "\x0D" + Fixed32(3.0f)));
    ASSERT_EQ(3, matrix.values_size());
    EXPECT_EQ(2.0f, matrix.values(1));
    EXPECT_EQ(3.0f, matrix.values(2));
    // Serialization goes back to one 0x0D tag per value: three fields of five bytes.
    EXPECT_EQ("\x0D" + Fixed32(1.0f) + "\x0D" + Fixed32(2.0f) + "\x0D" + Fixed32(3.0f), matrix.SerializeAsString());
    // Seven bytes leave a partial float, so parsing must fail.
    EXPECT_FALSE(Matrix().ParseFromString(Wrap(0x0A, floats.substr(0, 7))));

    // A negative time takes ten bytes and reads back unchanged.
    MatrixFrame key;
    key.set_time(-40);
    // MatrixFrame requires its matrix, so one is created empty to let the parse succeed.
    key.mutable_matrix();
    const std::string keyBytes = key.SerializeAsString();
    // Tag 0x08 takes 1 byte, -40 sign-extended to 64 bits as a varint takes 10, and the empty
    // matrix (tag 0x12, length 0) takes 2.
    EXPECT_EQ(1 + 10 + 2u, keyBytes.size());
    MatrixFrame keyAgain;
    ASSERT_TRUE(keyAgain.ParseFromString(keyBytes));
    EXPECT_EQ(-40, keyAgain.time());

    // Field 2 of a geometry object is no field of ours: carried along and written
    // after the known ones.
    GeomObject object;
    // An ObjectProperties with only its required name "X" (tag 0x0A, length 1), wrapped as field 1
    // of GeomObject.
    const std::string properties = Wrap(0x0A, std::string("\x0A\x01X", 3));
    // The unknown varint field 2, value 5, comes first in the input.
    ASSERT_TRUE(object.ParseFromString(std::string("\x10\x05", 2) + properties));
    EXPECT_EQ("X", object.properties().name());
    // Known fields are written first and unknown ones after, so the order flips.
    EXPECT_EQ(properties + std::string("\x10\x05", 2), object.SerializeAsString());

    // A singular field twice: the later value wins; a message twice is merged.
    Scene scene;
    // Two Environment messages (field 6), each with one name (field 2); merging the second into
    // the first appends its repeated names.
    const std::string environments = Wrap(0x32, Wrap(0x12, "Sky")) + Wrap(0x32, Wrap(0x12, "Sun"));
    // Properties with the name set twice, then field 3 as a varint; the later name must win.
    const std::string names = Wrap(0x0A, "A") + Wrap(0x0A, "B") + std::string("\x18\x01", 2);
    // Wrap(0x1A, ...) puts these properties into one geometry object, field 3 of Scene.
    ASSERT_TRUE(scene.ParseFromString(environments + Wrap(0x1A, Wrap(0x0A, names))));
    ASSERT_EQ(2, scene.environment().names_size());
    EXPECT_EQ("Sun", scene.environment().names(1));
    EXPECT_EQ("B", scene.geom_objects(0).properties().name());
}
