// Meshes from packs in a root without a render system: vertex formats, index
// widths, rejected data, skinning and skeletons, morph keys and tangents.
#include "LoaderTestEngine.h"

#include "Engine/SceneLoader/VertexLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace ScenePack;

namespace
{
// Runs without a render system, the default that CLoaderTest's constructor picks.
class MeshLoaderTest : public CLoaderTest
{
protected:
    static Ogre::MeshPtr Mesh(const std::string& name)
    {
        // Looks in the default group; the pointer is empty when no mesh of that name was made.
        return Ogre::MeshManager::getSingleton().getByName(name, Ogre::RGN_DEFAULT);
    }

    // The bytes of a vertex buffer (the default buffers keep them in memory).
    static std::vector<unsigned char> Read(const Ogre::HardwareVertexBufferSharedPtr& pBuffer)
    {
        std::vector<unsigned char> bytes(pBuffer->getSizeInBytes());
        pBuffer->readData(0, bytes.size(), bytes.data());
        return bytes;
    }
};

// Checks each axis separately, so a failure names the component.
void ExpectNear(const Ogre::Vector3& actual, const Ogre::Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A unit square in the XZ plane at y = 0 with normal +Y; its one texture coordinate set equals
// each corner's x and z, so s runs along +X.
CMeshBuilder Quad(const std::string& material, const CVertexFormat& format = CVertexFormat())
{
    CMeshBuilder quad(material, format);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners)
        quad.AddVertex({.m_Position = {c[0], 0, c[1]}, .m_Normal = {0, 1, 0}, .m_TexCoords = {CVec2{c[0], c[1]}}});
    quad.AddQuadFacing(0, 1, 2, 3);
    return quad;
}

// A strip of count vertices in triangles (0,1,2), (1,2,3), ...
CMeshBuilder Strip(std::uint32_t count)
{
    // x steps every second vertex and y alternates 0, 1, so vertex i sits at (i / 2, i % 2, 0);
    // count vertices give count - 2 triangles.
    CMeshBuilder strip("Stone", CVertexFormat{.m_nTexCoordSets = 0});
    for (std::uint32_t i = 0; i < count; ++i)
        strip.AddVertex({.m_Position = {float(i / 2), float(i % 2), 0}, .m_Normal = {0, 0, 1}});
    for (std::uint32_t i = 0; i + 2 < count; ++i)
        strip.AddTriangle(i, i + 1, i + 2);
    return strip;
}
} // namespace

TEST(VertexLayoutTest, OffsetsFromFormats)
{
    // Traced from the offsets: a 12-byte position, a 12-byte normal at 12, then two 8-byte texture
    // sets at 24 and 32, 40 bytes in all.
    const VertexLayout both(0x0212);
    EXPECT_EQ(both.m_VertexSize, 40);
    EXPECT_EQ(both.m_Normal, 12);
    EXPECT_EQ(both.m_TexCoords[0], 24);
    EXPECT_EQ(both.m_TexCoords[1], 32);
    EXPECT_FALSE(both.IsSkinned());

    // Here: a 12-byte position, three weights (12 bytes) at 12, four one-byte indices at 24, the
    // normal at 28, a 4-byte colour at 40 and one texture set at 44, 52 bytes in all.
    const VertexLayout skinned(0x0154);
    EXPECT_EQ(skinned.m_VertexSize, 52);
    EXPECT_EQ(skinned.m_BoneWeights, 12);
    EXPECT_EQ(skinned.m_BoneIndices, 24);
    EXPECT_EQ(skinned.m_Normal, 28);
    EXPECT_EQ(skinned.m_Colour, 40);
    EXPECT_EQ(skinned.m_TexCoords[0], 44);

    // Only a position is laid out (12 bytes), and the layout is not treated as skinned.
    const VertexLayout plainWithSkinBit(0x0006);
    EXPECT_EQ(plainWithSkinBit.m_VertexSize, 12);
    EXPECT_FALSE(plainWithSkinBit.IsSkinned());
    // UnresolvedFlags returns the bits the layout does not know.
    EXPECT_EQ(VertexLayout(0x2012).UnresolvedFlags(), 0x2000u);
    EXPECT_FALSE(VertexLayout(0x0010).HasPosition());
}

