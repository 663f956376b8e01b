// The eight fish rigs of the shared pack, checked against what the fish code
// relies on: every name it looks up, where the nodes hang, the bone frames the
// body modifier turns, the skin weights, the body box, outward faces, a skin
// texture of its own for every skin material, and fin loops that close.
#include "FileBytes.h"
#include "PackVec.h"
#include "ZipArchive.h"

#include "Engine/Scene/ScenePack.pb.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Row-major 3x4 affine transform.
struct CTransform
{
    // Rows are the first three rows of a 4x4 affine matrix; column 3 holds the translation. The
    // missing fourth row is taken as 0 0 0 1, and operator* relies on that.
    std::array<std::array<double, 4>, 3> m{};

    // The pack stores the sixteen values column by column, so element (r, c) is values(4*c + r).
    // For example, the x translation m[0][3] is values(12). The fourth-row values 3, 7, 11 and 15
    // are never read.
    static CTransform Of(const ScenePack::Matrix& matrix)
    {
        CTransform t;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                t.m[r][c] = matrix.values(4 * c + r);
        return t;
    }
    // Point uses w = 1, so the translation is added. Direction uses w = 0, so only the 3x3 part
    // turns the vector; the tests read bone axes through it.
    CVec Point(const CVec& p) const { return Apply(p, 1.0); }
    CVec Direction(const CVec& d) const { return Apply(d, 0.0); }
    CVec Apply(const CVec& p, double w) const
    {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3] * w, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3] * w,
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3] * w};
    }
    // The product applies o first, then this, as in World's parent * local. Column 3 adds this's
    // own translation because o's implied fourth row contributes 1 only in that column.
    CTransform operator*(const CTransform& o) const
    {
        CTransform t;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                t.m[r][c] = m[r][0] * o.m[0][c] + m[r][1] * o.m[1][c] + m[r][2] * o.m[2][c] + (c == 3 ? m[r][3] : 0.0);
        return t;
    }
};

// The archive is read and the units scene parsed once, in a function-local static, so every test
// shares one scene. A missing entry makes at() throw. A failed parse is recorded as a test
// failure, but the scene is still returned.
const ScenePack::Scene& Units()
{
    static const ScenePack::Scene scene = [] {
        ScenePack::Scene parsed;
        const auto entries = Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat"));
        EXPECT_TRUE(parsed.ParseFromString(entries.at("Mirel_units.SSS")));
        return parsed;
    }();
    return scene;
}

const Content::CZipEntries& Archive()
{
    // This is a separate static read of the same archive. It keeps every entry so that texture
    // files can be looked up by name.
    static const Content::CZipEntries entries = Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat"));
    return entries;
}

// The pointers refer into Units()' static scene, so they stay valid for the whole run. If two
// objects share a name, the later one wins.
std::map<std::string, const ScenePack::GeomObject*> Objects()
{
    std::map<std::string, const ScenePack::GeomObject*> objects;
    for (const ScenePack::GeomObject& object : Units().geom_objects())
        objects[object.properties().name()] = &object;
    return objects;
}

std::string Parent(const ScenePack::GeomObject& object)
{
    const std::string& parent = object.properties().parent();
    // Mapping the pack's root name to an empty string lets tests check top-level nodes with a
    // comparison against "".
    return parent == "Scene Root" ? std::string() : parent;
}

// The node's frame in the pack's world at its first key.
CTransform World(const std::string& name)
{
    // World walks up the parent chain recursively and multiplies each node's first transform key.
    // Animated bones are therefore measured in their pose at the first key. An unknown parent name
    // makes at() throw.
    static const auto objects = Objects();
    const ScenePack::GeomObject& object = *objects.at(name);
    const CTransform local = CTransform::Of(object.properties().transforms(0).matrix());
    const std::string parent = Parent(object);
    return parent.empty() ? local : World(parent) * local;
}

