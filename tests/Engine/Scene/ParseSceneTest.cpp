// Reading whole packs: the size and nesting limits, truncated and padded files,
// and missing required fields anywhere in the tree. Every input sits in a heap
// block of exactly its size, so a sanitizer build catches any read past it.
#include "Engine/Scene/ParseScene.h"
#include "ExamplePack.h"
#include "WireFields.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

using namespace ScenePack;
using namespace ScenePackTest;

namespace
{

bool ParseExact(const std::string& bytes, Scene& scene, std::size_t maxBytes = kMaxPackBytes)
{
    const std::unique_ptr<std::uint8_t[]> pBlock(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), pBlock.get());
    return ParseScene(pBlock.get(), bytes.size(), scene, maxBytes);
}

bool ParseExact(const std::string& bytes, std::size_t maxBytes = kMaxPackBytes)
{
    Scene scene;
    return ParseExact(bytes, scene, maxBytes);
}

const std::string& ExampleBytes()
{
    static const std::string s_Bytes = MakeExamplePack().Serialize();
    return s_Bytes;
}

// Unknown field 15 as n groups, one inside the other.
std::string NestedGroups(int n)
{
    return std::string(n, '\x7B') + std::string(n, '\x7C');
}

// A scene whose first geometry object's first transform matrix holds the bytes:
// four message levels below the scene.
std::string InMatrix(const std::string& matrixBytes)
{
    const std::string key = std::string("\x08\x00", 2) + Wrap(0x12, matrixBytes);
    const std::string properties = Wrap(0x0A, "Rock") + Wrap(0x2A, key);
    return Wrap(0x1A, Wrap(0x0A, properties));
}

} // namespace

TEST(ParseSceneTest, EmptyPackIsAnEmptyScene)
{
    Scene scene;
    EXPECT_TRUE(ParseExact(std::string(), scene));
    EXPECT_EQ(0u, scene.ByteSizeLong());
}

// Parsing into a scene that holds a pack leaves nothing of it behind.
TEST(ParseSceneTest, ParsingReplacesEarlierContent)
{
    Scene scene;
    ASSERT_TRUE(ParseExact(ExampleBytes(), scene));
    CSceneBuilder small;
    small.AddMaterial("Only");
    ASSERT_TRUE(ParseExact(small.Serialize(), scene));
    EXPECT_EQ(small.Serialize(), scene.SerializeAsString());
}

// Zero bytes after the last field end the pack; so does an end-group tag, with
// anything after it. A zero byte where a field of an embedded message should
// start fails the file.
TEST(ParseSceneTest, ZeroOrEndGroupEndsTheTopLevelOnly)
{
    for (const std::string& tail : {std::string(1, '\0'), std::string(1000, '\0'), std::string("\0garbage", 8),
                                    std::string("\x0C\xFF\xFF", 3)})
    {
        Scene scene;
        EXPECT_TRUE(ParseExact(ExampleBytes() + tail, scene));
        EXPECT_EQ(ExampleBytes(), scene.SerializeAsString());
    }

    CSceneBuilder pack;
    pack.AddMaterial("Stone");
    const std::string material = pack.GetScene().materials(0).SerializeAsString();
    EXPECT_FALSE(ParseExact(Wrap(0x12, material + std::string(1, '\0'))));
    EXPECT_FALSE(ParseExact(Wrap(0x12, material + "\x0C")));
    EXPECT_TRUE(ParseExact(Wrap(0x12, material)));
}

// A file cut anywhere inside a field fails; cut between two top-level entries
// it is a shorter, valid pack (the format has no length or trailer to tell).
TEST(ParseSceneTest, TruncatedPackFailsUnlessCutBetweenEntries)
{
    const std::string& bytes = ExampleBytes();
    std::set<std::size_t> boundaries{0};
    for (const CWireField& field : ListWireFields(bytes))
        boundaries.insert(field.m_End);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_EQ(boundaries.count(cut) > 0, ParseExact(bytes.substr(0, cut))) << "cut at " << cut;
}

// More bytes than the limit allows fail, even when the limit falls exactly
// between two entries; a pack that stops at a 0 byte inside the limit does not
// read the rest.
TEST(ParseSceneTest, SizeLimit)
{
    const std::string& bytes = ExampleBytes();
    const std::vector<CWireField> fields = ListWireFields(bytes);
    const std::size_t firstEnd = fields.front().m_End;

    EXPECT_TRUE(ParseExact(bytes, bytes.size()));
    EXPECT_FALSE(ParseExact(bytes, bytes.size() - 1));
    EXPECT_FALSE(ParseExact(bytes, firstEnd));
    EXPECT_FALSE(ParseExact(bytes, 0));

    const std::string first = bytes.substr(0, firstEnd);
    const std::string padded = first + std::string(1, '\0') + bytes;
    EXPECT_TRUE(ParseExact(padded, firstEnd + 1));
    // The 0 byte itself lies beyond the limit.
    EXPECT_FALSE(ParseExact(padded, firstEnd));
}