TEST_F(MeshLoaderTest, StaticMeshWithColoursForGlAndBounds)
{
    AddTemplate("Diffuse", {"Diffuse"});
    CSceneBuilder pack;
    pack.AddMaterial("Stone");
    // One colour and one texture set; the third vertex is given no colour value.
    CMeshBuilder mesh("Stone", CVertexFormat{.m_bColour = true, .m_nTexCoordSets = 1});
    mesh.AddVertex({.m_Position = {-1, 0, 0}, .m_Normal = {0, 1, 0}, .m_Colour = {10, 20, 30, 40}});
    mesh.AddVertex({.m_Position = {1, 2, 0}, .m_Normal = {0, 1, 0}, .m_Colour = {50, 60, 70, 80}});
    mesh.AddVertex({.m_Position = {0, 0, 3}, .m_Normal = {0, 1, 0}});
    mesh.AddTriangle(0, 1, 2);
    GeomObject& object = pack.AddGeomObject("Pebble");
    pack.AddMesh(object, mesh);
    // A second submesh whose material the pack never defines.
    pack.AddMesh(object, Quad("Missing"));
    LoadPack(pack);

    Ogre::MeshPtr pMesh = Mesh("Pebble_mesh");
    ASSERT_TRUE(pMesh);
    ASSERT_EQ(pMesh->getNumSubMeshes(), 2u);
    EXPECT_EQ(pMesh->getSubMeshNameMap().at("Pebble_mesh0"), 0);
    Ogre::SubMesh* pSubMesh = pMesh->getSubMesh(0);
    EXPECT_EQ(pSubMesh->getMaterialName(), "Stone");
    // Three vertices fit 16-bit indices.
    EXPECT_EQ(pSubMesh->indexData->indexBuffer->getType(), Ogre::HardwareIndexBuffer::IT_16BIT);
    const Ogre::VertexElement* pColour = pSubMesh->vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_DIFFUSE);
    ASSERT_NE(pColour, nullptr);
    // Colours are stored as four normalized bytes.
    EXPECT_EQ(pColour->getType(), Ogre::VET_UBYTE4_NORM);
    const auto bytes = Read(pSubMesh->vertexData->vertexBufferBinding->getBuffer(0));
    const size_t stride = pSubMesh->vertexData->vertexDeclaration->getVertexSize(0);
    // Red, green, blue, alpha in memory, as GL reads them.
    EXPECT_EQ(bytes[pColour->getOffset()], 10);
    // Alpha of the second vertex: one stride further on, the last of the four colour bytes.
    EXPECT_EQ(bytes[stride + pColour->getOffset() + 3], 80);

    // The bounds must enclose the three positions, from (-1, 0, 0) to (1, 2, 3), within the given
    // tolerance.
    ExpectNear(pMesh->getBounds().getMinimum(), Ogre::Vector3(-1, 0, 0), 0.2f);
    ExpectNear(pMesh->getBounds().getMaximum(), Ogre::Vector3(1, 2, 3), 0.2f);
    // A missing material gives the shader version of BaseWhite.
    EXPECT_EQ(pMesh->getSubMesh(1)->getMaterialName(), "BaseWhite");
    // The loader names the submesh in the log as mesh name plus index.
    EXPECT_TRUE(m_Log.Contains("Error: Mesh Pebble_mesh1 has no material Missing"));
    Ogre::Entity* pEntity = m_pSceneManager->getEntity("Pebble");
    // The entity and its scene node both take the object's name.
    EXPECT_EQ(pEntity->getParentSceneNode(), m_pSceneManager->getSceneNode("Pebble"));
}

