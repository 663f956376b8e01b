/*
 * Rebuilds per-vertex tangent frames for an indexed triangle list in place. Process can first
 * shift wrapped texture coordinates, then builds one FaceRecord per whole triangle with its face
 * vectors and files each face under the exact position of each of its corners. For every position,
 * Smooth groups the faces there by shared edges and the crease test, writes each group's
 * normalized sum into the vertices at that position, and copies a vertex when a second group
 * reaches it, rewriting face indices and extending newToOld. The face indices are then written
 * back to the index list and every vertex frame is orthogonalized. m_Faces, m_FacesAtPosition,
 * m_InputCount and the flags are reset or overwritten by each Process call.
 */
#include "Engine/SceneLoader/MeshMender.h"

#include <cmath>
#include <cstring>
#include <set>

namespace
{
// A zero vector stays zero.
Ogre::Vector3 Unit(const Ogre::Vector3& v)
{
    const float length = v.length();
    // Dividing by the length gives length one; e.g. (3,4,0) has length 5 and becomes (0.6,0.8,0).
    return length > 0.0f ? v / length : Ogre::Vector3::ZERO;
}

// ComputeFaceVectors uses this to reject face vectors that a tiny determinant has made infinite or
// NaN.
bool IsFinite(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The pointer to member picks the face vector, so one crease test serves normals, tangents and
// binormals.
template <Ogre::Vector3 MeshMender::FaceRecord::*Vector>
class CCanSmoothVectorChecker : public MeshMender::CanSmoothChecker
{
public:
    // Faces may share a group when the angle between their unit vectors is at most the crease
    // angle, given as its cosine; e.g. creaseCosine 0.5 admits up to 60 degrees.
    bool Check(const MeshMender::FaceRecord& a, const MeshMender::FaceRecord& b, float creaseCosine) const override
    {
        const Ogre::Vector3 u = Unit(a.*Vector);
        const Ogre::Vector3 v = Unit(b.*Vector);
        // Two zero vectors always smooth together; a zero vector beside a nonzero one gives a dot
        // product of 0 and passes only when creaseCosine is at most 0.
        if (u == Ogre::Vector3::ZERO && v == Ogre::Vector3::ZERO)
            return true;
        // NaN fails this comparison too.
        return u.dotProduct(v) >= creaseCosine;
    }
};
using CanSmoothNormalsChecker = CCanSmoothVectorChecker<&MeshMender::FaceRecord::normal>;
using CanSmoothTangentsChecker = CCanSmoothVectorChecker<&MeshMender::FaceRecord::tangent>;
using CanSmoothBinormalsChecker = CCanSmoothVectorChecker<&MeshMender::FaceRecord::binormal>;
} // namespace

// Positions match only when all three float bit patterns are identical, so 1.0 and 1.0000001 are
// different keys.
bool MeshMender::PositionKey::operator==(const PositionKey& other) const
{
    return bits[0] == other.bits[0] && bits[1] == other.bits[1] && bits[2] == other.bits[2];
}

std::size_t MeshMender::PositionHash::operator()(const PositionKey& key) const
{
    std::size_t hash = 0;
    // Each step scales the running hash before mixing in the next coordinate, so the result
    // depends on coordinate order.
    for (std::uint32_t bits : key.bits)
        hash = hash * 1000003u ^ std::hash<std::uint32_t>()(bits);
    return hash;
}

MeshMender::PositionKey MeshMender::KeyOf(const Ogre::Vector3& p)
{
    PositionKey key;
    for (int i = 0; i < 3; ++i) {
        // The comparison is true for -0 as well, so both zeros store the bits of +0 and give the
        // same key.
        const float value = p[i] == 0.0f ? 0.0f : p[i];
        std::memcpy(&key.bits[i], &value, sizeof value);
    }
    return key;
}

bool MeshMender::Process(std::vector<VertexRecord>& vertices, std::vector<std::uint32_t>& indices,
    std::vector<std::uint32_t>& newToOld, float normalCrease, float tangentCrease, float binormalCrease,
    float areaWeight, int computeNormals, int splitByIndex, int wrapFix)
{
    m_AreaWeight = areaWeight;
    m_bComputeNormals = computeNormals == 1;
    m_bSplitByIndex = splitByIndex == 1;

    // The wrap fix must run before the faces are built, because it appends vertices and rewrites
    // the indices they read; it also fills newToOld for the existing vertices.
    if (wrapFix == 1)
        FixWrappedTexCoords(vertices, indices, newToOld);

    // Preparation: the map continues whatever the wrap fix recorded.
    for (std::uint32_t i = static_cast<std::uint32_t>(newToOld.size()); i < vertices.size(); ++i)
        newToOld.push_back(i);
    // Counts the vertices present before smoothing adds copies.
    m_InputCount = static_cast<std::uint32_t>(vertices.size());
    m_Faces.clear();
    m_FacesAtPosition.clear();
    // One or two trailing indices that do not make a whole triangle are ignored.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        FaceRecord face;
        for (int c = 0; c < 3; ++c)
            face.indices[c] = indices[i + c];
        // ownIndex is both the face's slot in m_Faces and its triangle number, used to write its
        // indices back at 3 * ownIndex.
        face.ownIndex = static_cast<int>(m_Faces.size());
        ComputeFaceVectors(face, vertices);
        m_Faces.push_back(face);
    }
    // A face with two corners at one position is filed under that position twice.
    for (const FaceRecord& face : m_Faces) {
        for (std::uint32_t index : face.indices)
            m_FacesAtPosition[KeyOf(vertices[index].pos)].push_back(face.ownIndex);
    }

