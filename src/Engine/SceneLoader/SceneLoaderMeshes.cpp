// Meshes of a pack: static and skinned sub-meshes with tangents where the
// material bumps, and morphing meshes. Vertex bytes follow VertexLayout; every
// count, length and index is checked before a byte is read.
#include "Engine/SceneLoader/SceneLoader.h"

#include "Engine/util/EngineLog.h"
#include "Engine/SceneLoader/MeshMender.h"
#include "Engine/SceneLoader/Skeleton.h"
#include "Engine/SceneLoader/VertexLayout.h"
#include "Engine/util/StringUtils.h"

#include <OgreAnimation.h>
#include <OgreBone.h>
#include <OgreAnimationTrack.h>
#include <OgreEntity.h>
#include <OgreHardwareBufferManager.h>
#include <OgreKeyFrame.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSkeletonInstance.h>
#include <OgreSubMesh.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace
{
// 255 in a vertex's bone slot marks the slot unused, which is why listed bone indices must lie in
// 0..254.
constexpr std::uint8_t kNoBone = 255;
// Index width follows vertex count, both for the file's index bytes and for the uploaded buffer.
// For example, 65535 vertices use 2-byte indices and 65536 use 4.
constexpr std::uint32_t kMax16BitVertices = 65535;
// Per-vertex bone data is three float weights (12 bytes) followed by four bone index bytes.
constexpr std::size_t kBoneDataSize = 16;
// Used as the normal when the format has none or a stored normal has zero length.
const Ogre::Vector3 kNoNormal(0.0f, 0.0f, 1.0f);

// memcpy reads floats from byte offsets in the protobuf string that may not be aligned.
float GetFloat(const char* p)
{
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

Ogre::Vector3 GetVector3(const char* p)
{
    return Ogre::Vector3(GetFloat(p), GetFloat(p + 4), GetFloat(p + 8));
}

// Reads a little-endian index; for example, bytes 0x34 0x12 at width 2 give 0x1234. The caller
// must make sure (i + 1) * width bytes exist.
std::uint32_t GetIndex(const std::string& data, std::size_t i, std::size_t width)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + i * width;
    return width == 2 ? std::uint32_t(p[0] | p[1] << 8)
                      : std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

size_t IndexWidthFor(std::uint64_t vertexCount)
{
    return vertexCount > kMax16BitVertices ? 4 : 2;
}

// The box starts inverted so the first Widen sets both corners. If no finite position arrives it
// stays inverted, and SetMeshBounds detects that.
void ResetBounds(Ogre::Vector3& boundsMin, Ogre::Vector3& boundsMax)
{
    const float most = std::numeric_limits<float>::max();
    boundsMin = Ogre::Vector3(most, most, most);
    boundsMax = Ogre::Vector3(-most, -most, -most);
}

// The radius is half the box diagonal. For example, the box (-1,-1,-1)…(1,1,1) has a diagonal of
// about 3.46, giving a radius of about 1.73.
void SetMeshBounds(const Ogre::MeshPtr& pMesh, Ogre::Vector3 boundsMin, Ogre::Vector3 boundsMax)
{
    // No vertex at all (or none with a finite position).
    if (!(boundsMin.x <= boundsMax.x && boundsMin.y <= boundsMax.y && boundsMin.z <= boundsMax.z))
        boundsMin = boundsMax = Ogre::Vector3::ZERO;
    pMesh->_setBounds(Ogre::AxisAlignedBox(boundsMin, boundsMax), true);
    pMesh->_setBoundingSphereRadius((boundsMax - boundsMin).length() / 2.0f);
}

void Widen(Ogre::Vector3& boundsMin, Ogre::Vector3& boundsMax, const Ogre::Vector3& p)
{
    // A NaN position must not make the whole box NaN.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return;
    boundsMin.makeFloor(p);
    boundsMax.makeCeil(p);
}

// A shadowed buffer keeps a system-memory copy and readable usage, which is what morph key frames
// are given. Other buffers are write-only. writeData discards the old contents because it rewrites
// the whole buffer.
Ogre::HardwareVertexBufferSharedPtr UploadVertices(size_t vertexSize, size_t count, const void* pData, bool bShadow = false)
{
    Ogre::HardwareVertexBufferSharedPtr pBuffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        vertexSize, count, bShadow ? Ogre::HardwareBuffer::HBU_STATIC : Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, bShadow);
    pBuffer->writeData(0, vertexSize * count, pData, true);
    return pBuffer;
}

// Width comes from vertexCount, so with tangents it follows the mended count. Narrowing to 16 bits
// expects every index to lie below vertexCount, which is at most 65535 in that branch.
void UploadIndices(Ogre::SubMesh* pSubMesh, const std::vector<std::uint32_t>& indices, std::uint64_t vertexCount)
{
    const bool bWide = IndexWidthFor(vertexCount) == 4;
    Ogre::HardwareIndexBufferSharedPtr pBuffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
        bWide ? Ogre::HardwareIndexBuffer::IT_32BIT : Ogre::HardwareIndexBuffer::IT_16BIT, indices.size(),
        Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    if (bWide) {
        pBuffer->writeData(0, indices.size() * 4, indices.data(), true);
    } else {
        const std::vector<std::uint16_t> narrow(indices.begin(), indices.end());
        pBuffer->writeData(0, narrow.size() * 2, narrow.data(), true);
    }
    pSubMesh->indexData->indexBuffer = pBuffer;
    pSubMesh->indexData->indexStart = 0;
    pSubMesh->indexData->indexCount = indices.size();
}

// Null (and a log line) when the mesh entry cannot be read safely.
const char* FindMeshFault(const ScenePack::Mesh& mesh, const VertexLayout& layout, std::vector<std::uint32_t>& indices)
{
    // Callers refuse a vertex or index count of 0 or less beforehand; the divisions below depend
    // on that. Sizes are taken in 64 bits so the checks do not wrap.
    const std::uint64_t vertexCount = static_cast<std::uint64_t>(mesh.vertex_count());
    const std::uint64_t indexCount = static_cast<std::uint64_t>(mesh.index_count());
    if (!layout.HasPosition())
        return "its format has no position";
    // The stride is the data length divided by the vertex count and must cover the layout. For
    // example, 3200 bytes for 100 vertices gives a stride of 32, so a 36-byte layout is refused.
    if (mesh.vertex_data().size() / vertexCount < static_cast<std::uint64_t>(layout.m_VertexSize))
        return "its vertex data is shorter than its vertex count needs";
    if (indexCount % 3 != 0)
        return "its index count is no whole number of triangles";
    // The index bytes in the file use the same width rule as the buffer.
    const size_t width = IndexWidthFor(vertexCount);
    if (mesh.index_data().size() / width < indexCount)
        return "its index data is shorter than its index count needs";
    // The decoded indices are handed back to the caller, which uploads them unless tangents
    // replace them.
    indices.resize(indexCount);
    for (std::uint64_t i = 0; i < indexCount; ++i) {
        indices[i] = GetIndex(mesh.index_data(), i, width);
        if (indices[i] >= vertexCount)
            return "an index names no vertex";
    }
    // The set of listed blend indices that a vertex's bone slots may name.
    std::set<int> bones;
    for (const ScenePack::Bone& bone : mesh.bones()) {
        if (bone.index() < 0 || bone.index() >= kNoBone)
            return "a bone has a blend index outside 0..254";
        bones.insert(bone.index());
    }
    if (layout.IsSkinned()) {
        const size_t stride = mesh.vertex_data().size() / vertexCount;
        for (std::uint64_t v = 0; v < vertexCount; ++v) {
            // Each vertex's four bone index bytes start at m_BoneIndices within its stride.
            const auto* pIndices = reinterpret_cast<const unsigned char*>(mesh.vertex_data().data()) + v * stride + layout.m_BoneIndices;
            for (int slot = 0; slot < 4; ++slot) {
                if (pIndices[slot] != kNoBone && bones.count(pIndices[slot]) == 0)
                    return "a vertex names a bone the mesh does not list";
            }
        }
    }
    return nullptr;
}

// The four bone assignments of one vertex from its 16 bytes of bone data.
void AssignBones(Ogre::SubMesh* pSubMesh, unsigned vertex, const std::uint8_t* pData, unsigned short rootBone)
{
    // Only three weights are stored; the fourth is whatever the used stored weights leave, floored
    // at 0. For example, bones 2,5,255,7 with weights 0.5,0.3,x give sum 0.8 and a fourth weight
    // of 0.2, so the final weights are 0.5, 0.3, 0 and 0.2.
    float weights[4];
    std::memcpy(weights, pData, 12);
    const std::uint8_t* pBones = pData + 12;
    float sum = 0.0f;
    for (int slot = 0; slot < 3; ++slot) {
        if (pBones[slot] != kNoBone)
            sum += weights[slot];
    }
    // The fourth weight is what the stored ones leave.
    weights[3] = std::max(0.0f, 1.0f - sum);
    if (pBones[3] != kNoBone)
        sum += weights[3];

    // firstUsed stays -1 when all four slots hold 255.
    int firstUsed = -1;
    for (int slot = 0; slot < 4 && firstUsed < 0; ++slot) {
        if (pBones[slot] != kNoBone)
            firstUsed = slot;
    }
    // A sum that is not finite or not positive is not used as a divisor.
    const bool bUsableSum = std::isfinite(sum) && sum > 0.0f;
    for (int slot = 0; slot < 4; ++slot) {
        Ogre::VertexBoneAssignment assignment;
        assignment.vertexIndex = vertex;
        assignment.boneIndex = 0;
        assignment.weight = 0.0f;
        // rootBone is the skeleton's bone count, as CreateStaticMesh passes it.
        if (firstUsed < 0 && slot == 0) {
            // No bone at all: the vertex stays with the root.
            assignment.boneIndex = rootBone;
            assignment.weight = 1.0f;
        } else if (pBones[slot] != kNoBone) {
            assignment.boneIndex = pBones[slot];
            // Weights that add up to nothing would divide by 0: the first bone takes all.
            assignment.weight = bUsableSum ? weights[slot] / sum : (slot == firstUsed ? 1.0f : 0.0f);
        }
        // Every vertex gets exactly four assignments; unused slots add bone 0 with weight 0.
        pSubMesh->addBoneAssignment(assignment);
    }
}

// An empty or unknown material name falls back to "BaseWhite", with a log line.
Ogre::MaterialPtr MaterialFor(const ScenePack::Mesh& mesh, const std::string& subMeshName)
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    Ogre::MaterialPtr pMaterial = mesh.material().empty() ? Ogre::MaterialPtr() : materials.getByName(mesh.material());
    if (!pMaterial) {
        // The resource archive gives "BaseWhite" shaders; the engine's own fallback has none.
        EngineLog(FormatString("Error: Mesh %s has no material %s; it is drawn with BaseWhite", subMeshName.c_str(), mesh.material().c_str()));
        pMaterial = materials.getByName("BaseWhite");
    }
    return pMaterial;
}