TEST_F(MeshLoaderTest, IndexWidthFollowsVertexCount)
{
    CSceneBuilder pack;
    // With 65535 vertices the highest index is 65534; with 65536 it is 65535, and the loader then
    // uses 32-bit indices.
    pack.AddMesh(pack.AddGeomObject("Narrow"), Strip(65535));
    pack.AddMesh(pack.AddGeomObject("Wide"), Strip(65536));
    LoadPack(pack);
    EXPECT_EQ(Mesh("Narrow_mesh")->getSubMesh(0)->indexData->indexBuffer->getType(), Ogre::HardwareIndexBuffer::IT_16BIT);
    EXPECT_EQ(Mesh("Wide_mesh")->getSubMesh(0)->indexData->indexBuffer->getType(), Ogre::HardwareIndexBuffer::IT_32BIT);
    // 65536 vertices give 65534 triangles of three indices each.
    EXPECT_EQ(Mesh("Wide_mesh")->getSubMesh(0)->indexData->indexCount, 3u * 65534u);
}

TEST_F(MeshLoaderTest, DataThatDoesNotFitItsCountsIsLeftOut)
{
    CSceneBuilder pack;
    pack.AddMesh(pack.AddGeomObject("Good"), Quad("Stone"));
    Scene valid = pack.GetScene();
    // Each case gives an object name, the edit that breaks its mesh, and text the log must
    // contain. For example, ManyVertices claims a million vertices for the quad's four, and
    // PartTriangle gives five indices, which is not a multiple of three.
    const struct
    {
        const char* m_pName;
        void (*m_Break)(ScenePack::Mesh&);
        const char* m_pReason;
    } cases[] = {
        {"NoPosition", [](ScenePack::Mesh& m) { m.set_vertex_format(0x0110); }, "no position"},
        {"ShortVertices", [](ScenePack::Mesh& m) { m.mutable_vertex_data()->resize(m.vertex_data().size() - 1); }, "vertex data"},
        {"ManyVertices", [](ScenePack::Mesh& m) { m.set_vertex_count(1000000); }, "vertex data"},
        {"ShortIndices", [](ScenePack::Mesh& m) { m.mutable_index_data()->resize(3); }, "index data"},
        {"PartTriangle", [](ScenePack::Mesh& m) { m.set_index_count(5); }, "whole number of triangles"},
        {"FarIndex", [](ScenePack::Mesh& m) { (*m.mutable_index_data())[0] = 9; }, "names no vertex"},
        {"BadBone", [](ScenePack::Mesh& m) { auto* b = m.add_bones(); b->set_name("Good"); b->set_index(300); }, "blend index"},
    };
    // The valid scene holds one object, Good, with one quad mesh; each case copies that object
    // under a new name and breaks its first frame's first mesh.
    Scene scene = valid;
    for (const auto& c : cases) {
        GeomObject& object = *scene.add_geom_objects();
        object.CopyFrom(valid.geom_objects(0));
        object.mutable_properties()->set_name(c.m_pName);
        c.m_Break(*object.mutable_frames(0)->mutable_meshes(0));
    }
    // Format bits we do not know are reported, the rest still loads.
    GeomObject& unknown = *scene.add_geom_objects();
    unknown.CopyFrom(valid.geom_objects(0));
    unknown.mutable_properties()->set_name("Unknown");
    unknown.mutable_frames(0)->mutable_meshes(0)->set_vertex_format(0x2112);
    // LoadRaw writes the scene without the builder's checks, so the broken meshes reach the
    // loader.
    LoadRaw(scene);

    // A bad mesh drops only its own object's submesh; the rest of the scene still loads.
    EXPECT_EQ(Mesh("Good_mesh")->getNumSubMeshes(), 1u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        EXPECT_EQ(Mesh(std::string(c.m_pName) + "_mesh")->getNumSubMeshes(), 0u);
        // If this fails, the expected reason is printed beside the message.
        EXPECT_TRUE(m_Log.Contains(std::string("Error: Mesh ") + c.m_pName + "_mesh0 is left out: ")) << c.m_pReason;
        EXPECT_TRUE(m_Log.Contains(c.m_pReason));
    }
    // An unknown format bit is reported but does not reject the mesh.
    EXPECT_EQ(Mesh("Unknown_mesh")->getNumSubMeshes(), 1u);
    EXPECT_TRUE(m_Log.Contains("Error: Mesh Unknown_mesh0 have unresolved vertex data: 0x2000"));
}