    const CanSmoothNormalsChecker normalsChecker;
    const CanSmoothTangentsChecker tangentsChecker;
    const CanSmoothBinormalsChecker binormalsChecker;
    // Normals are smoothed first, so tangent and binormal grouping starts from the indices the
    // normal pass already split; copies made at one position only replace corners at that
    // position.
    for (const auto& [position, faces] : m_FacesAtPosition) {
        if (m_bComputeNormals)
            Smooth(position, faces, &FaceRecord::normal, &VertexRecord::normal, normalCrease, normalsChecker, vertices, newToOld);
        Smooth(position, faces, &FaceRecord::tangent, &VertexRecord::tangent, tangentCrease, tangentsChecker, vertices, newToOld);
        Smooth(position, faces, &FaceRecord::binormal, &VertexRecord::binormal, binormalCrease, binormalsChecker, vertices, newToOld);
    }

    // Smoothing changed indices only inside m_Faces; here they return to the caller's list.
    for (const FaceRecord& face : m_Faces) {
        for (int c = 0; c < 3; ++c)
            indices[3 * face.ownIndex + c] = face.indices[c];
    }
    // Every vertex is orthogonalized, including copies and vertices no triangle uses.
    for (VertexRecord& vertex : vertices)
        Orthogonalize(vertex);
    return true;
}

void MeshMender::ComputeFaceVectors(FaceRecord& face, const std::vector<VertexRecord>& vertices) const
{
    const VertexRecord& v0 = vertices[face.indices[0]];
    const VertexRecord& v1 = vertices[face.indices[1]];
    const VertexRecord& v2 = vertices[face.indices[2]];
    const Ogre::Vector3 d1 = v1.pos - v0.pos;
    const Ogre::Vector3 d2 = v2.pos - v0.pos;

    if (m_bComputeNormals) {
        // Twice the area long: large faces weigh more.
        Ogre::Vector3 normal = d1.crossProduct(d2);
        // Blends the raw cross product (weight 1) with its unit vector (weight 0); e.g. weight 0.5
        // on a cross product of length 4 gives length 0.5 * 4 + 0.5 * 1 = 2.5. At 1 or above the
        // raw product is kept.
        if (m_AreaWeight < 1.0f) {
            const float length = normal.length();
            const Ogre::Vector3 unit = length > 0.0f ? normal / length : normal;
            normal = normal * m_AreaWeight + unit * (1.0f - m_AreaWeight);
        }
        face.normal = normal;
    }

    const float ds1 = v1.s - v0.s;
    const float dt1 = v1.t - v0.t;
    const float ds2 = v2.s - v0.s;
    const float dt2 = v2.t - v0.t;
    // Solves d1 = ds1 * T + dt1 * B and d2 = ds2 * T + dt2 * B for T and B; e.g. ds1 = 1, dt1 = 0,
    // ds2 = 0, dt2 = 1 gives a determinant of 1, T = d1 and B = d2.
    const float determinant = dt2 * ds1 - ds2 * dt1;
    // A triangle without area in texture space has no direction to give.
    face.tangent = Ogre::Vector3::ZERO;
    face.binormal = Ogre::Vector3::ZERO;
    if (determinant != 0.0f) {
        const float r = 1.0f / determinant;
        const Ogre::Vector3 tangent = (d1 * dt2 - d2 * dt1) * r;
        const Ogre::Vector3 binormal = (d2 * ds1 - d1 * ds2) * r;
        // A tiny but nonzero determinant can still overflow; then both vectors stay zero.
        if (IsFinite(tangent) && IsFinite(binormal)) {
            face.tangent = tangent;
            face.binormal = binormal;
        }
    }
}