std::string Name(int n, const std::string& part)
{
    char number[8];
    // Numbers are padded to two digits, so Name(3, "Bone01") gives "Fish03_Bone01".
    std::snprintf(number, sizeof(number), "%02d", n);
    return "Fish" + std::string(number) + "_" + part;
}

std::string Two(int k)
{
    char number[8];
    // Same padding as Name: Two(7) returns "07" and Two(12) returns "12".
    std::snprintf(number, sizeof(number), "%02d", k);
    return number;
}

// Every bone the fish code takes from the skeleton.
std::vector<std::string> BoneNames(int n)
{
    std::vector<std::string> names;
    // The list holds 28 names in this order: ten body bones, four jaw bones, two gills bones and
    // twelve plav bones.
    for (int k = 1; k <= 10; ++k)
        names.push_back(Name(n, "Bone" + Two(k)));
    for (int k = 1; k <= 4; ++k)
        names.push_back(Name(n, "jaw_Bone" + Two(k)));
    for (int k = 1; k <= 2; ++k)
        names.push_back(Name(n, "gills_Bone" + Two(k)));
    for (int k = 1; k <= 12; ++k)
        names.push_back(Name(n, "plav_Bone" + Two(k)));
    return names;
}

struct CSkinnedVertex
{
    CVec m_Position;
    CVec m_Normal;
    // Only three weights are stored in the vertex data. SkinnedVertices derives the fourth one.
    float m_Weights[4] = {};
    std::uint8_t m_Bones[4] = {};
};

// Skinned layout: position, 3 weights, 4 bone bytes, normal, texture coordinates.
std::vector<CSkinnedVertex> SkinnedVertices(const ScenePack::Mesh& mesh)
{
    std::vector<CSkinnedVertex> vertices;
    const auto count = static_cast<size_t>(mesh.vertex_count());
    // The stride is the total byte count divided by the vertex count. Each record holds position
    // at 0, three weights at 12, four bone bytes at 24 and the normal at 28, with texture
    // coordinates after that, so a record is at least 40 bytes.
    const size_t stride = mesh.vertex_data().size() / count;
    for (size_t i = 0; i < count; ++i) {
        const char* p = mesh.vertex_data().data() + i * stride;
        float values[10];
        // This copies six floats, but only the first three, the position, are used. The normal
        // copy at p + 28 overwrites values later.
        std::memcpy(values, p, 24);
        CSkinnedVertex v;
        v.m_Position = {values[0], values[1], values[2]};
        std::memcpy(v.m_Weights, p + 12, 12);
        // The fourth weight makes the four add up to one. For example, weights 0.5, 0.3 and 0.1
        // give 0.1.
        v.m_Weights[3] = 1.0f - v.m_Weights[0] - v.m_Weights[1] - v.m_Weights[2];
        std::memcpy(v.m_Bones, p + 24, 4);
        std::memcpy(values, p + 28, 12);
        v.m_Normal = {values[0], values[1], values[2]};
        vertices.push_back(v);
    }
    return vertices;
}

std::vector<std::uint32_t> Indices(const ScenePack::Mesh& mesh)
{
    std::vector<std::uint32_t> indices;
    for (int i = 0; i < mesh.index_count(); ++i) {
        std::uint16_t index = 0;
        // Each index is two bytes read in the machine's byte order, then widened to 32 bits.
        std::memcpy(&index, mesh.index_data().data() + 2 * i, 2);
        indices.push_back(index);
    }
    return indices;
}

std::string DiffuseTexture(const std::string& material)
{
    // Returns the first file of the first Diffuse or DiffuseAlpha map of the first material with
    // exactly this name. Returns an empty string when there is none.
    for (const ScenePack::Material& m : Units().materials())
        if (m.name() == material)
            for (const ScenePack::TextureMap& map : m.texture_maps())
                if ((map.name() == "Diffuse" || map.name() == "DiffuseAlpha") && map.file_names_size() > 0)
                    return map.file_names(0);
    return "";
}

