// Builds one sub-mesh (a ScenePack::Mesh) from vertices and triangles.
//
//   CMeshBuilder mesh("Pebbles", CVertexFormat{.m_nTexCoordSets = 1});
//   const auto a = mesh.AddVertex({.m_Position = {0, 0, 0}, .m_Normal = {0, 1, 0}});
//   ...
//   mesh.AddTriangleFacing(a, b, c);   // ordered for the side the normals face
//
// Visible faces are clockwise as seen from their visible side: materials that are
// not two-sided cull the anticlockwise ones. AddTriangle takes the order as given;
// AddTriangleFacing and AddQuadFacing order the corners from the vertex normals.
//
// Vertex bytes follow the format flags in this order, without gaps: position
// (with 3 bone weights and 4 bone index bytes when skinned), normal, colour as
// red, green, blue, alpha bytes, texture-coordinate sets of 2 floats. Indices are
// 16-bit little-endian up to 65535 vertices, else 32-bit.
#pragma once

#include "Engine/Scene/Matrix4.h"
#include "Engine/Scene/ScenePack.pb.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ScenePack
{

// Flags of Mesh.vertex_format.
constexpr std::int32_t kVertexPosition = 0x0002;
constexpr std::int32_t kVertexSkinnedPosition = 0x0004;
constexpr std::int32_t kVertexNormal = 0x0010;
constexpr std::int32_t kVertexColour = 0x0040;
constexpr int kVertexTexCoordShift = 8;

// The engine takes at most eight texture-coordinate sets.
constexpr int kMaxTexCoordSets = 8;
// A vertex names at most four bones.
constexpr int kMaxInfluences = 4;
// Blend index 255 marks an empty slot; skeleton handles stop below 256 and one
// is the root bone, so a mesh can use 255 bones.
constexpr int kMaxBones = 255;

struct CVertexFormat
{
    bool m_bNormal = true;
    bool m_bColour = false;
    int m_nTexCoordSets = 1;
    // Position followed by bone weights and indices; the mesh lists its bones.
    bool m_bSkinned = false;

    std::int32_t Flags() const;
    int VertexSize() const;
};

// One bone influence: the bone's index in the mesh's bone list, -1 for none.
struct CInfluence
{
    int m_nBone = -1;
    float m_fWeight = 0.0f;
};

struct CVertex
{
    CVec3 m_Position = {};
    CVec3 m_Normal = {};
    // red, green, blue, alpha
    std::array<std::uint8_t, 4> m_Colour = {255, 255, 255, 255};
    std::array<CVec2, kMaxTexCoordSets> m_TexCoords = {};
    // Weights need not add up to 1: they are scaled so that they do.
    std::array<CInfluence, kMaxInfluences> m_Influences = {};
};

class CMeshBuilder
{
public:
    // The material is looked up by name when the pack loads (in this pack or an
    // earlier one). Throws std::invalid_argument for more texture-coordinate
    // sets than kMaxTexCoordSets.
    explicit CMeshBuilder(std::string material, const CVertexFormat& format = CVertexFormat());

    const CVertexFormat& GetFormat() const { return m_Format; }
    const std::string& GetMaterial() const { return m_Material; }
    std::uint32_t GetVertexCount() const { return static_cast<std::uint32_t>(m_Vertices.size()); }
    const std::vector<CVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<std::uint32_t>& GetIndices() const { return m_Indices; }

    // Returns the vertex's index. A skinned vertex must name existing bones with
    // weights adding up to more than 0, or none at all (std::invalid_argument).
    std::uint32_t AddVertex(const CVertex& vertex);
    // Corners clockwise as seen from the visible side. Throws std::out_of_range
    // for an index that is no vertex yet.
    void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Like AddTriangle, in the order that makes the face visible from the side
    // the corners' normals (summed) point to. The normals steer this even when
    // the format does not write them.
    void AddTriangleFacing(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Two triangles a-b-c and a-c-d of a quad whose corners go round its edge.
    void AddQuad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
    void AddQuadFacing(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

    // Bones of a skinned mesh are scene nodes of the pack (geometry objects) named
    // so. Returns the bone's index for CInfluence; the same name gives the same
    // index. Throws std::length_error past kMaxBones.
    int AddBone(const std::string& nodeName);
    const std::vector<std::string>& GetBones() const { return m_Bones; }

    // Fills the message: material, format, vertices, indices and bones. Bone i
    // is written with blend index boneIndices[i] (the geometry object's shared
    // numbering); empty means 0, 1, 2, ...
    void WriteTo(Mesh& message, const std::vector<int>& boneIndices = {}) const;

private:
    std::string m_Material;
    CVertexFormat m_Format;
    std::vector<CVertex> m_Vertices;
    std::vector<std::uint32_t> m_Indices;
    std::vector<std::string> m_Bones;
    std::map<std::string, int> m_BoneByName;
};

} // namespace ScenePack
