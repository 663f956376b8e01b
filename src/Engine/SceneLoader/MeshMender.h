// Tangent frames for bump mapping. Per triangle a tangent and a binormal come
// from the texture coordinates; around each vertex position the triangles that
// share edges and whose vectors lie within the crease angle form groups, each
// group gets its summed vector, and a vertex is copied where two groups meet.
// Finally every vertex frame is made orthogonal to its normal.
//
// One object per mesh and call. Process checks nothing: the index list must
// hold whole triangles of existing vertices.
#pragma once

#include <OgreVector.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

class MeshMender
{
public:
    struct VertexRecord
    {
        Ogre::Vector3 pos = Ogre::Vector3::ZERO;
        Ogre::Vector3 normal = Ogre::Vector3::ZERO;
        float s = 0.0f;
        float t = 0.0f;
        Ogre::Vector3 tangent = Ogre::Vector3::ZERO;
        Ogre::Vector3 binormal = Ogre::Vector3::ZERO;
    };

    struct FaceRecord
    {
        std::uint32_t indices[3] = {0, 0, 0};
        Ogre::Vector3 normal = Ogre::Vector3::ZERO;
        Ogre::Vector3 tangent = Ogre::Vector3::ZERO;
        Ogre::Vector3 binormal = Ogre::Vector3::ZERO;
        bool handled = false;
        int group = -1;
        int ownIndex = 0;
    };

    class CanSmoothChecker
    {
    public:
        virtual ~CanSmoothChecker() = default;
        virtual bool Check(const FaceRecord& a, const FaceRecord& b, float creaseCosine) const = 0;
    };

    // Always true. Flags are on only when exactly 1. newToOld must come in empty;
    // afterwards it names, for every output vertex, the input vertex it copies.
    bool Process(std::vector<VertexRecord>& vertices, std::vector<std::uint32_t>& indices,
        std::vector<std::uint32_t>& newToOld, float normalCrease, float tangentCrease, float binormalCrease,
        float areaWeight, int computeNormals, int splitByIndex, int wrapFix);

private:
    // Exact position, -0 counting as 0.
    struct PositionKey
    {
        std::uint32_t bits[3];
        bool operator==(const PositionKey& other) const;
    };
    struct PositionHash
    {
        std::size_t operator()(const PositionKey& key) const;
    };
    using FaceList = std::vector<int>;

    static PositionKey KeyOf(const Ogre::Vector3& p);
    void ComputeFaceVectors(FaceRecord& face, const std::vector<VertexRecord>& vertices) const;
    bool SharesEdge(const FaceRecord& a, const FaceRecord& b, const std::vector<VertexRecord>& vertices) const;
    void GroupTriangles(int face, const FaceList& faces, std::vector<FaceList>& groups, float creaseCosine,
        const CanSmoothChecker& checker, const std::vector<VertexRecord>& vertices);
    void Smooth(const PositionKey& position, const FaceList& faces, Ogre::Vector3 FaceRecord::*faceVector,
        Ogre::Vector3 VertexRecord::*vertexVector, float creaseCosine, const CanSmoothChecker& checker,
        std::vector<VertexRecord>& vertices, std::vector<std::uint32_t>& newToOld);
    void FixWrappedTexCoords(std::vector<VertexRecord>& vertices, std::vector<std::uint32_t>& indices,
        std::vector<std::uint32_t>& newToOld) const;
    static void Orthogonalize(VertexRecord& vertex);

    std::vector<FaceRecord> m_Faces;
    std::unordered_map<PositionKey, FaceList, PositionHash> m_FacesAtPosition;
    std::uint32_t m_InputCount = 0;
    float m_AreaWeight = 1.0f;
    bool m_bComputeNormals = false;
    bool m_bSplitByIndex = false;
};