std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& name)
{
    const std::string& bytes = Archive().at(name);
    auto be32 = [&](size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 | static_cast<unsigned char>(bytes[at + 3]);
    };
    // In a PNG, the 8-byte signature and the 8-byte IHDR chunk header come first. Width and height
    // are therefore the big-endian 32-bit values at offsets 16 and 20. A missing file makes at()
    // throw.
    return {be32(16), be32(20)};
}

class FishRigsTest : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P(FishRigsTest, EveryNameTheFishLooksUpHangsWhereTheCodeExpects)
{
    // The parameter is the fish number, 1 to 8.
    const int n = GetParam();
    const auto objects = Objects();
    const std::string anchor = Name(n, "Dummy01");
    const std::string body = Name(n, "body01");
    for (const std::string& name : {anchor, body, Name(n, "eye01"), Name(n, "eye02"), Name(n, "facedummy01"), Name(n, "plavdummy01")})
        ASSERT_TRUE(objects.count(name)) << name;
    for (const std::string& name : BoneNames(n))
        ASSERT_TRUE(objects.count(name)) << name;

    // Anchor and body hang beside each other under the root: the body never
    // under the anchor, or the fish would carry the scene root along.
    EXPECT_EQ(Parent(*objects.at(anchor)), "");
    EXPECT_EQ(Parent(*objects.at(body)), "");
    // No frames means the node carries no meshes.
    EXPECT_TRUE(objects.at(anchor)->frames().empty()) << "the anchor carries no entity";
    const CTransform bodyFrame = World(body);
    // The body's world rotation-and-scale part must be the identity within 1e-6. Only its
    // translation may differ from the pack's world.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(bodyFrame.m[r][c], r == c ? 1.0 : 0.0, 1e-6) << "body node turned or scaled";
    for (const std::string& name : {Name(n, "eye01"), Name(n, "eye02"), Name(n, "facedummy01"), Name(n, "plavdummy01")})
        EXPECT_EQ(Parent(*objects.at(name)), anchor) << name;
    for (const std::string& name : {Name(n, "eye01"), Name(n, "eye02")}) {
        ASSERT_EQ(objects.at(name)->frames_size(), 1) << name;
        EXPECT_EQ(objects.at(name)->frames(0).meshes_size(), 1) << name;
    }
    EXPECT_TRUE(objects.at(Name(n, "facedummy01"))->frames().empty());
    EXPECT_TRUE(objects.at(Name(n, "plavdummy01"))->frames().empty());

    // The body entity: fins and tail, then the body, and every bone in its list.
    const ScenePack::GeomObject& bodyObject = *objects.at(body);
    ASSERT_EQ(bodyObject.frames_size(), 1);
    ASSERT_EQ(bodyObject.frames(0).meshes_size(), 2);
    // For fish 3, sub-mesh 0 must use "Fish 03_01" and sub-mesh 1 "Fish 03". The face test reads
    // sub-mesh 1 as the body.
    EXPECT_EQ(bodyObject.frames(0).meshes(0).material(), "Fish " + Two(n) + "_01");
    EXPECT_EQ(bodyObject.frames(0).meshes(1).material(), "Fish " + Two(n));
    // This is the union over both sub-meshes, so a bone passes if either one lists it.
    std::set<std::string> listed;
    for (const ScenePack::Mesh& mesh : bodyObject.frames(0).meshes())
        for (const ScenePack::Bone& bone : mesh.bones())
            listed.insert(bone.name());
    for (const std::string& name : BoneNames(n))
        EXPECT_TRUE(listed.count(name)) << name;

