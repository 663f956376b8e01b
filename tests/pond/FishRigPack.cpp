/*
 * Builds, through a CSceneBuilder, a test rig for fish number n: an anchor node at
 * options.m_Position, a body node, a bone tree hung from the anchor, two skinned meshes on the
 * body node, two eye nodes with a one-triangle mesh each, and two marker nodes. Every bone goes
 * through one lambda that skips options.m_MissingBone and records each added name in order. That
 * list then becomes the bone table of both skinned meshes, so all bones must be added before the
 * meshes are built. Fish%02i_jaw_Bone01 and Fish%02i_plav_Bone01 get two transform keys each,
 * found by searching the scene's objects by name.
 */
#include "FishRigPack.h"

#include <cstdio>
#include <vector>

using namespace ScenePack;

namespace
{
// Formats number and then index into pFormat; a format with a single %i leaves index unused. For
// example ("Fish%02i_Bone%02i", 3, 7) gives "Fish03_Bone07", and a result longer than 63
// characters is cut to fit the buffer.
std::string Name(const char* pFormat, int number, int index = 0)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pFormat, number, index);
    return buffer;
}

// Bone01's frame: x towards the tail (-y), y up (+z), z completing it (-x).
CMatrix4 HeadFrame()
{
    // Writes columns[c] into column c, so local axis c maps to that vector in the parent: local x
    // to (0,-1,0), local y to (0,0,1), local z to (-1,0,0).
    CMatrix4 m;
    const float columns[3][3] = {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m(r, c) = columns[c][r];
    return m;
}
} // namespace

