/*
 * Ties the water surface core's grids to scene cameras and shows the live grid as one engine mesh.
 * AddCamera lays a grid per camera. The first SetCamera that selects a grid builds the mesh, its
 * buffers and an entity in that camera's scene; later calls only switch grids. Update runs the
 * simulation and copies the core's vertices into the dynamic vertex buffer whenever their version
 * has changed. The index buffer is written once, so the grid size read in CreateMesh stays fixed.
 */
#include "pond/MultiCameraClockWater.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "pond/WaterStateFile.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
// Shown by the caustic camera's viewport.
constexpr Ogre::uint32 kWaterVisibilityFlag = 0x1000;
// Before the main queue (50), after the underwater objects.
constexpr Ogre::uint8 kWaterRenderQueue = 40;
} // namespace

CMultiCameraClockWater::~CMultiCameraClockWater()
{
    m_VertexBuffer.reset();
    m_IndexBuffer.reset();
    m_Mesh.reset();
}

void CMultiCameraClockWater::AddCamera(Ogre::Camera* pCamera)
{
    m_Cameras.push_back(pCamera);
    // The grid is laid from the camera's frustum planes as they are at this call.
    AddGrid(pCamera, pCamera->getFrustumPlanes());
}

void CMultiCameraClockWater::ClearCameras()
{
    m_Cameras.clear();
    // Reset so that a later SetCamera with the same camera is not skipped as already current.
    m_pCurrentCamera = nullptr;
    CWaterSurfaceCore::ClearCameras();
}

void CMultiCameraClockWater::SetCamera(Ogre::Camera* pCamera)
{
    // A camera without a grid leaves the current camera and the mesh as they were.
    if (pCamera == m_pCurrentCamera || !SelectGrid(pCamera))
        return;
    m_pCurrentCamera = pCamera;
    // Later cameras reuse these buffers, whose size comes from the grid that was current at this
    // first call.
    if (!m_VertexBuffer)
        CreateMesh(pCamera);
}