// By index, faces share an edge when at least two of a's indices occur in b; by position, when the
// end positions of some edge of a match an edge of b in either direction.
bool MeshMender::SharesEdge(const FaceRecord& a, const FaceRecord& b, const std::vector<VertexRecord>& vertices) const
{
    static const int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    if (m_bSplitByIndex) {
        int shared = 0;
        for (std::uint32_t ia : a.indices) {
            if (ia == b.indices[0] || ia == b.indices[1] || ia == b.indices[2])
                ++shared;
        }
        return shared >= 2;
    }
    for (const auto& ea : kEdges) {
        const PositionKey a0 = KeyOf(vertices[a.indices[ea[0]]].pos);
        const PositionKey a1 = KeyOf(vertices[a.indices[ea[1]]].pos);
        for (const auto& eb : kEdges) {
            const PositionKey b0 = KeyOf(vertices[b.indices[eb[0]]].pos);
            const PositionKey b1 = KeyOf(vertices[b.indices[eb[1]]].pos);
            if ((a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0))
                return true;
        }
    }
    return false;
}

void MeshMender::GroupTriangles(int first, const FaceList& faces, std::vector<FaceList>& groups, float creaseCosine,
    const CanSmoothChecker& checker, const std::vector<VertexRecord>& vertices)
{
    // Depth first, this face before its first neighbour's tree before its second's;
    // a stack instead of recursion, since a fan can hold any number of faces.
    std::vector<int> pending{first};
    while (!pending.empty()) {
        const int current = pending.back();
        pending.pop_back();
        FaceRecord& face = m_Faces[current];
        if (face.handled)
            continue;

        // Only the first two edge-sharing faces in list order become neighbours; any further ones
        // are not linked from this face.
        int neighbours[2] = {-1, -1};
        int found = 0;
        for (int other : faces) {
            if (other != current && SharesEdge(face, m_Faces[other], vertices)) {
                neighbours[found++] = other;
                if (found == 2)
                    break;
            }
        }
        for (int neighbour : neighbours) {
            if (neighbour < 0)
                continue;
            const FaceRecord& near = m_Faces[neighbour];
            // A face joins a neighbour's group only if that neighbour is already grouped and
            // passes the crease test; when both qualify, the face is added to both groups and
            // keeps the second's number.
            if (near.group >= 0 && checker.Check(face, near, creaseCosine)) {
                groups[near.group].push_back(current);
                face.group = near.group;
            }
        }
        if (face.group < 0) {
            face.group = static_cast<int>(groups.size());
            groups.push_back(FaceList{current});
        }
        face.handled = true;
        // Pushing the second neighbour before the first makes the stack pop the first one next.
        for (int i = 1; i >= 0; --i) {
            if (neighbours[i] >= 0)
                pending.push_back(neighbours[i]);
        }
    }
}

void MeshMender::Smooth(const PositionKey& position, const FaceList& faces, Ogre::Vector3 FaceRecord::*faceVector,
    Ogre::Vector3 VertexRecord::*vertexVector, float creaseCosine, const CanSmoothChecker& checker,
    std::vector<VertexRecord>& vertices, std::vector<std::uint32_t>& newToOld)
{
    // Grouping state is kept per face, so it is reset before each position and each vector kind.
    for (int face : faces) {
        m_Faces[face].handled = false;
        m_Faces[face].group = -1;
    }
    std::vector<FaceList> groups;
    // Each face still unhandled seeds a new traversal, so faces not reached from earlier seeds
    // form groups of their own.
    for (int face : faces) {
        if (!m_Faces[face].handled)
            GroupTriangles(face, faces, groups, creaseCosine, checker, vertices);
    }

    std::set<std::uint32_t> used;
    for (const FaceList& group : groups) {
        // The sum is normalized, so larger face vectors, such as area-weighted normals, count for
        // more; a zero sum stays zero.
        Ogre::Vector3 sum = Ogre::Vector3::ZERO;
        for (int face : group)
            sum += m_Faces[face].*faceVector;
        const Ogre::Vector3 groupVector = Unit(sum);

        std::set<std::uint32_t> groupUsed;
        for (int face : group) {
            for (int c = 0; c < 3; ++c) {
                std::uint32_t v = m_Faces[face].indices[c];
                // Only corners at this position take the group vector; other corners are set when
                // their own position is processed.
                if (!(KeyOf(vertices[v].pos) == position))
                    continue;
                // used holds vertices claimed by earlier groups, so the first group keeps the
                // original vertex. Claims within one group collect in groupUsed and are merged
                // only after the group, so a vertex repeated inside one group is not copied.
                if (used.count(v) == 0) {
                    vertices[v].*vertexVector = groupVector;
                } else {
                    // Another group had this vertex: this group gets a copy.
                    VertexRecord copy = vertices[v];
                    copy.*vertexVector = groupVector;
                    const auto added = static_cast<std::uint32_t>(vertices.size());
                    vertices.push_back(copy);
                    newToOld.push_back(v < m_InputCount ? v : newToOld[v]);
                    // Every group member that used v now points at the copy, so later corners of
                    // this group meet the copy, which is not in used, and make no further copy.
                    for (int member : group) {
                        for (std::uint32_t& index : m_Faces[member].indices) {
                            if (index == v)
                                index = added;
                        }
                    }
                    v = added;
                }
                groupUsed.insert(v);
            }
        }
        used.insert(groupUsed.begin(), groupUsed.end());
    }
}

