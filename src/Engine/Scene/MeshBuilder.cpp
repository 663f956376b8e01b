/*
 * Collects the vertices, triangle indices and bone names of one sub-mesh and packs them into a
 * Mesh message's byte fields. AddVertex checks skin influences against the bones added so far, so
 * bones go in before the vertices that name them. The triangle methods check corners against the
 * vertices already added, so vertices come before the triangles that use them. WriteTo encodes
 * each vertex field by field in little-endian order as the format's flags say, chooses 16- or
 * 32-bit indices from the vertex count, and writes each bone with either its own position or the
 * blend index the caller gives for it.
 */
#include "Engine/Scene/MeshBuilder.h"

#include <cstring>
#include <stdexcept>

namespace ScenePack
{

namespace
{

// Written into the unused slots of a skinned vertex's four index bytes.
constexpr std::uint8_t kNoBone = 255;
// With 65535 vertices the highest index is 65534 and indices stay 16-bit; at 65536 vertices
// WriteTo switches to 32-bit.
constexpr std::uint32_t kMax16BitVertices = 65535;

// Appends in little-endian order, whatever the host.
void PutU32(std::string& out, std::uint32_t value)
{
    // Byte i holds bits 8i to 8i+7, so 0x11223344 goes out as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Only the low 16 bits are written; WriteTo calls this only when every index is below the vertex
// count, itself at most 65535.
void PutU16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutFloat(std::string& out, float value)
{
    // The copy moves the float's bit pattern into an integer so it leaves in the same byte order
    // as any PutU32 value.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, bits);
}

void PutVec3(std::string& out, const CVec3& v)
{
    PutFloat(out, v.x);
    PutFloat(out, v.y);
    PutFloat(out, v.z);
}

} // namespace

std::int32_t CVertexFormat::Flags() const
{
    // Exactly one of the two position flags is set. The set count sits above kVertexTexCoordShift,
    // so two sets add 0x200.
    std::int32_t flags = m_bSkinned ? kVertexSkinnedPosition : kVertexPosition;
    if (m_bNormal)
        flags |= kVertexNormal;
    if (m_bColour)
        flags |= kVertexColour;
    return flags | (m_nTexCoordSets << kVertexTexCoordShift);
}

int CVertexFormat::VertexSize() const
{
    // Byte sizes as WriteTo emits them: position 12, or 28 with three weights and four index
    // bytes; normal 12; colour 4; 8 per set. The default format gives 12 + 12 + 8 = 32.
    return (m_bSkinned ? 28 : 12) + (m_bNormal ? 12 : 0) + (m_bColour ? 4 : 0) + 8 * m_nTexCoordSets;
}

CMeshBuilder::CMeshBuilder(std::string material, const CVertexFormat& format)
    : m_Material(std::move(material)), m_Format(format)
{
    // WriteTo reads m_TexCoords up to this count, and the array holds only kMaxTexCoordSets
    // entries.
    if (format.m_nTexCoordSets < 0 || format.m_nTexCoordSets > kMaxTexCoordSets)
        throw std::invalid_argument("CMeshBuilder: texture-coordinate sets must be 0 to 8");
}

std::uint32_t CMeshBuilder::AddVertex(const CVertex& vertex)
{
    // An unskinned format writes no influences, so they are not checked.
    if (m_Format.m_bSkinned)
    {
        float sum = 0.0f;
        bool bAny = false;
        for (const CInfluence& influence : vertex.m_Influences)
        {
            // A negative bone is an empty slot wherever it sits, so used slots need not come
            // first.
            if (influence.m_nBone < 0)
                continue;
            // The bone must have come from AddBone already; the negated comparison also rejects a
            // NaN weight.
            if (influence.m_nBone >= static_cast<int>(m_Bones.size()) || !(influence.m_fWeight >= 0.0f))
                throw std::invalid_argument("CMeshBuilder::AddVertex: influence names no bone of the mesh or has a negative weight");
            sum += influence.m_fWeight;
            bAny = true;
        }
        // The loader divides by the sum.
        if (bAny && !(sum > 0.0f))
            throw std::invalid_argument("CMeshBuilder::AddVertex: bone weights add up to 0");
    }
    // Keeps the count inside the signed 32-bit vertex_count that WriteTo stores.
    if (m_Vertices.size() >= 0x7FFFFFFFu)
        throw std::length_error("CMeshBuilder::AddVertex: too many vertices");
    m_Vertices.push_back(vertex);
    // The returned index is the vertex's position in m_Vertices, the number the triangle methods
    // take.
    return static_cast<std::uint32_t>(m_Vertices.size() - 1);
}

void CMeshBuilder::AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    if (a >= m_Vertices.size() || b >= m_Vertices.size() || c >= m_Vertices.size())
        throw std::out_of_range("CMeshBuilder::AddTriangle: index of a vertex not added yet");
    // Repeated corners are accepted as given.
    m_Indices.insert(m_Indices.end(), {a, b, c});
}

void CMeshBuilder::AddTriangleFacing(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    if (a >= m_Vertices.size() || b >= m_Vertices.size() || c >= m_Vertices.size())
        throw std::out_of_range("CMeshBuilder::AddTriangleFacing: index of a vertex not added yet");
    const CVertex& va = m_Vertices[a];
    const CVertex& vb = m_Vertices[b];
    const CVertex& vc = m_Vertices[c];
    // The normals are summed without normalising, so longer ones weigh more; a zero sum or a
    // zero-area triangle makes the dot product 0 and keeps the given order.
    const CVec3 facing = va.m_Normal + vb.m_Normal + vc.m_Normal;
    // In a right-handed frame a-b-c turns anticlockwise seen from the side the
    // cross product points to; that side must see it clockwise.
    const CVec3 turn = Cross(vb.m_Position - va.m_Position, vc.m_Position - va.m_Position);
    // Example: a (0,0,0), b (1,0,0), c (0,0,-1) give turn (0,1,0); with normals (0,1,0) the dot is
    // positive, so a-c-b is stored.
    if (Dot(turn, facing) > 0.0f)
        AddTriangle(a, c, b);
    else
        AddTriangle(a, b, c);
}

void CMeshBuilder::AddQuad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    // Splits along the diagonal a-c, which both triangles share, keeping the turn of a-b-c.
    AddTriangle(a, b, c);
    AddTriangle(a, c, d);
}