// A triangle-list sub-mesh with its own vertex data of the given count and the
// mesh's material; the caller declares the vertex elements.
Ogre::SubMesh* NewTriangleSubMesh(
    const Ogre::MeshPtr& pMesh, const std::string& name, const ScenePack::Mesh& mesh, size_t vertexCount)
{
    // The sub-mesh gets its own vertex data rather than the mesh's shared data; its vertex count
    // is fixed here before any buffer is bound.
    Ogre::SubMesh* pSubMesh = pMesh->createSubMesh(name);
    pSubMesh->setMaterial(MaterialFor(mesh, name));
    pSubMesh->useSharedVertices = false;
    pSubMesh->operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    pSubMesh->vertexData = OGRE_NEW Ogre::VertexData();
    pSubMesh->vertexData->vertexStart = 0;
    pSubMesh->vertexData->vertexCount = vertexCount;
    return pSubMesh;
}

// Relies on a registry existing; the CSceneLoader constructor creates one when GetInstance gives
// none.
CSkeletonRegistry& Skeletons()
{
    // The loader makes one when the application base has none.
    return *CSkeletonRegistry::GetInstance();
}
} // namespace

// One frame gives a static or skinned mesh, and more frames give a morphing mesh. The mesh is
// named after the object plus "_mesh", and the entity after the object itself.
void CSceneLoader::CreateGeomObject(Ogre::SceneManager* pSceneManager, Ogre::SceneNode* pNode, const ScenePack::GeomObject& object)
{
    if (object.frames_size() == 0)
        return;
    const std::string& name = object.properties().name();
    const std::string meshName = name + "_mesh";
    Ogre::MeshPtr pMesh = object.frames_size() == 1 ? CreateStaticMesh(pSceneManager, meshName, object.frames(0))
                                                    : CreateMorphMesh(meshName, object);
    m_Meshes.push_back(pMesh);

    Ogre::Entity* pEntity = pSceneManager->createEntity(name, pMesh);
    pNode->attachObject(pEntity);
    // Manually controlled bones are not overwritten by Ogre's animation of the skeleton.
    if (Ogre::SkeletonInstance* pSkeleton = pEntity->getSkeleton()) {
        for (Ogre::Bone* pBone : pSkeleton->getBones())
            pBone->setManuallyControlled(true);
    }
}