TEST_F(MeshLoaderTest, SkinnedMeshSkeletonFromNodesPosedByItsBoneNode)
{
    CSceneBuilder pack;
    // Hand is a child of Arm, so its translation (0, 1, 0) is relative to Arm.
    pack.AddGeomObject("Arm", CMatrix4::Translation({1, 0, 0}));
    pack.AddGeomObject("Hand", CMatrix4::Translation({0, 1, 0}), "Arm");
    CMeshBuilder skin("Stone", CVertexFormat{.m_bSkinned = true});
    // The indices AddBone returns serve as bone handles below; Root_bone takes handle 2 after the
    // mesh's two bones.
    const int arm = skin.AddBone("Arm");
    const int hand = skin.AddBone("Hand");
    skin.AddVertex({.m_Position = {1, 0, 0}, .m_Normal = {0, 1, 0}, .m_Influences = {CInfluence{arm, 1.0f}}});
    skin.AddVertex({.m_Position = {1, 1, 0}, .m_Normal = {0, 1, 0}, .m_Influences = {CInfluence{hand, 1.0f}}});
    skin.AddVertex({.m_Position = {2, 1, 0}, .m_Normal = {0, 1, 0},
        .m_Influences = {CInfluence{arm, 0.5f}, CInfluence{hand, 0.5f}}});
    skin.AddTriangle(0, 1, 2);
    pack.AddMesh(pack.AddGeomObject("Body"), skin);
    LoadPack(pack);

    Ogre::MeshPtr pMesh = Mesh("Body_mesh");
    ASSERT_TRUE(pMesh->hasSkeleton());
    Ogre::SkeletonPtr pSkeleton = pMesh->getSkeleton();
    EXPECT_EQ(pSkeleton->getName(), "Body_mesh");
    EXPECT_EQ(pSkeleton->getBone("Root_bone")->getHandle(), 2);
    EXPECT_EQ(pSkeleton->getBone("Hand")->getParent(), pSkeleton->getBone("Arm"));
    EXPECT_EQ(pSkeleton->getBone("Arm")->getParent(), pSkeleton->getBone("Root_bone"));
    ExpectNear(pSkeleton->getBone("Hand")->getPosition(), Ogre::Vector3(0, 1, 0), 1e-5f);
    ASSERT_TRUE(m_pSkeletons->Find("Body_mesh"));

    // Four assignments per vertex; the empty slots go to bone 0 with weight 0.
    const auto& assignments = pMesh->getSubMesh(0)->getBoneAssignments();
    // Three vertices times four slots.
    EXPECT_EQ(assignments.size(), 12u);
    float handWeight = 0.0f;
    // Vertex 2 is split evenly between Arm and Hand, so Hand's share is 0.5.
    for (auto range = assignments.equal_range(2); range.first != range.second; ++range.first) {
        if (range.first->second.boneIndex == static_cast<unsigned short>(hand))
            handWeight += range.first->second.weight;
    }
    EXPECT_NEAR(handWeight, 0.5f, 1e-5f);

    // The scene poses a bone by moving its node and copying the node's transform.
    Ogre::Entity* pEntity = m_pSceneManager->getEntity("Body");
    Ogre::SkeletonInstance* pInstance = pEntity->getSkeleton();
    ASSERT_NE(pInstance, nullptr);
    EXPECT_TRUE(pInstance->getBone("Arm")->isManuallyControlled());
    Ogre::SceneNode* pArmNode = m_pSceneManager->getSceneNode("Arm");
    pArmNode->translate(0, 0, 2);
    pInstance->getBone("Arm")->setPosition(pArmNode->getPosition());
    pInstance->_updateTransforms();
    std::vector<Ogre::Affine3> matrices(pInstance->getNumBones());
    // Bone matrices are indexed by handle and map bind-pose positions to posed ones.
    pInstance->_getBoneMatrices(matrices.data());
    // The hand follows the arm; the vertex on the hand moves with both.
    ExpectNear(matrices[hand] * Ogre::Vector3(1, 1, 0), Ogre::Vector3(1, 1, 2), 1e-4f);
    ExpectNear(matrices[arm] * Ogre::Vector3(1, 0, 0), Ogre::Vector3(1, 0, 2), 1e-4f);
    // The root bone, handle 2, leaves points where they were.
    ExpectNear(matrices[2] * Ogre::Vector3(1, 0, 0), Ogre::Vector3(1, 0, 0), 1e-4f);
}

