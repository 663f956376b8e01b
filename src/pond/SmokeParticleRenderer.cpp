/*
 * Draws the particle list as quads of one entity. Particles are listed as they are born. The first
 * Draw that finds any builds a manual mesh with a discardable vertex buffer, a static index buffer
 * filled once and a private clone of the "Particle" material. After that, each Draw rewrites the
 * live quads, cuts the submesh's draw counts to them and points texture unit 0 at the sprite.
 * m_pSceneManager must be set before the first Draw and m_pSettings before vertices are written.
 * The destructor removes the clone, entity, mesh and buffers.
 */
#include "pond/SmokeParticleRenderer.h"

#include "Engine/MaterialHelpers.h"
#include "Engine/util/StringUtils.h"

#include <OgreEntity.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <algorithm>

namespace
{
// Four corners and two triangles (six indices) per quad. With 16-bit indices the highest vertex
// index, kMaxDrawnParticles * 4 - 1, must stay at or below 65535; 5000 quads reach 19999.
constexpr std::size_t kVertexCount = kMaxDrawnParticles * 4;
constexpr std::size_t kIndexCount = kMaxDrawnParticles * 6;
const Ogre::String& kGeneral = Ogre::RGN_DEFAULT;
} // namespace

CSmokeParticleRenderer::CSmokeParticleRenderer()
{
    // Never more are listed: no allocation as particles come and go.
    m_DrawList.reserve(CObjectParticleEmitter::kMaxLiveParticles);
}