// Order matters: sub-meshes are created first, and each skinned one registers its bone names under
// the mesh name. Then the skeleton is built, bone assignments follow, and the mesh is loaded last.
Ogre::MeshPtr CSceneLoader::CreateStaticMesh(Ogre::SceneManager* pSceneManager, const std::string& meshName, const ScenePack::MeshFrame& frame)
{
    // Each sub-mesh's bone data: 16 bytes per vertex, weights then bone indices.
    std::vector<std::vector<std::uint8_t>> blendData(static_cast<size_t>(frame.meshes_size()));
    // An entry left by an earlier build of this mesh name is stale.
    Skeletons().Remove(meshName);

    Ogre::MeshPtr pMesh = Ogre::MeshManager::getSingleton().createManual(meshName, m_ResourceGroup);
    Ogre::Vector3 boundsMin, boundsMax;
    ResetBounds(boundsMin, boundsMax);
    std::vector<Ogre::SubMesh*> subMeshes;
    // Sub-meshes are named after the mesh plus their index, such as "Rock_mesh0". Null entries are
    // kept so that subMeshes[i] and blendData[i] stay paired.
    for (int i = 0; i < frame.meshes_size(); ++i)
        subMeshes.push_back(CreateSubMesh(meshName + std::to_string(i), pMesh, frame.meshes(i), boundsMin, boundsMax, blendData[i]));
    SetMeshBounds(pMesh, boundsMin, boundsMax);

    // A skeleton exists here only if a skinned sub-mesh registered one above.
    std::shared_ptr<CSkeleton> pSkeleton = Skeletons().Find(meshName);
    if (pSkeleton) {
        try {
            pSkeleton->Build(pSceneManager);
        } catch (const Ogre::Exception& e) {
            // The mesh still shows, standing in its binding pose.
            EngineLog(FormatString("Error: Mesh %s is loaded without its skeleton: %s", meshName.c_str(), e.getDescription().c_str()));
            Skeletons().Remove(meshName);
            pSkeleton.reset();
        }
    }
    if (pSkeleton) {
        Ogre::SkeletonPtr pEngineSkeleton = pSkeleton->GetSkeleton();
        pMesh->_notifySkeleton(pEngineSkeleton);
        // The index one past the named bones serves as the root for vertices without bones.
        const auto rootBone = static_cast<unsigned short>(pSkeleton->GetBones().size());
        for (size_t i = 0; i < subMeshes.size(); ++i) {
            if (!subMeshes[i] || blendData[i].empty())
                continue;
            // Each vertex has 16 bytes of bone data, so 160 bytes means 10 vertices.
            const size_t vertices = blendData[i].size() / kBoneDataSize;
            for (size_t v = 0; v < vertices; ++v)
                AssignBones(subMeshes[i], static_cast<unsigned>(v), &blendData[i][v * kBoneDataSize], rootBone);
        }
        // Assignments are compiled only after every sub-mesh has added its own.
        pMesh->_compileBoneAssignments();
    }
    pMesh->load();
    return pMesh;
}