    // Top-level bones under the anchor; the body chain; the others under Bone01
    // or the body bones.
    EXPECT_EQ(Parent(*objects.at(Name(n, "Bone01"))), anchor);
    for (int k = 2; k <= 10; ++k)
        EXPECT_EQ(Parent(*objects.at(Name(n, "Bone" + Two(k)))), Name(n, "Bone" + Two(k - 1)));
    for (const char* part : {"jaw_Bone01", "jaw_Bone02", "jaw_Bone03", "jaw_Bone04", "gills_Bone01", "gills_Bone02"})
        EXPECT_EQ(Parent(*objects.at(Name(n, part))), Name(n, "Bone01")) << part;
    for (int k = 1; k <= 4; ++k) {
        const std::string parent = Parent(*objects.at(Name(n, "plav_Bone" + Two(k))));
        // Plav bones 1 to 4 may hang from either Bone02 or Bone03.
        EXPECT_TRUE(parent == Name(n, "Bone02") || parent == Name(n, "Bone03")) << k << " under " << parent;
    }
    for (int k = 5; k <= 12; ++k) {
        const std::string parent = Parent(*objects.at(Name(n, "plav_Bone" + Two(k))));
        // rfind with position 0 is a starts-with test. Any parent named FishNN_Bone followed by
        // digits passes, including Bone10. Jaw, gills and plav bones do not pass, because their
        // names continue with jaw_, gills_ or plav_.
        EXPECT_TRUE(parent.rfind(Name(n, "Bone"), 0) == 0) << k << " under " << parent;
    }
}

TEST_P(FishRigsTest, BodyBonesStandUprightInAChainFromTheAnchorToTheTail)
{
    const int n = GetParam();
    // The anchor's world origin, which the bone origins are compared with.
    const CVec anchor = World(Name(n, "Dummy01")).Point({});
    // The body modifier turns each bone about its parent's -y: y is up (+z)
    // and x runs to the tail (-y) for Bone01 ... Bone09.
    for (int k = 1; k <= 9; ++k) {
        const CTransform frame = World(Name(n, "Bone" + Two(k)));
        // These are the images of the local y and x axes. Their z and y components must be +1 and
        // -1 respectively.
        const CVec up = frame.Direction({0, 1, 0});
        const CVec along = frame.Direction({1, 0, 0});
        EXPECT_NEAR(up.z, 1.0, 1e-5) << "Bone" << k;
        EXPECT_NEAR(along.y, -1.0, 1e-5) << "Bone" << k;
    }
    // Bone01 and Bone02 must both sit at the anchor within 1e-4.
    EXPECT_NEAR(Length(World(Name(n, "Bone01")).Point({}) - anchor), 0.0, 1e-4);
    EXPECT_NEAR(Length(World(Name(n, "Bone02")).Point({}) - anchor), 0.0, 1e-4);
    const auto objects = Objects();
    double sum = 0;
    for (int k = 3; k <= 10; ++k) {
        // Each of Bone03 to Bone10 is only moved forward along its parent's x axis, with no turn.
        // Since x runs toward the tail (-y), the chain extends toward -y.
        const CTransform local = CTransform::Of(objects.at(Name(n, "Bone" + Two(k)))->properties().transforms(0).matrix());
        EXPECT_GT(local.m[0][3], 0.0) << "Bone" << k << " lies ahead of its parent";
        EXPECT_NEAR(local.m[1][3], 0.0, 1e-5);
        EXPECT_NEAR(local.m[2][3], 0.0, 1e-5);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(local.m[r][c], r == c ? 1.0 : 0.0, 1e-6) << "Bone" << k << " is turned";
        sum += local.m[0][3];
    }
    // The eight offsets add up to the chain's length, for example eight offsets of 6 give 48. This
    // matches the body box, which reaches down to y = -48.
    EXPECT_NEAR(sum, 48.0, 2.0);
}