void MeshMender::Orthogonalize(VertexRecord& vertex)
{
    const Ogre::Vector3& n = vertex.normal;
    // Removes from the tangent its component along the normal.
    const Ogre::Vector3 t = vertex.tangent - n * n.dotProduct(vertex.tangent);
    const Ogre::Vector3 b = vertex.binormal - n * n.dotProduct(vertex.binormal) - t * t.dotProduct(vertex.binormal);
    vertex.tangent = Unit(t);
    vertex.binormal = Unit(b);
    const float lt = vertex.tangent.length();
    const float lb = vertex.binormal.length();
    // Unit gives length 1 or 0, so this catches a vector that collapsed; the surviving one is
    // crossed with the normal, or with none surviving both are built from an axis.
    if (lt <= 0.001f || lb <= 0.001f) {
        if (lt > 0.5f) {
            vertex.binormal = n.crossProduct(vertex.tangent);
        } else if (lb > 0.5f) {
            vertex.tangent = vertex.binormal.crossProduct(n);
        } else {
            // e.g. n = (0,0,1) picks UNIT_Y, since 0 < 0 is false; the tangent becomes (-1,0,0)
            // and the binormal (0,-1,0).
            const Ogre::Vector3 axis = n.x < n.y ? Ogre::Vector3::UNIT_X : Ogre::Vector3::UNIT_Y;
            vertex.tangent = n.crossProduct(axis);
            vertex.binormal = n.crossProduct(vertex.tangent);
        }
    } else if (vertex.tangent.dotProduct(vertex.binormal) > 0.999f) {
        vertex.binormal = n.crossProduct(vertex.tangent);
    }
}

void MeshMender::FixWrappedTexCoords(std::vector<VertexRecord>& vertices, std::vector<std::uint32_t>& indices,
    std::vector<std::uint32_t>& newToOld) const
{
    // newToOld starts as the identity over the existing vertices, then gains one entry per copy.
    const auto firstCount = static_cast<std::uint32_t>(vertices.size());
    for (std::uint32_t i = 0; i < firstCount; ++i)
        newToOld.push_back(i);

    // Each triangle is treated alone; copied records which of its corners already got a private
    // copy.
    for (std::size_t f = 0; f + 2 < indices.size(); f += 3) {
        std::set<int> copied;
        const auto repair = [&](float VertexRecord::*coordinate) {
            for (int c = 0; c < 3; ++c) {
                const int next = (c + 1) % 3;
                const float a = vertices[indices[f + c]].*coordinate;
                const float b = vertices[indices[f + next]].*coordinate;
                // Only an edge whose ends both lie in [0,1] and differ by more than one half
                // counts as wrapped; e.g. 0.9 and 0.1 differ by 0.8.
                if (a < 0.0f || a > 1.0f || b < 0.0f || b > 1.0f || std::fabs(a - b) <= 0.5f)
                    continue;
                // The corner with the smaller coordinate is moved up by 1: with a = 0.9 and b =
                // 0.1, k is the next corner and gets 1.1, leaving an edge 0.2 long.
                const int k = b < a ? next : c;
                // A corner's first shift makes a copy, so other triangles sharing the vertex keep
                // the old value; a later shift in the same triangle, even for the other
                // coordinate, adds 1 to that copy in place.
                if (copied.count(k) == 0) {
                    const std::uint32_t source = indices[f + k];
                    VertexRecord copy = vertices[source];
                    copy.*coordinate += 1.0f;
                    indices[f + k] = static_cast<std::uint32_t>(vertices.size());
                    vertices.push_back(copy);
                    newToOld.push_back(source < firstCount ? source : newToOld[source]);
                    copied.insert(k);
                } else {
                    vertices[indices[f + k]].*coordinate += 1.0f;
                }
            }
        };
        // Edges checked later see values already shifted; a value pushed above 1 makes its edges
        // skip.
        repair(&VertexRecord::s);
        repair(&VertexRecord::t);
    }
}