Ogre::SubMesh* CSceneLoader::CreateSubMesh(const std::string& name, const Ogre::MeshPtr& pMesh, const ScenePack::Mesh& mesh,
    Ogre::Vector3& boundsMin, Ogre::Vector3& boundsMax, std::vector<std::uint8_t>& boneData)
{
    // An empty entry gives null without a log line; this check also guards the divisions by vertex
    // count.
    if (mesh.vertex_count() <= 0 || mesh.index_count() <= 0)
        return nullptr;
    const VertexLayout layout(static_cast<std::uint32_t>(mesh.vertex_format()));
    std::vector<std::uint32_t> indices;
    if (const char* pFault = FindMeshFault(mesh, layout, indices)) {
        EngineLog(FormatString("Error: Mesh %s is left out: %s", name.c_str(), pFault));
        return nullptr;
    }
    if (const std::uint32_t unresolved = layout.UnresolvedFlags())
        EngineLog(FormatString("Error: Mesh %s have unresolved vertex data: 0x%x", name.c_str(), unresolved));

    // The stride has already been checked to cover the layout, so the reads at layout offsets
    // below stay within each vertex.
    const size_t stride = mesh.vertex_data().size() / static_cast<size_t>(mesh.vertex_count());
    const char* pSource = mesh.vertex_data().data();
    std::uint32_t vertexCount = static_cast<std::uint32_t>(mesh.vertex_count());
    // With tangents the mender's split vertices and indices replace the file's.
    const bool bTangents = MaterialHasBump(mesh.material()) && GenerateTangents(mesh);
    if (bTangents) {
        pSource = reinterpret_cast<const char*>(m_TangentVertices.data());
        // The mended vertices copy whole source vertices, so their byte length divided by the
        // stride gives the new count.
        vertexCount = static_cast<std::uint32_t>(m_TangentVertices.size() / stride);
        indices = m_TangentIndices;
    }

    Ogre::SubMesh* pSubMesh = NewTriangleSubMesh(pMesh, name, mesh, vertexCount);

    Ogre::VertexDeclaration* pDeclaration = pSubMesh->vertexData->vertexDeclaration;
    // Buffer 0 holds position, normal, an optional colour and each texture coordinate set. For
    // example, a colour with two sets gives 12 + 12 + 4 + 16 = 44 bytes. Tangent and binormal (24
    // bytes) go in buffer 1.
    size_t offset = 0;
    pDeclaration->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    offset += 12;
    pDeclaration->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    offset += 12;
    size_t colourOffset = 0;
    if (layout.m_Colour >= 0) {
        // Bytes red, green, blue, alpha as the GL render system reads them.
        colourOffset = offset;
        pDeclaration->addElement(0, offset, Ogre::VET_UBYTE4_NORM, Ogre::VES_DIFFUSE);
        offset += 4;
    }
    const size_t texCoordOffset = offset;
    for (int set = 0; set < layout.m_TexCoordSets; ++set) {
        pDeclaration->addElement(0, offset, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, static_cast<unsigned short>(set));
        offset += 8;
    }
    const size_t vertexSize = offset;
    if (bTangents) {
        pDeclaration->addElement(1, 0, Ogre::VET_FLOAT3, Ogre::VES_TANGENT);
        pDeclaration->addElement(1, 12, Ogre::VET_FLOAT3, Ogre::VES_BINORMAL);
    }

    std::vector<char> vertices(vertexSize * vertexCount);
    std::vector<float> tangents(bTangents ? 6 * size_t(vertexCount) : 0);
    // Only skinned layouts fill boneData; for any other layout it stays as the caller passed it.
    if (layout.IsSkinned())
        boneData.assign(kBoneDataSize * vertexCount, 0);
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        const char* pVertex = pSource + size_t(v) * stride;
        char* pOut = &vertices[size_t(v) * vertexSize];
        const Ogre::Vector3 position = GetVector3(pVertex + layout.m_Position);
        // The bounds grow from every finite position, mended vertices included.
        Widen(boundsMin, boundsMax, position);
        std::memcpy(pOut, pVertex + layout.m_Position, 12);
        if (layout.m_Normal >= 0)
            std::memcpy(pOut + 12, pVertex + layout.m_Normal, 12);
        else
            std::memcpy(pOut + 12, kNoNormal.ptr(), 12);
        if (layout.m_Colour >= 0)
            std::memcpy(pOut + colourOffset, pVertex + layout.m_Colour, 4);
        for (int set = 0; set < layout.m_TexCoordSets; ++set)
            std::memcpy(pOut + texCoordOffset + 8 * set, pVertex + layout.m_TexCoords[set], 8);
        if (bTangents) {
            // m_Tangents[v] and m_Binormals[v] belong to mended vertex v.
            std::memcpy(&tangents[6 * size_t(v)], m_Tangents[v].ptr(), 12);
            std::memcpy(&tangents[6 * size_t(v) + 3], m_Binormals[v].ptr(), 12);
        }
        if (layout.IsSkinned()) {
            std::memcpy(&boneData[kBoneDataSize * v], pVertex + layout.m_BoneWeights, 12);
            std::memcpy(&boneData[kBoneDataSize * v + 12], pVertex + layout.m_BoneIndices, 4);
        }
    }
    Ogre::VertexBufferBinding* pBinding = pSubMesh->vertexData->vertexBufferBinding;
    pBinding->setBinding(0, UploadVertices(vertexSize, vertexCount, vertices.data()));
    if (bTangents)
        pBinding->setBinding(1, UploadVertices(24, vertexCount, tangents.data()));
    // The width follows the final vertex count: tangents may have added vertices.
    UploadIndices(pSubMesh, indices, vertexCount);

    // Registers this sub-mesh's bone names with the skeleton stored under the mesh's name,
    // creating the skeleton if needed. CreateStaticMesh builds it once all sub-meshes are done.
    if (mesh.vertex_format() & VertexLayout::kSkinBits) {
        std::shared_ptr<CSkeleton> pSkeleton = Skeletons().Find(pMesh->getName());
        if (!pSkeleton)
            pSkeleton = CSkeleton::Create(pMesh->getName());
        for (const ScenePack::Bone& bone : mesh.bones())
            pSkeleton->SetBone(static_cast<unsigned>(bone.index()), bone.name());
    }
    return pSubMesh;
}

