// Draws one particle system as a single engine entity: a manual mesh of up to
// 5000 quads whose vertices the CPU rewrites every frame, with its own clone
// of the "Particle" material showing the system's sprite.
#pragma once

#include "pond/ParticleVertices.h"

#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareVertexBuffer.h>
#include <OgreMesh.h>

#include <string>
#include <vector>

namespace Ogre
{
class Entity;
class SceneManager;
} // namespace Ogre

class CSmokeParticleRenderer
{
public:
    CSmokeParticleRenderer();
    ~CSmokeParticleRenderer();
    CSmokeParticleRenderer(const CSmokeParticleRenderer&) = delete;
    CSmokeParticleRenderer& operator=(const CSmokeParticleRenderer&) = delete;

    // Each birth; the particle stays at its address until it is dead and
    // dropped from the list.
    void AddParticle(CSmokeParticle* pParticle) { m_DrawList.push_back(pParticle); }
    bool HasParticles() const { return !m_DrawList.empty(); }
    bool HasBuffers() const { return m_VertexBuffer && m_IndexBuffer; }

    // Mesh, buffers, material clone and entity on the root node; any earlier
    // ones go first.
    bool CreateMesh();
    void FillIndexBuffer();
    // The live particles' corners and the draw counts.
    void UpdateVertices();
    // Unit 0 shows the texture name; set only when it differs, as each change
    // makes the engine look the material over again.
    void ApplyTexture();
    // The first frame's work and every frame's after it (see the pond's frame).
    void Draw();

    std::vector<CSmokeParticle*> m_DrawList;
    Ogre::HardwareVertexBufferSharedPtr m_VertexBuffer;
    Ogre::HardwareIndexBufferSharedPtr m_IndexBuffer;
    Ogre::MeshPtr m_Mesh;
    Ogre::Entity* m_pEntity = nullptr;
    std::string m_MaterialName;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    std::string m_TextureName;
    const SmokeParticleSettings* m_pSettings = nullptr;

private:
    void DestroyMesh();
};