CSmokeParticleRenderer::~CSmokeParticleRenderer()
{
    // The clone belongs to this renderer alone, so it is unloaded and removed by the name it was
    // made under; an empty name means no mesh was ever built.
    if (!m_MaterialName.empty()) {
        Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
        const Ogre::MaterialPtr pMaterial =
            materials.getByName(m_MaterialName, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
        if (pMaterial) {
            pMaterial->unload();
            materials.remove(pMaterial);
        }
    }
    DestroyMesh();
    m_VertexBuffer.reset();
    m_IndexBuffer.reset();
}

void CSmokeParticleRenderer::DestroyMesh()
{
    // The entity is detached from its node before it is destroyed, and it goes before the mesh it
    // was made from.
    if (m_pEntity) {
        m_pEntity->detachFromParent();
        m_pSceneManager->destroyEntity(m_pEntity);
        m_pEntity = nullptr;
    }
    if (m_Mesh) {
        Ogre::MeshManager::getSingleton().remove(m_Mesh);
        m_Mesh.reset();
    }
}

bool CSmokeParticleRenderer::CreateMesh()
{
    // The earlier entity and mesh go first, so a second call leaves none of them behind in the
    // scene.
    DestroyMesh();
    m_Mesh = Ogre::MeshManager::getSingleton().createManual(MakeUniqueName("particle_mesh"), kGeneral);
    Ogre::SubMesh* pSub = m_Mesh->createSubMesh();
    pSub->useSharedVertices = false;
    pSub->operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    pSub->vertexData = new Ogre::VertexData();
    pSub->vertexData->vertexStart = 0;
    pSub->vertexData->vertexCount = kVertexCount;
    Ogre::VertexDeclaration* pDeclaration = pSub->vertexData->vertexDeclaration;
    // All four elements share source 0 at their offsets in TParticleVertex, matching the vertex
    // size of sizeof(TParticleVertex) given to the buffer.
    pDeclaration->addElement(0, offsetof(TParticleVertex, m_Position), Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    // Bytes R, G, B, A: what GL reads as the vertex colour.
    pDeclaration->addElement(0, offsetof(TParticleVertex, m_Colour), Ogre::VET_UBYTE4_NORM, Ogre::VES_DIFFUSE);
    pDeclaration->addElement(0, offsetof(TParticleVertex, m_Corner), Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
    pDeclaration->addElement(0, offsetof(TParticleVertex, m_TexCoord), Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 1);
    Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
    // Dynamic and discardable because every frame replaces the whole contents through an
    // HBL_DISCARD lock; the index pattern never changes, so that buffer is static and written
    // once.
    m_VertexBuffer = buffers.createVertexBuffer(
        sizeof(TParticleVertex), kVertexCount, Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE, false);
    pSub->vertexData->vertexBufferBinding->setBinding(0, m_VertexBuffer);
    m_IndexBuffer = buffers.createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_16BIT, kIndexCount, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, false);
    pSub->indexData->indexBuffer = m_IndexBuffer;
    pSub->indexData->indexStart = 0;
    pSub->indexData->indexCount = kIndexCount;
    FillIndexBuffer();

    m_MaterialName = MakeUniqueName("Particle");
    CloneMaterial("Particle", m_MaterialName);
    pSub->setMaterialName(m_MaterialName, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);

    // Never culled: the particles move where they like.
    m_Mesh->_setBounds(Ogre::AxisAlignedBox(Ogre::AxisAlignedBox::EXTENT_INFINITE));
    m_Mesh->_setBoundingSphereRadius(100000.0f);
    m_Mesh->load();

    m_pEntity = m_pSceneManager->createEntity(MakeUniqueName("particle_entity"), m_Mesh->getName(), kGeneral);
    m_pSceneManager->getRootSceneNode()->attachObject(m_pEntity);
    return true;
}

void CSmokeParticleRenderer::FillIndexBuffer()
{
    auto* pIndices = static_cast<std::uint16_t*>(m_IndexBuffer->lock(Ogre::HardwareBuffer::HBL_DISCARD));
    // Quad q uses vertices 4q to 4q + 3 as two triangles sharing the 4q to 4q + 2 edge: for q = 1,
    // indices 6 to 11 hold 4, 5, 6, 6, 7, 4.
    for (std::size_t quad = 0; quad < kMaxDrawnParticles; ++quad) {
        const auto base = static_cast<std::uint16_t>(quad * 4);
        const std::uint16_t corners[6] = {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
            static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3), base};
        std::copy(corners, corners + 6, pIndices + quad * 6);
    }
    m_IndexBuffer->unlock();
}

void CSmokeParticleRenderer::UpdateVertices()
{
    auto* pVertices = static_cast<TParticleVertex*>(m_VertexBuffer->lock(Ogre::HardwareBuffer::HBL_DISCARD));
    std::size_t written = 0;
    // A failed lock writes nothing, so written stays 0 and no quad is drawn this frame.
    if (pVertices) {
        written = WriteParticleQuads(m_DrawList, m_pSettings->m_Colour, pVertices);
        m_VertexBuffer->unlock();
    } else {
        // The dead are retired after this: none may stay listed.
        m_DrawList.erase(std::remove_if(m_DrawList.begin(), m_DrawList.end(), [](const CSmokeParticle* p) { return p->m_bDead; }),
            m_DrawList.end());
    }
    Ogre::SubMesh* pSub = m_pEntity->getSubEntity(0)->getSubMesh();
    // Only the written quads are drawn; the buffers keep their full capacity.
    pSub->vertexData->vertexCount = written * 4;
    pSub->indexData->indexCount = written * 6;
}

void CSmokeParticleRenderer::ApplyTexture()
{
    // Without a name, the clone keeps the texture of the "Particle" material.
    if (m_TextureName.empty())
        return;
    const Ogre::MaterialPtr& pMaterial = m_pEntity->getSubEntity(0)->getMaterial();
    Ogre::TextureUnitState* pUnit = pMaterial->getTechnique(0)->getPass(0)->getTextureUnitState(0);
    if (pUnit->getTextureName() != m_TextureName)
        pUnit->setTextureName(m_TextureName, Ogre::TEX_TYPE_2D);
}

void CSmokeParticleRenderer::Draw()
{
    // Nothing is built until a particle exists, so a system that never emits makes no mesh.
    if (!HasParticles())
        return;
    if (!HasBuffers()) {
        CreateMesh();
        FillIndexBuffer();
    }
    UpdateVertices();
    ApplyTexture();
}