// Needs a normal and at least one texture coordinate set. The mender gets each position, the unit
// normal and the first UV set. It may split vertices and fills vertexMap with each output vertex's
// source. The results replace the m_Tangent* members on every successful call.
bool CSceneLoader::GenerateTangents(const ScenePack::Mesh& mesh)
{
    const VertexLayout layout(static_cast<std::uint32_t>(mesh.vertex_format()));
    if (!layout.HasPosition() || layout.m_Normal < 0 || layout.m_TexCoordSets == 0 || mesh.vertex_count() <= 0)
        return false;
    const auto count = static_cast<size_t>(mesh.vertex_count());
    const size_t stride = mesh.vertex_data().size() / count;
    if (stride < static_cast<size_t>(layout.m_VertexSize))
        return false;

    std::vector<MeshMender::VertexRecord> vertices(count);
    for (size_t v = 0; v < count; ++v) {
        const char* pVertex = mesh.vertex_data().data() + v * stride;
        MeshMender::VertexRecord& record = vertices[v];
        record.pos = GetVector3(pVertex + layout.m_Position);
        Ogre::Vector3 normal = GetVector3(pVertex + layout.m_Normal);
        const float length = normal.length();
        if (length > 0.0f)
            normal /= length;
        // A normal of zero length becomes +Z.
        record.normal = normal.squaredLength() >= 1e-12f ? normal : kNoNormal;
        record.s = GetFloat(pVertex + layout.m_TexCoords[0]);
        record.t = GetFloat(pVertex + layout.m_TexCoords[0] + 4);
    }
    const size_t width = IndexWidthFor(count);
    // Unlike FindMeshFault, trailing indices that do not make a whole triangle are dropped here,
    // not refused.
    const auto indexCount = static_cast<size_t>(std::max(0, mesh.index_count()));
    if (mesh.index_data().size() / width < indexCount)
        return false;
    std::vector<std::uint32_t> indices(indexCount - indexCount % 3);
    for (size_t i = 0; i < indices.size(); ++i) {
        indices[i] = GetIndex(mesh.index_data(), i, width);
        if (indices[i] >= count)
            return false;
    }

    m_Tangents.clear();
    m_Binormals.clear();
    m_TangentIndices.clear();
    // Source vertex of each mended vertex.
    std::vector<std::uint32_t> vertexMap;
    vertexMap.reserve(count);
    MeshMender mender;
    // On failure the caller falls back to the file's vertices and indices.
    if (!mender.Process(vertices, indices, vertexMap, 0.0f, 0.0f, 0.0f, 1.0f, 0, 0, 0))
        return false;

    // Every attribute, the normal included, comes from the file.
    m_TangentVertices.resize(vertices.size() * stride);
    for (size_t k = 0; k < vertices.size(); ++k) {
        // Each mended vertex copies the full source vertex bytes, normal included; only the
        // tangent frame is new.
        std::memcpy(&m_TangentVertices[k * stride], mesh.vertex_data().data() + size_t(vertexMap[k]) * stride, stride);
        Ogre::Vector3 tangent = vertices[k].tangent;
        Ogre::Vector3 binormal = vertices[k].binormal;
        if (tangent.length() > 0.0f)
            tangent.normalise();
        if (binormal.length() > 0.0f)
            binormal.normalise();
        m_Tangents.push_back(tangent);
        m_Binormals.push_back(binormal);
    }
    m_TangentIndices = std::move(indices);
    return true;
}

