// Tangent frames: smoothing groups, seams that split vertices, and triangles
// that have no area in texture space.
#include "Engine/SceneLoader/MeshMender.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Vertex = MeshMender::VertexRecord;

Vertex MakeVertex(float x, float y, float z, float s, float t)
{
    Vertex vertex;
    vertex.pos = Ogre::Vector3(x, y, z);
    vertex.normal = Ogre::Vector3(0, 0, 1);
    vertex.s = s;
    vertex.t = t;
    return vertex;
}

// The loader's settings.
void Mend(std::vector<Vertex>& vertices, std::vector<std::uint32_t>& indices, std::vector<std::uint32_t>& map)
{
    MeshMender mender;
    ASSERT_TRUE(mender.Process(vertices, indices, map, 0.0f, 0.0f, 0.0f, 1.0f, 0, 0, 0));
}
} // namespace

TEST(MeshMenderTest, FlatQuadKeepsItsVerticesWithOneOrthogonalFrame)
{
    std::vector<Vertex> vertices = {MakeVertex(0, 0, 0, 0, 0), MakeVertex(1, 0, 0, 1, 0), MakeVertex(1, 1, 0, 1, 1),
        MakeVertex(0, 1, 0, 0, 1)};
    std::vector<std::uint32_t> indices = {0, 1, 2, 0, 2, 3};
    std::vector<std::uint32_t> map;
    Mend(vertices, indices, map);

    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_EQ(map, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    for (const Vertex& vertex : vertices) {
        EXPECT_TRUE(vertex.tangent.positionEquals(Ogre::Vector3::UNIT_X, 1e-5f));
        EXPECT_TRUE(vertex.binormal.positionEquals(Ogre::Vector3::UNIT_Y, 1e-5f));
        // The loader's settings leave normals as they came, bit for bit.
        EXPECT_EQ(vertex.normal, Ogre::Vector3::UNIT_Z);
    }
}

TEST(MeshMenderTest, MirroredTextureSplitsTheSharedEdge)
{
    // Two triangles on the edge 1-2; the second mirrors s.
    std::vector<Vertex> vertices = {MakeVertex(0, 0, 0, 0, 0), MakeVertex(1, 0, 0, 1, 0), MakeVertex(1, 1, 0, 1, 1),
        MakeVertex(2, 0, 0, 0, 0)};
    std::vector<std::uint32_t> indices = {0, 1, 2, 1, 3, 2};
    std::vector<std::uint32_t> map;
    Mend(vertices, indices, map);

    ASSERT_EQ(vertices.size(), 6u);
    ASSERT_EQ(map.size(), vertices.size());
    EXPECT_EQ(map[4] + map[5], 1u + 2u);
    for (std::uint32_t index : indices)
        EXPECT_LT(index, vertices.size());
    // Each triangle's corners on the edge carry its own tangent.
    EXPECT_TRUE(vertices[indices[1]].tangent.positionEquals(Ogre::Vector3::UNIT_X, 1e-5f));
    EXPECT_TRUE(vertices[indices[3]].tangent.positionEquals(Ogre::Vector3::NEGATIVE_UNIT_X, 1e-5f));
}

TEST(MeshMenderTest, TriangleWithoutTextureAreaGetsAFiniteFrame)
{
    std::vector<Vertex> vertices = {MakeVertex(0, 0, 0, 0.5f, 0.5f), MakeVertex(1, 0, 0, 0.5f, 0.5f),
        MakeVertex(0, 1, 0, 0.5f, 0.5f)};
    std::vector<std::uint32_t> indices = {0, 1, 2};
    std::vector<std::uint32_t> map;
    Mend(vertices, indices, map);
    for (const Vertex& vertex : vertices) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(vertex.tangent[i]));
            EXPECT_TRUE(std::isfinite(vertex.binormal[i]));
        }
        // A frame from the axes, at right angles to the normal.
        EXPECT_NEAR(vertex.tangent.dotProduct(vertex.normal), 0.0f, 1e-6f);
        EXPECT_GT(vertex.tangent.length(), 0.5f);
    }
}