void CMeshBuilder::AddQuadFacing(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    // Each half is ordered from its own three normals alone.
    AddTriangleFacing(a, b, c);
    AddTriangleFacing(a, c, d);
}

int CMeshBuilder::AddBone(const std::string& nodeName)
{
    // A name already added returns its index and does not count again toward kMaxBones.
    const auto found = m_BoneByName.find(nodeName);
    if (found != m_BoneByName.end())
        return found->second;
    if (static_cast<int>(m_Bones.size()) >= kMaxBones)
        throw std::length_error("CMeshBuilder::AddBone: a mesh can use at most 255 bones");
    // The index is the position in m_Bones, and m_BoneByName records the same number.
    const int index = static_cast<int>(m_Bones.size());
    m_Bones.push_back(nodeName);
    m_BoneByName.emplace(nodeName, index);
    return index;
}

void CMeshBuilder::WriteTo(Mesh& message, const std::vector<int>& boneIndices) const
{
    // Each local bone needs its own blend index; an empty list keeps the local numbering.
    if (!boneIndices.empty() && boneIndices.size() != m_Bones.size())
        throw std::invalid_argument("CMeshBuilder::WriteTo: one blend index per bone needed");
    const auto blendIndex = [&](int bone) { return boneIndices.empty() ? bone : boneIndices[bone]; };

    // Clearing first keeps a reused message from carrying fields or bytes of an earlier write.
    message.Clear();
    message.set_material(m_Material);
    message.set_vertex_format(m_Format.Flags());
    message.set_vertex_count(static_cast<std::int32_t>(m_Vertices.size()));

    std::string& vertexData = *message.mutable_vertex_data();
    // VertexSize gives the exact bytes per vertex, so the reserve covers the whole block.
    vertexData.reserve(m_Vertices.size() * m_Format.VertexSize());
    for (const CVertex& vertex : m_Vertices)
    {
        PutVec3(vertexData, vertex.m_Position);
        if (m_Format.m_bSkinned)
        {
            // Used slots first; three weights stored, the loader derives the
            // fourth as 1 minus the others, so they are scaled to add up to 1.
            std::array<float, kMaxInfluences> weights = {};
            std::array<std::uint8_t, kMaxInfluences> bones = {kNoBone, kNoBone, kNoBone, kNoBone};
            float sum = 0.0f;
            // Used slots are packed to the front. Influences of weight 2 on bones 0 and 1 give sum
            // 4 and write weights 0.5, 0.5, 0, with index bytes 0, 1, 255, 255.
            int used = 0;
            for (const CInfluence& influence : vertex.m_Influences)
            {
                if (influence.m_nBone < 0)
                    continue;
                weights[used] = influence.m_fWeight;
                // AddBone and the per-object numbering both stop below 255, so the value fits a
                // byte without reaching kNoBone.
                bones[used] = static_cast<std::uint8_t>(blendIndex(influence.m_nBone));
                sum += influence.m_fWeight;
                ++used;
            }
            // With no used slot the sum is 0, so zeros are written instead of dividing.
            for (int i = 0; i < 3; ++i)
                PutFloat(vertexData, used > 0 ? weights[i] / sum : 0.0f);
            vertexData.append(reinterpret_cast<const char*>(bones.data()), bones.size());
        }
        if (m_Format.m_bNormal)
            PutVec3(vertexData, vertex.m_Normal);
        if (m_Format.m_bColour)
            vertexData.append(reinterpret_cast<const char*>(vertex.m_Colour.data()), vertex.m_Colour.size());
        for (int set = 0; set < m_Format.m_nTexCoordSets; ++set)
        {
            PutFloat(vertexData, vertex.m_TexCoords[set].x);
            PutFloat(vertexData, vertex.m_TexCoords[set].y);
        }
    }

    message.set_index_count(static_cast<std::int32_t>(m_Indices.size()));
    std::string& indexData = *message.mutable_index_data();
    // The width follows the vertex count, not the largest index used.
    const bool bWide = m_Vertices.size() > kMax16BitVertices;
    indexData.reserve(m_Indices.size() * (bWide ? 4 : 2));
    for (const std::uint32_t index : m_Indices)
    {
        if (bWide)
            PutU32(indexData, index);
        else
            PutU16(indexData, index);
    }

    for (std::size_t i = 0; i < m_Bones.size(); ++i)
    {
        Bone& bone = *message.add_bones();
        bone.set_name(m_Bones[i]);
        // Bone i carries the same blend index its influences were written with above.
        bone.set_index(blendIndex(static_cast<int>(i)));
    }
}

} // namespace ScenePack