// All sub-meshes come from the first frame; only sub-mesh 0 is animated. Its morph track uses
// handle 1 because Ogre gives sub-mesh i the handle i + 1.
Ogre::MeshPtr CSceneLoader::CreateMorphMesh(const std::string& meshName, const ScenePack::GeomObject& object)
{
    Ogre::MeshPtr pMesh = Ogre::MeshManager::getSingleton().createManual(meshName, m_ResourceGroup);
    const ScenePack::MeshFrame& first = object.frames(0);
    Ogre::Vector3 boundsMin, boundsMax;
    ResetBounds(boundsMin, boundsMax);
    Ogre::SubMesh* pMoving = nullptr;
    for (int i = 0; i < first.meshes_size(); ++i) {
        Ogre::SubMesh* pSubMesh = CreateMorphSubMesh(meshName + std::to_string(i), pMesh, first.meshes(i), boundsMin, boundsMax);
        if (i == 0)
            pMoving = pSubMesh;
    }
    SetMeshBounds(pMesh, boundsMin, boundsMax);
    pMesh->load();

    // Only the first sub-mesh moves; without it there is nothing to animate.
    if (!pMoving)
        return pMesh;
    // Frame times must strictly ascend; for example, 0, 40, 40 is refused and the mesh stays
    // still.
    const int last = object.frames_size() - 1;
    for (int f = 1; f <= last; ++f) {
        if (object.frames(f).time() <= object.frames(f - 1).time()) {
            EngineLog(FormatString("Error: Mesh %s has frame times that do not ascend; it does not move", meshName.c_str()));
            return pMesh;
        }
    }
    // Frame times are in milliseconds, so a last frame at 2000 gives a 2-second animation.
    const float length = static_cast<float>(object.frames(last).time()) / 1000.0f;
    if (!(length > 0.0f)) {
        EngineLog(FormatString("Error: Mesh %s has frames of no length; it does not move", meshName.c_str()));
        return pMesh;
    }

    Ogre::Animation* pAnimation = pMesh->createAnimation("Animation", length);
    Ogre::VertexAnimationTrack* pTrack = pAnimation->createVertexTrack(1, pMoving->vertexData, Ogre::VAT_MORPH);
    const size_t count = pMoving->vertexData->vertexCount;
    // The first frame gets a key too, so that it is shown.
    for (int f = 0; f <= last; ++f) {
        const ScenePack::MeshFrame& frame = object.frames(f);
        const ScenePack::Mesh* pSource = frame.meshes_size() > 0 ? &frame.meshes(0) : nullptr;
        const VertexLayout layout(pSource ? static_cast<std::uint32_t>(pSource->vertex_format()) : 0);
        // Each frame's first mesh needs at least the animated sub-mesh's vertex count, along with
        // positions and normals; a frame that does not fit is skipped and the others keep their
        // keys.
        if (!pSource || !layout.HasPosition() || layout.m_Normal < 0 || static_cast<size_t>(std::max(0, pSource->vertex_count())) < count ||
            pSource->vertex_data().size() / count < static_cast<size_t>(layout.m_VertexSize)) {
            EngineLog(FormatString("Error: Mesh %s frame at %d ms does not fit the first frame; it is left out", meshName.c_str(), frame.time()));
            continue;
        }
        // 24 bytes per vertex, position then normal, the same layout as the animated sub-mesh's
        // buffer 0.
        std::vector<char> keyVertices(24 * count);
        for (size_t v = 0; v < count; ++v) {
            const char* pVertex = pSource->vertex_data().data() + v * layout.m_VertexSize;
            std::memcpy(&keyVertices[24 * v], pVertex + layout.m_Position, 12);
            std::memcpy(&keyVertices[24 * v + 12], pVertex + layout.m_Normal, 12);
        }
        Ogre::VertexMorphKeyFrame* pKey = pTrack->createVertexMorphKeyFrame(static_cast<float>(frame.time()) / 1000.0f);
        pKey->setVertexBuffer(UploadVertices(24, count, keyVertices.data(), true));
    }
    return pMesh;
}