TEST_P(FishRigsTest, SkinFitsTheBodyBoxWithWeightsAddingUpToOne)
{
    const int n = GetParam();
    const auto objects = Objects();
    const ScenePack::GeomObject& body = *objects.at(Name(n, "body01"));
    const CVec anchor = World(Name(n, "Dummy01")).Point({});
    const CTransform bodyFrame = World(Name(n, "body01"));
    for (int sub = 0; sub < 2; ++sub) {
        const ScenePack::Mesh& mesh = body.frames(0).meshes(sub);
        // Bit 0x04 of vertex_format is required before the data is read in the skinned layout.
        ASSERT_TRUE(mesh.vertex_format() & 0x04) << "sub-mesh " << sub << " is not skinned";
        // The map goes from blend index to bone name. When two sub-meshes list the same index, the
        // later listing wins.
        std::map<int, std::string> bones;
        for (const ScenePack::Bone& bone : mesh.bones())
            bones[bone.index()] = bone.name();
        // Blend indices are shared by the object's sub-meshes: name them all.
        for (const ScenePack::Mesh& other : body.frames(0).meshes())
            for (const ScenePack::Bone& bone : other.bones())
                bones[bone.index()] = bone.name();
        int outside = 0, badWeights = 0, badBodyBones = 0;
        for (const CSkinnedVertex& v : SkinnedVertices(mesh)) {
            // The position is taken into the world and measured from the anchor. The box is |x| ≤
            // 10.2, -48 ≤ y ≤ 12 and |z| ≤ 20.2, each with 1e-3 of slack.
            const CVec p = bodyFrame.Point(v.m_Position) - anchor;
            outside += std::fabs(p.x) > 10.2 + 1e-3 || p.y > 12.0 + 1e-3 || p.y < -48.0 - 1e-3 || std::fabs(p.z) > 20.2 + 1e-3;
            double sum = 0;
            std::vector<int> bodyBones;
            for (int slot = 0; slot < 4; ++slot) {
                // Bone index 255 marks an unused slot, so its weight is left out of the sum.
                if (v.m_Bones[slot] == 255)
                    continue;
                badWeights += v.m_Weights[slot] < -1e-4;
                sum += v.m_Weights[slot];
                const std::string& name = bones[v.m_Bones[slot]];
                if (name.size() == 12 && name.compare(6, 4, "Bone") == 0)
                    bodyBones.push_back(std::stoi(name.substr(10)));
            }
            // Only used slots count toward the sum. With bones 2, 5, 255, 255 and weights 0.6,
            // 0.4, 0, 0 the sum is 1. If slot 1 held 255 instead, the sum would be 0.6 and the
            // vertex would count as bad.
            badWeights += std::fabs(sum - 1.0) > 1e-4;
            // At most two body bones, and neighbours.
            badBodyBones += bodyBones.size() > 2 || (bodyBones.size() == 2 && std::abs(bodyBones[0] - bodyBones[1]) != 1);
        }
        EXPECT_EQ(outside, 0) << "sub-mesh " << sub << " leaves the body box";
        EXPECT_EQ(badWeights, 0) << "sub-mesh " << sub;
        EXPECT_EQ(badBodyBones, 0) << "sub-mesh " << sub;
    }
}

TEST_P(FishRigsTest, BodyFacesAreClockwiseSeenFromOutside)
{
    const ScenePack::Mesh& mesh = Objects().at(Name(GetParam(), "body01"))->frames(0).meshes(1);
    const std::vector<CSkinnedVertex> vertices = SkinnedVertices(mesh);
    // The body's axis at each slice: the middle of the vertices round it.
    std::map<long, std::pair<CVec, int>> slices;
    for (const CSkinnedVertex& v : vertices) {
        auto& [sum, count] = slices[std::lround(v.m_Position.y)];
        sum = sum + v.m_Position;
        ++count;
    }
    const std::vector<std::uint32_t> indices = Indices(mesh);
    int inward = 0;
    // A trailing set of fewer than three indices is ignored.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const CVec a = vertices[indices[i]].m_Position, b = vertices[indices[i + 1]].m_Position, c = vertices[indices[i + 2]].m_Position;
        const CVec face = Cross(b - a, c - a);
        // Degenerate faces have no direction, so they are skipped.
        if (Length(face) < 1e-6)
            continue;
        const CVec centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        const auto& [sum, count] = slices[std::lround(centre.y)];
        // The axis point has x = 0, the face centre's y, and the slice's mean z. The centre minus
        // this point is the outward direction at the face.
        const CVec axis{0.0, centre.y, sum.z / count};
        // Clockwise seen from outside: the cross product points inwards.
        inward += Dot(face, centre - axis) > 0.0;
    }
    EXPECT_EQ(inward, 0) << "of " << indices.size() / 3;
}