// The real limit, 512 MiB: an image that ends exactly at it followed by one more
// entry is refused, not read as the shorter pack.
TEST(ParseSceneTest, SizeLimitOfRealPacks)
{
    const std::string second = Wrap(0x0A, Wrap(0x0A, "b.png") + Wrap(0x12, "x"));
    const std::string name = Wrap(0x0A, "a.png");
    // Tag and five-byte length of the image entry, its name, tag and five-byte
    // length of the data.
    const std::size_t dataSize = kMaxPackBytes - (1 + 5 + name.size() + 1 + 5);
    const std::string header = "\x0A" + Varint(name.size() + 1 + Varint(dataSize).size() + dataSize) + name + "\x12" + Varint(dataSize);
    std::string bytes;
    bytes.reserve(kMaxPackBytes + second.size());
    bytes = header;
    bytes.resize(header.size() + dataSize, 'p');
    ASSERT_EQ(kMaxPackBytes, bytes.size()) << "header " << header.size();

    Scene scene;
    EXPECT_TRUE(ParseScene(bytes.data(), bytes.size(), scene));
    EXPECT_EQ(dataSize, scene.texture_images(0).data().size());
    bytes += second;
    EXPECT_FALSE(ParseScene(bytes.data(), bytes.size(), scene));
}

// Embedded messages and groups nest at most 100 levels, counted together.
TEST(ParseSceneTest, NestingLimit)
{
    EXPECT_TRUE(ParseExact(NestedGroups(kMaxPackNesting)));
    EXPECT_FALSE(ParseExact(NestedGroups(kMaxPackNesting + 1)));
    EXPECT_TRUE(ParseExact(InMatrix(NestedGroups(kMaxPackNesting - 4))));
    EXPECT_FALSE(ParseExact(InMatrix(NestedGroups(kMaxPackNesting - 3))));
}

// One missing required field anywhere rejects the whole pack, also for fields
// the loader never reads and for a light type outside 0 to 2.
TEST(ParseSceneTest, MissingRequiredFieldRejectsThePack)
{
    const std::vector<std::pair<const char*, std::function<void(Scene&)>>> cases = {
        {"material shininess", [](Scene& s) { s.mutable_materials(0)->clear_shininess(); }},
        {"material two_sided", [](Scene& s) { s.mutable_materials(1)->clear_two_sided(); }},
        {"colour without alpha", [](Scene& s) { s.mutable_materials(0)->mutable_diffuse()->clear_a(); }},
        {"texture map uv_set", [](Scene& s) { s.mutable_materials(0)->mutable_texture_maps(1)->clear_uv_set(); }},
        {"image data", [](Scene& s) { s.mutable_texture_images(1)->clear_data(); }},
        {"object name", [](Scene& s) { s.mutable_geom_objects(0)->mutable_properties()->clear_name(); }},
        {"key matrix", [](Scene& s) { s.mutable_geom_objects(3)->mutable_properties()->mutable_transforms(2)->clear_matrix(); }},
        {"mesh frame time", [](Scene& s) { s.mutable_geom_objects(5)->mutable_frames(2)->clear_time(); }},
        {"mesh vertex_count", [](Scene& s) { s.mutable_geom_objects(1)->mutable_frames(0)->mutable_meshes(0)->clear_vertex_count(); }},
        {"bone index", [](Scene& s) { s.mutable_geom_objects(2)->mutable_frames(0)->mutable_meshes(1)->mutable_bones(0)->clear_index(); }},
        {"light shadow colour", [](Scene& s) { s.mutable_lights(0)->clear_shadow_color(); }},
        {"light type", [](Scene& s) { s.mutable_lights(2)->clear_type(); }},
        {"camera projection", [](Scene& s) { s.mutable_cameras(1)->clear_projection(); }},
        {"camera name", [](Scene& s) { s.mutable_cameras(0)->mutable_properties()->clear_name(); }},
        {"environment colour", [](Scene& s) { s.mutable_environment()->mutable_color()->clear_r(); }},
    };
    for (const auto& [what, breakIt] : cases)
    {
        SCOPED_TRACE(what);
        Scene scene = MakeExamplePack().GetScene();
        breakIt(scene);
        EXPECT_FALSE(ParseExact(scene.SerializePartialAsString()));
    }

    // Light types by their bytes: 0 to 2 load, 3 is refused.
    const std::string light = MakeExamplePack().GetScene().lights(0).SerializeAsString();
    const CWireField type = ListWireFields(light).at(1);
    ASSERT_EQ(0x10u, type.m_Tag);
    for (const int value : {0, 1, 2, 3})
    {
        std::string changed = light;
        changed[type.m_Begin + 1] = static_cast<char>(value);
        EXPECT_EQ(value <= 2, ParseExact(Wrap(0x22, changed))) << "type " << value;
    }
}