// Positions and normals go in buffer 0, which the morph key frames replace, and texture
// coordinates go in buffer 1, which stays fixed.
Ogre::SubMesh* CSceneLoader::CreateMorphSubMesh(const std::string& name, const Ogre::MeshPtr& pMesh, const ScenePack::Mesh& mesh,
    Ogre::Vector3& boundsMin, Ogre::Vector3& boundsMax)
{
    if (mesh.vertex_count() <= 0 || mesh.index_count() <= 0)
        return nullptr;
    const VertexLayout layout(static_cast<std::uint32_t>(mesh.vertex_format()));
    std::vector<std::uint32_t> indices;
    if (const char* pFault = FindMeshFault(mesh, layout, indices)) {
        EngineLog(FormatString("Error: Mesh %s is left out: %s", name.c_str(), pFault));
        return nullptr;
    }
    const auto count = static_cast<size_t>(mesh.vertex_count());
    const size_t stride = mesh.vertex_data().size() / count;

    Ogre::SubMesh* pSubMesh = NewTriangleSubMesh(pMesh, name, mesh, count);
    Ogre::VertexDeclaration* pDeclaration = pSubMesh->vertexData->vertexDeclaration;
    pDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    pDeclaration->addElement(0, 12, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    for (int set = 0; set < layout.m_TexCoordSets; ++set)
        pDeclaration->addElement(1, 8 * set, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, static_cast<unsigned short>(set));

    std::vector<char> positions(24 * count);
    const size_t texCoordSize = 8 * size_t(layout.m_TexCoordSets);
    std::vector<char> texCoords(texCoordSize * count);
    for (size_t v = 0; v < count; ++v) {
        const char* pVertex = mesh.vertex_data().data() + v * stride;
        Widen(boundsMin, boundsMax, GetVector3(pVertex + layout.m_Position));
        std::memcpy(&positions[24 * v], pVertex + layout.m_Position, 12);
        if (layout.m_Normal >= 0)
            std::memcpy(&positions[24 * v + 12], pVertex + layout.m_Normal, 12);
        else
            std::memcpy(&positions[24 * v + 12], kNoNormal.ptr(), 12);
        if (texCoordSize > 0)
            std::memcpy(&texCoords[texCoordSize * v], pVertex + layout.m_TexCoords[0], texCoordSize);
    }
    Ogre::VertexBufferBinding* pBinding = pSubMesh->vertexData->vertexBufferBinding;
    pBinding->setBinding(0, UploadVertices(24, count, positions.data()));
    if (texCoordSize > 0)
        pBinding->setBinding(1, UploadVertices(texCoordSize, count, texCoords.data()));
    UploadIndices(pSubMesh, indices, count);
    return pSubMesh;
}
