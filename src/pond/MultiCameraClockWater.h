// The pond's water surface in the engine: the grid core of WaterSurfaceCore.h
// keyed by the scene's cameras, drawn as one triangle strip whose vertex
// buffer is rewritten every frame.
#pragma once

#include "pond/WaterSurfaceCore.h"

#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareVertexBuffer.h>
#include <OgreMaterial.h>
#include <OgreMesh.h>

#include <string>
#include <vector>

namespace Ogre
{
class Camera;
class Entity;
} // namespace Ogre

class CMultiCameraClockWater : public CWaterSurfaceCore
{
public:
    CMultiCameraClockWater() = default;
    // Releases the buffers and the mesh; the entity and its node go with the scene.
    ~CMultiCameraClockWater() override;

    // Lays the camera's grid on the water plane under its view as it is now.
    void AddCamera(Ogre::Camera* pCamera);
    // Every camera and grid goes; SetCamera must come before the next Update.
    void ClearCameras();
    // Makes the camera's grid live; the first call makes the mesh and entity.
    void SetCamera(Ogre::Camera* pCamera);
    // The steps due, then the vertex upload, every frame.
    void Update();
    void SetMaterialName(const std::string& name);
    Ogre::MaterialPtr GetMaterial() const;
    // A state file of the resources, found in whichever group holds it, in the
    // exact case given.
    bool LoadFromFile(const std::string& name);

    Ogre::Entity* GetEntity() const { return m_pEntity; }
    const Ogre::MeshPtr& GetMesh() const { return m_Mesh; }
    std::uint32_t GetVertexCount() const { return m_VertexCount; }
    std::uint32_t GetIndexCount() const { return m_IndexCount; }
    // The vertex version the buffer holds since the last Update.
    std::uint64_t GetUploadedVersion() const { return m_UploadedVersion; }

private:
    void CreateMesh(Ogre::Camera* pCamera);

    std::vector<Ogre::Camera*> m_Cameras;
    Ogre::Camera* m_pCurrentCamera = nullptr;
    std::uint32_t m_VertexCount = 0;
    std::uint32_t m_IndexCount = 0;
    std::uint64_t m_UploadedVersion = 0;
    Ogre::MeshPtr m_Mesh;
    Ogre::HardwareVertexBufferSharedPtr m_VertexBuffer;
    Ogre::HardwareIndexBufferSharedPtr m_IndexBuffer;
    Ogre::Entity* m_pEntity = nullptr;
};