TEST_P(FishRigsTest, FinAndMouthLoopsStartAtZeroAndCloseOnTheirFirstKey)
{
    const int n = GetParam();
    const auto objects = Objects();
    for (const std::string& name : BoneNames(n)) {
        const auto& transforms = objects.at(name)->properties().transforms();
        if (name.find("jaw_") == std::string::npos && name.find("gills_") == std::string::npos && name.find("plav_") == std::string::npos) {
            // Body bones must have exactly one key.
            EXPECT_EQ(transforms.size(), 1) << name << ": the body bones follow the path, not keys";
            continue;
        }
        ASSERT_GE(transforms.size(), 2) << name;
        // Keys start at time 0 and their times strictly increase.
        EXPECT_EQ(transforms.Get(0).time(), 0) << name;
        for (int k = 1; k < transforms.size(); ++k)
            EXPECT_GT(transforms.Get(k).time(), transforms.Get(k - 1).time()) << name;
        const auto& first = transforms.Get(0).matrix().values();
        const auto& last = transforms.Get(transforms.size() - 1).matrix().values();
        ASSERT_EQ(first.size(), last.size());
        // The last key must equal the first exactly, so the loop closes without a jump.
        for (int i = 0; i < first.size(); ++i)
            EXPECT_EQ(first.Get(i), last.Get(i)) << name << " value " << i;
        // It moves in between.
        double largest = 0;
        // This finds the largest change of any matrix value from the first key. It must exceed
        // 1e-3, so a bone with all-equal keys fails.
        for (const auto& key : transforms)
            for (int i = 0; i < first.size(); ++i)
                largest = std::max(largest, static_cast<double>(std::fabs(key.matrix().values(i) - first.Get(i))));
        EXPECT_GT(largest, 1e-3) << name;
    }
}

// Range is half-open, so the suite runs fish 1 to 8.
INSTANTIATE_TEST_SUITE_P(Fish, FishRigsTest, ::testing::Range(1, 9));

TEST(FishSkinsTest, EverySkinHasItsOwnTexturesOfTheRightSizes)
{
    std::set<std::string> mains;
    // For each of these eight skins, the main texture must belong to no other skin of the list.
    // Main textures must be 512x256 and fin textures 256x256.
    for (int n : {16, 2, 15, 3, 13, 4, 17, 9}) {
        const std::string main = DiffuseTexture("Fish " + Two(n));
        const std::string fins = DiffuseTexture("Fish " + Two(n) + "_01");
        ASSERT_FALSE(main.empty()) << n;
        ASSERT_FALSE(fins.empty()) << n;
        EXPECT_TRUE(mains.insert(main).second) << main << " is worn by two skins";
        ASSERT_TRUE(Archive().count(main)) << main;
        ASSERT_TRUE(Archive().count(fins)) << fins;
        EXPECT_EQ(PngSize(main), std::make_pair(512u, 256u)) << main;
        EXPECT_EQ(PngSize(fins), std::make_pair(256u, 256u)) << fins;
    }
    // The materials Fish 01 to Fish 08 and their _01 fin materials must all name a diffuse texture
    // too.
    for (int n = 1; n <= 8; ++n) {
        EXPECT_FALSE(DiffuseTexture("Fish " + Two(n)).empty()) << n;
        EXPECT_FALSE(DiffuseTexture("Fish " + Two(n) + "_01").empty()) << n;
    }
    // The archive must also contain white.png.
    EXPECT_TRUE(Archive().count("white.png"));
}