TEST_F(MeshLoaderTest, BoneWeightsFromStoredSlots)
{
    CSceneBuilder pack;
    for (const char* pBone : {"B0", "B1", "B2", "B3", "B4"})
        pack.AddGeomObject(pBone);
    CMeshBuilder skin("Stone", CVertexFormat{.m_bSkinned = true});
    for (const char* pBone : {"B0", "B1", "B2", "B3", "B4"})
        skin.AddBone(pBone);
    for (int i = 0; i < 3; ++i)
        skin.AddVertex({.m_Position = {float(i), 0, 0}, .m_Influences = {CInfluence{0, 1.0f}}});
    skin.AddTriangle(0, 1, 2);
    GeomObject& body = pack.AddGeomObject("Body");
    pack.AddMesh(body, skin);
    Scene scene = pack.GetScene();
    // Rewrite the bone bytes: weights w0..w2, indices b0..b3 per vertex.
    std::string& data = *scene.mutable_geom_objects(5)->mutable_frames(0)->mutable_meshes(0)->mutable_vertex_data();
    // All three vertices have the same size, so the data divides evenly.
    const size_t stride = data.size() / 3;
    const auto setVertex = [&](int v, std::array<float, 3> w, std::array<std::uint8_t, 4> b) {
        // Weights follow the 12-byte position, and the indices follow the three 4-byte weights, as
        // in the skinned layout test.
        std::memcpy(&data[v * stride + 12], w.data(), 12);
        std::memcpy(&data[v * stride + 24], b.data(), 4);
    };
    // Slots holding index 255 come back as bone 0 with weight 0.
    setVertex(0, {0.4f, 0, 0}, {3, 255, 255, 255});
    // The stored weights sum to 0.875, so the fourth slot, bone 4, gets the remaining 0.125.
    setVertex(1, {0.5f, 0.25f, 0.125f}, {1, 2, 3, 4});
    setVertex(2, {0, 0, 0}, {2, 1, 255, 255}); // adds up to 0
    LoadRaw(scene);

    const auto weights = [&](unsigned vertex) {
        std::vector<std::pair<unsigned short, float>> out;
        const auto& assignments = Mesh("Body_mesh")->getSubMesh(0)->getBoneAssignments();
        for (auto range = assignments.equal_range(vertex); range.first != range.second; ++range.first)
            out.emplace_back(range.first->second.boneIndex, range.first->second.weight);
        return out;
    };
    using W = std::vector<std::pair<unsigned short, float>>;
    // Vertex 0's lone weight of 0.4 comes back as 1.0 on bone 3.
    EXPECT_EQ(weights(0), (W{{3, 1.0f}, {0, 0.0f}, {0, 0.0f}, {0, 0.0f}}));
    EXPECT_EQ(weights(1), (W{{1, 0.5f}, {2, 0.25f}, {3, 0.125f}, {4, 0.125f}}));
    // With no weight stored, all of it goes to the first listed bone, 2.
    EXPECT_EQ(weights(2), (W{{2, 1.0f}, {1, 0.0f}, {0, 0.0f}, {0, 0.0f}}));
}