void CMultiCameraClockWater::CreateMesh(Ogre::Camera* pCamera)
{
    const std::uint32_t columns = static_cast<std::uint32_t>(GetColumns());
    const std::uint32_t rows = static_cast<std::uint32_t>(GetRows());
    m_VertexCount = columns * rows;
    // Each of the rows - 1 row pairs takes 2 x columns indices, and each of the rows - 2 joins
    // between pairs takes two more. For 3 columns and 3 rows this gives 2 x (6 + 3) - 4 = 14,
    // which is 12 strip indices plus one join.
    m_IndexCount = 2 * ((rows - 1) * columns + rows) - 4;

    m_Mesh = Ogre::MeshManager::getSingleton().createManual(MakeUniqueName("water_mesh"), Ogre::RGN_DEFAULT);
    Ogre::SubMesh* pSubMesh = m_Mesh->createSubMesh();
    pSubMesh->useSharedVertices = false;
    pSubMesh->operationType = Ogre::RenderOperation::OT_TRIANGLE_STRIP;
    pSubMesh->vertexData = new Ogre::VertexData();
    Ogre::VertexDeclaration* pDeclaration = pSubMesh->vertexData->vertexDeclaration;
    pDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    pDeclaration->addElement(0, 12, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    // The layout puts the position at byte 0, the normal at byte 12 and one texture coordinate
    // pair at byte 24, in one interleaved stream of TWaterVertex records.
    pDeclaration->addElement(0, 24, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
    Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
    m_VertexBuffer = buffers.createVertexBuffer(sizeof(TWaterVertex), m_VertexCount, Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE, false);
    pSubMesh->vertexData->vertexBufferBinding->setBinding(0, m_VertexBuffer);
    pSubMesh->vertexData->vertexCount = m_VertexCount;
    // 16-bit indices reach 65,536 vertices; a larger grid takes 32-bit ones.
    const bool bWide = m_VertexCount > 65536u;
    m_IndexBuffer = buffers.createIndexBuffer(bWide ? Ogre::HardwareIndexBuffer::IT_32BIT : Ogre::HardwareIndexBuffer::IT_16BIT,
        m_IndexCount, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, false);
    pSubMesh->indexData->indexBuffer = m_IndexBuffer;
    pSubMesh->indexData->indexStart = 0;
    pSubMesh->indexData->indexCount = m_IndexCount;
    // Never culled: the grid may lie anywhere under the view.
    m_Mesh->_setBounds(Ogre::AxisAlignedBox(Ogre::AxisAlignedBox::EXTENT_INFINITE), true);
    m_Mesh->_setBoundingSphereRadius(100000.0f);
    m_Mesh->load();

    // Row pairs as strips, joined by two repeated indices.
    const auto writeStrip = [&](auto* pIndex) {
        using TIndex = std::remove_pointer_t<decltype(pIndex)>;
        for (std::uint32_t r = 0; r + 1 < rows; ++r) {
            for (std::uint32_t c = 0; c < columns; ++c) {
                *pIndex++ = static_cast<TIndex>(r * columns + c);
                *pIndex++ = static_cast<TIndex>((r + 1) * columns + c);
            }
            // The join repeats the last vertex of row r + 1 and then the first, giving zero-area
            // triangles. For 3 columns the indices run 0,3,1,4,2,5, then 5,3, then 3,6,4,7,5,8.
            // Each pair adds an even count, so every strip starts with the same winding.
            if (r + 2 < rows) {
                *pIndex++ = static_cast<TIndex>((r + 2) * columns - 1);
                *pIndex++ = static_cast<TIndex>((r + 1) * columns);
            }
        }
    };
    void* pIndices = m_IndexBuffer->lock(Ogre::HardwareBuffer::HBL_DISCARD);
    if (bWide)
        writeStrip(static_cast<std::uint32_t*>(pIndices));
    else
        writeStrip(static_cast<std::uint16_t*>(pIndices));
    m_IndexBuffer->unlock();

    Ogre::SceneManager* pSceneManager = pCamera->getSceneManager();
    m_pEntity = pSceneManager->createEntity(m_Mesh->getName());
    // The bit is added to the entity's existing flags, so any view whose mask matched those flags
    // still shows the water.
    m_pEntity->setVisibilityFlags(m_pEntity->getVisibilityFlags() | kWaterVisibilityFlag);
    pSceneManager->getRootSceneNode()->createChildSceneNode()->attachObject(m_pEntity);
    m_pEntity->setRenderQueueGroup(kWaterRenderQueue);
    // The vertex buffer holds this many cells from now on.
    FixSize();
}

void CMultiCameraClockWater::Update()
{
    if (!GetCurrentGrid() || !m_VertexBuffer)
        return;
    Simulate();
    // Frames between the water's steps draw what the buffer holds already.
    if (GetVertexVersion() == m_UploadedVersion)
        return;
    void* pVertices = m_VertexBuffer->lock(Ogre::HardwareBuffer::HBL_DISCARD);
    // A failed lock returns before the version is recorded, so the next Update tries the upload
    // again.
    if (!pVertices)
        return;
    const std::vector<TWaterVertex>& vertices = GetVertices();
    // At most the buffer's vertex count is copied, so a core holding more vertices than it did at
    // CreateMesh cannot write past the buffer.
    std::memcpy(pVertices, vertices.data(), std::min<size_t>(vertices.size(), m_VertexCount) * sizeof(TWaterVertex));
    m_VertexBuffer->unlock();
    m_UploadedVersion = GetVertexVersion();
}

void CMultiCameraClockWater::SetMaterialName(const std::string& name)
{
    // The entity exists only after the first successful SetCamera. A name given earlier is logged
    // and dropped, not kept for later.
    if (!m_pEntity) {
        EngineLog(FormatString("Water: material %s set before the water has a camera", name.c_str()));
        return;
    }
    m_pEntity->setMaterialName(name, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
}

Ogre::MaterialPtr CMultiCameraClockWater::GetMaterial() const
{
    // Before the mesh exists this returns an empty pointer. Otherwise it returns the material of
    // the first subentity.
    if (!m_pEntity || m_pEntity->getNumSubEntities() == 0)
        return Ogre::MaterialPtr();
    return m_pEntity->getSubEntity(0)->getMaterial();
}

bool CMultiCameraClockWater::LoadFromFile(const std::string& name)
{
    Ogre::ResourceGroupManager* pGroups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (!pGroups)
        return false;
    try {
        // This throws when no group holds the name, and the catch below turns that into false.
        const Ogre::String& group = pGroups->findGroupContainingResource(name);
        const Ogre::DataStreamPtr stream = pGroups->openResource(name, group);
        // The stream stays open for the whole read because it lives until this scope ends, and
        // ReadWaterState pulls its bytes through the lambda.
        return ReadWaterState(*this, name, [&](void* pBuffer, size_t size) { return stream->read(pBuffer, size); });
    } catch (const Ogre::Exception&) {
        // A missing file: the caller tries another.
        return false;
    }
}