void AddFishRig(CSceneBuilder& pack, int n, const TFishRigOptions& options)
{
    const std::string anchor = Name("Fish%02i_Dummy01", n);
    const CVec3 at = options.m_Position;
    pack.AddGeomObject(anchor, CMatrix4::Translation(at));
    // The body's node stands 18 behind the anchor.
    const CVec3 bodyOffset = {0.0f, -18.0f, 0.0f};
    // Both branches put the body at the same world point while the anchor is only translated; for
    // example, m_Position (10,0,0) gives (10,-18,0) either way. Only as the anchor's child does
    // the body follow the anchor when that node moves.
    GeomObject& body = options.m_bBodyUnderAnchor
                           ? pack.AddGeomObject(Name("Fish%02i_body01", n), CMatrix4::Translation(bodyOffset), anchor)
                           : pack.AddGeomObject(Name("Fish%02i_body01", n), CMatrix4::Translation(at + bodyOffset));

    // Bones in the anchor's space; each chain bone 6 further along its local +x.
    std::vector<std::string> bones;
    // Adds the bone unless it is the name in options.m_MissingBone. The bones list keeps only
    // added names, in the order they were added, and that order becomes each skinned mesh's bone
    // index order below. Children of a skipped bone are still given its name as parent.
    const auto bone = [&](const std::string& name, const CMatrix4& transform, const std::string& parent) {
        if (name == options.m_MissingBone)
            return;
        pack.AddGeomObject(name, transform, parent);
        bones.push_back(name);
    };
    bone(Name("Fish%02i_Bone%02i", n, 1), HeadFrame(), anchor);
    bone(Name("Fish%02i_Bone%02i", n, 2), CMatrix4(), Name("Fish%02i_Bone%02i", n, 1));
    // Bone03 to Bone10 each sit 6 along the parent's x; through HeadFrame that is anchor -y, so
    // Bone10 ends 8 x 6 = 48 behind the anchor.
    for (int i = 3; i <= 10; ++i)
        bone(Name("Fish%02i_Bone%02i", n, i), CMatrix4::Translation({6, 0, 0}), Name("Fish%02i_Bone%02i", n, i - 1));
    // Jaw and gills bones hang from Bone01 at -10 and -6 along its x, which HeadFrame turns into
    // 10 and 6 ahead of the anchor along +y.
    for (int i = 1; i <= 4; ++i)
        bone(Name("Fish%02i_jaw_Bone%02i", n, i), CMatrix4::Translation({-10, 0, 0}), Name("Fish%02i_Bone%02i", n, 1));
    for (int i = 1; i <= 2; ++i)
        bone(Name("Fish%02i_gills_Bone%02i", n, i), CMatrix4::Translation({-6, 0, 0}), Name("Fish%02i_Bone%02i", n, 1));
    for (int i = 1; i <= 4; ++i)
        bone(Name("Fish%02i_plav_Bone%02i", n, i), CMatrix4::Translation({2, -6, 0}), Name("Fish%02i_Bone%02i", n, 2));
    // plav bones 5 to 12 hang from Bone03 to Bone10 in turn (i - 2), each 8 along its bone's y.
    // That is anchor +z, since the chain bones add only translations to HeadFrame.
    for (int i = 5; i <= 12; ++i)
        bone(Name("Fish%02i_plav_Bone%02i", n, i), CMatrix4::Translation({0, 8, 0}), Name("Fish%02i_Bone%02i", n, i - 2));
    // The jaw and a front fin move.
    for (const std::string& name : {Name("Fish%02i_jaw_Bone%02i", n, 1), Name("Fish%02i_plav_Bone%02i", n, 1)})
        for (GeomObject& object : *pack.GetScene().mutable_geom_objects())
            if (object.properties().name() == name) {
                // rest repeats the translation the bone was built with, so the key at 1000 returns
                // it to its build pose and the key at 500 adds a 0.3 turn about z. A name left out
                // through m_MissingBone matches no object and gets no keys.
                const CMatrix4 rest = name.find("jaw") != std::string::npos ? CMatrix4::Translation({-10, 0, 0})
                                                                             : CMatrix4::Translation({2, -6, 0});
                CSceneBuilder::AddTransformKey(*object.mutable_properties(), 500, rest * CMatrix4::Rotation({0, 0, 1}, 0.3f));
                CSceneBuilder::AddTransformKey(*object.mutable_properties(), 1000, rest);
            }

    // Fins and body: a strip of quads along the body, each pair of points on
    // its bone; the fins a triangle on each fin bone.
    CMeshBuilder fins(Name("Fish %02i_01", n), CVertexFormat{.m_bSkinned = true});
    CMeshBuilder skin(Name("Fish %02i", n), CVertexFormat{.m_bSkinned = true});
    for (const std::string& name : bones) {
        fins.AddBone(name);
        skin.AddBone(name);
    }
    // Returns the name's position in the mesh's bone list, which follows the order of bones. A
    // name not in the list, such as the missing bone, falls back to index 0, the first bone added.
    const auto onBone = [](CMeshBuilder& mesh, const std::string& name) {
        const std::vector<std::string>& list = mesh.GetBones();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == name)
                return static_cast<int>(i);
        return 0;
    };
    // Body space = anchor space + 18 along y.
    for (int i = 1; i <= 10; ++i) {
        // Bone01's pair stands 12 ahead of the anchor and chain bone i at -6 x (i - 2), both
        // shifted by 18: i = 1 gives 30, i = 2 gives 18, i = 10 gives -30. Each bone adds vertices
        // 2i - 2 and 2i - 1, at z = -8 and z = 8.
        const float y = (i == 1 ? 12.0f : -6.0f * static_cast<float>(i - 2)) + 18.0f;
        const int index = onBone(skin, Name("Fish%02i_Bone%02i", n, i));
        for (const float z : {-8.0f, 8.0f})
            skin.AddVertex({.m_Position = {0, y, z}, .m_Normal = {1, 0, 0}, .m_Influences = {CInfluence{index, 1.0f}}});
        // Joins the previous pair to this one; for example, i = 2 gives 0, 1, 3, 2. Vertices are
        // added even for a missing bone, so these indices stay in step.
        if (i > 1)
            skin.AddQuadFacing(static_cast<std::uint32_t>(2 * i - 4), static_cast<std::uint32_t>(2 * i - 3),
                static_cast<std::uint32_t>(2 * i - 1), static_cast<std::uint32_t>(2 * i - 2));
    }
    // Every fin triangle uses the same three body-space positions with three fresh vertices; only
    // the bone they are bound to differs.
    for (int i = 1; i <= 12; ++i) {
        const int index = onBone(fins, Name("Fish%02i_plav_Bone%02i", n, i));
        const std::uint32_t a = fins.AddVertex({.m_Position = {0, 10, 0}, .m_Normal = {1, 0, 0}, .m_Influences = {CInfluence{index, 1.0f}}});
        const std::uint32_t b = fins.AddVertex({.m_Position = {0, 14, 4}, .m_Normal = {1, 0, 0}, .m_Influences = {CInfluence{index, 1.0f}}});
        const std::uint32_t c = fins.AddVertex({.m_Position = {0, 6, 4}, .m_Normal = {1, 0, 0}, .m_Influences = {CInfluence{index, 1.0f}}});
        fins.AddTriangleFacing(a, b, c);
    }
    pack.AddMesh(body, fins);
    pack.AddMesh(body, skin);

    // Eyes with a pupil's worth of mesh, and the two markers.
    for (int i = 1; i <= 2; ++i) {
        // side sets the eye node's x offset from the anchor, the triangle's x and its normal's x,
        // so the two eyes mirror each other across x = 0.
        const float side = i == 1 ? -4.0f : 4.0f;
        GeomObject& eye = pack.AddGeomObject(Name("Fish%02i_eye%02i", n, i), CMatrix4::Translation({side, 8, 4}), anchor);
        CMeshBuilder ball(Name("Fish %02i", n));
        const std::uint32_t a = ball.AddVertex({.m_Position = {side, 0, 0}, .m_Normal = {side, 0, 0}});
        const std::uint32_t b = ball.AddVertex({.m_Position = {side, 1, 0}, .m_Normal = {side, 0, 0}});
        const std::uint32_t c = ball.AddVertex({.m_Position = {side, 0, 1}, .m_Normal = {side, 0, 0}});
        ball.AddTriangleFacing(a, b, c);
        pack.AddMesh(eye, ball);
    }
    // Marker nodes hang from the anchor and carry no mesh.
    pack.AddGeomObject(Name("Fish%02i_facedummy01", n), CMatrix4::Translation({0, 12, 0}), anchor);
    pack.AddGeomObject(Name("Fish%02i_plavdummy01", n), CMatrix4::Translation({0, -10, 18}), anchor);
}