TEST_F(MeshLoaderTest, SecondLoadOfAMeshNameBuildsAFreshSkeleton)
{
    CSceneBuilder pack;
    pack.AddGeomObject("Arm");
    CMeshBuilder skin("Stone", CVertexFormat{.m_bSkinned = true});
    const int arm = skin.AddBone("Arm");
    for (int i = 0; i < 3; ++i)
        skin.AddVertex({.m_Position = {float(i), float(i % 2), 0}, .m_Influences = {CInfluence{arm, 1.0f}}});
    skin.AddTriangle(0, 1, 2);
    pack.AddMesh(pack.AddGeomObject("Body"), skin);
    LoadPack(pack);
    // Holding the first skeleton keeps it alive, so the comparison below can tell a new skeleton
    // from a reused one.
    const std::shared_ptr<CSkeleton> pFirst = m_pSkeletons->Find("Body_mesh");

    // The scene goes, as when the pond changes scene; the skeleton entry stays.
    m_pSceneManager->clearScene();
    m_pSceneManager->destroyAllAnimations();
    // The mesh is removed too, so the second load builds it and its skeleton again.
    Ogre::MeshManager::getSingleton().remove("Body_mesh", Ogre::RGN_DEFAULT);
    EXPECT_NO_THROW(LoadPack(pack));
    // The registry entry under the same name must now be a different skeleton.
    EXPECT_NE(m_pSkeletons->Find("Body_mesh"), pFirst);
    EXPECT_TRUE(Mesh("Body_mesh")->hasSkeleton());
}

TEST_F(MeshLoaderTest, MorphMeshShowsItsFirstAndSecondFrame)
{
    CSceneBuilder pack;
    GeomObject& wave = pack.AddGeomObject("Wave");
    // Three frames of the same quad raised to y = 0, 1 and 2 at times 0, 500 and 1000; the
    // animation length of 1 shows these times are read as thousandths.
    for (int frame = 0; frame < 3; ++frame) {
        CMeshBuilder grid = Quad("Stone");
        CMeshBuilder moved("Stone");
        for (CVertex vertex : grid.GetVertices()) {
            vertex.m_Position.y = float(frame);
            moved.AddVertex(vertex);
        }
        moved.AddQuadFacing(0, 1, 2, 3);
        pack.AddMesh(wave, moved, frame * 500);
    }
    LoadPack(pack);

    Ogre::MeshPtr pMesh = Mesh("Wave_mesh");
    ASSERT_TRUE(pMesh->hasAnimation("Animation"));
    Ogre::Animation* pAnimation = pMesh->getAnimation("Animation");
    EXPECT_FLOAT_EQ(pAnimation->getLength(), 1.0f);
    // Handle 1 is the track of submesh 0, since handle 0 belongs to shared geometry.
    Ogre::VertexAnimationTrack* pTrack = pAnimation->getVertexTrack(1);
    EXPECT_EQ(pTrack->getAnimationType(), Ogre::VAT_MORPH);
    ASSERT_EQ(pTrack->getNumKeyFrames(), 3u);
    for (unsigned short key = 0; key < 2; ++key) {
        auto* pKey = static_cast<Ogre::VertexMorphKeyFrame*>(pTrack->getKeyFrame(key));
        // Key k sits at 0.5 k, which is 0 and 0.5 for the first two keys.
        EXPECT_FLOAT_EQ(pKey->getTime(), 0.5f * key);
        const auto bytes = Read(pKey->getVertexBuffer());
        float y;
        // Reads a y coordinate from the key's buffer; every vertex of frame k has y = k.
        std::memcpy(&y, &bytes[24 + 4], 4);
        EXPECT_FLOAT_EQ(y, float(key));
    }
    EXPECT_EQ(pMesh->getSubMesh(0)->vertexData->vertexDeclaration->getVertexSize(0), 24u);
}

TEST_F(MeshLoaderTest, BumpMaterialGetsTangentsOnlyWithTextureCoordinates)
{
    AddTemplate("Diffuse-Bump", {"Diffuse", "Bump"});
    CSceneBuilder pack;
    Material& bumpy = pack.AddMaterial("Bumpy");
    CSceneBuilder::AddTextureMap(bumpy, "Diffuse", "a.png");
    CSceneBuilder::AddTextureMap(bumpy, "Bump", "a_n.png");
    pack.AddMesh(pack.AddGeomObject("Floor"), Quad("Bumpy"));
    // The same quad without texture coordinates, which gets no tangents.
    pack.AddMesh(pack.AddGeomObject("Bare"), Quad("Bumpy", CVertexFormat{.m_nTexCoordSets = 0}));
    LoadPack(pack);

    Ogre::SubMesh* pFloor = Mesh("Floor_mesh")->getSubMesh(0);
    const Ogre::VertexElement* pTangent = pFloor->vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_TANGENT);
    ASSERT_NE(pTangent, nullptr);
    // Tangents go into a second vertex buffer, source 1.
    EXPECT_EQ(pTangent->getSource(), 1);
    // The floor's four vertices need no splitting, so the count stays 4.
    EXPECT_EQ(pFloor->vertexData->vertexCount, 4u);
    const auto bytes = Read(pFloor->vertexData->vertexBufferBinding->getBuffer(1));
    float tangent[3];
    std::memcpy(tangent, bytes.data(), 12);
    // s runs along +X on this floor.
    EXPECT_NEAR(tangent[0], 1.0f, 1e-5f);
    EXPECT_EQ(Mesh("Bare_mesh")->getSubMesh(0)->vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_TANGENT), nullptr);
}

TEST_F(MeshLoaderTest, TangentsKeepIndicesPast65535Vertices)
{
    AddTemplate("Diffuse-Bump", {"Diffuse", "Bump"});
    CSceneBuilder pack;
    Material& bumpy = pack.AddMaterial("Bumpy");
    CSceneBuilder::AddTextureMap(bumpy, "Diffuse", "a.png");
    CSceneBuilder::AddTextureMap(bumpy, "Bump", "a_n.png");
    // 65,025 vertices, few enough for 16-bit indices; every other column mirrors
    // s, so the mender splits vertices until they are too many for them.
    constexpr int kCells = 254;
    CMeshBuilder grid("Bumpy");
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x)
            grid.AddVertex({.m_Position = {float(x), 0, float(z)}, .m_Normal = {0, 1, 0},
                .m_TexCoords = {CVec2{float(x % 2), float(z) / kCells}}});
    // Row-major index of grid point (x, z).
    const auto at = [](int x, int z) { return static_cast<std::uint32_t>(z * (kCells + 1) + x); };
    for (int z = 0; z < kCells; ++z)
        for (int x = 0; x < kCells; ++x)
            grid.AddQuadFacing(at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z + 1));
    pack.AddMesh(pack.AddGeomObject("Field"), grid);
    LoadPack(pack);

    Ogre::SubMesh* pSubMesh = Mesh("Field_mesh")->getSubMesh(0);
    const size_t vertexCount = pSubMesh->vertexData->vertexCount;
    EXPECT_GT(vertexCount, 65535u);
    ASSERT_EQ(pSubMesh->indexData->indexBuffer->getType(), Ogre::HardwareIndexBuffer::IT_32BIT);
    ASSERT_EQ(pSubMesh->indexData->indexCount, 6u * kCells * kCells);
    std::vector<std::uint32_t> indices(pSubMesh->indexData->indexCount);
    // Four bytes per index, as the buffer was asserted to be 32-bit.
    pSubMesh->indexData->indexBuffer->readData(0, indices.size() * 4, indices.data());
    std::uint32_t highest = 0;
    for (std::uint32_t index : indices)
        highest = std::max(highest, index);
    EXPECT_LT(highest, vertexCount);
    // An index above 65535 shows the split vertices are referenced and not cut to 16 bits.
    EXPECT_GT(highest, 65535u);
}
