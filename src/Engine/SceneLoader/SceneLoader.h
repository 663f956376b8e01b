// Turns one scene pack file into engine objects inside a scene manager:
// materials cloned from the scene's template materials with their textures,
// meshes (static, morphing, skinned) with tangents where a material bumps,
// a node tree with node animations, cameras, lights and skeletons.
//
//   CSceneLoader loader;
//   loader.Load("Mirel_units.SSS", pSceneManager);
//   for (size_t i = 0; i < loader.GetNodeCount(); ++i) ... loader.GetNodeAt(i) ...
//
// Build one on the stack per pack once the engine runs. Everything it creates
// belongs to the engine's managers and outlives it, in the group "General".
// A missing file throws an Ogre exception; a file that cannot be read whole,
// is larger than a pack may be or does not parse is logged, builds nothing and
// makes Load return false. A bad object (no name, a node name taken, a skeleton
// that cannot be built) costs only itself, or its skeleton, with a log line; any
// other error while building keeps what was built and reaches the caller as the
// original exception. Main thread only.
#pragma once

#include "Engine/Scene/ScenePack.pb.h"
#include "Engine/SceneLoader/TextureKindTable.h"

#include <OgreMaterial.h>
#include <OgreMatrix4.h>
#include <OgreMesh.h>
#include <OgreTexture.h>
#include <OgreVector.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Ogre
{
class SceneManager;
class SceneNode;
class SubMesh;
} // namespace Ogre
class CSkeletonRegistry;

class CSceneLoader
{
public:
    using ImageIndex = std::map<std::string, const ScenePack::TextureImage*>;
    using GeomIndex = std::map<std::string, const ScenePack::GeomObject*>;

    CSceneLoader();
    ~CSceneLoader();
    CSceneLoader(const CSceneLoader&) = delete;
    CSceneLoader& operator=(const CSceneLoader&) = delete;

    // False when the pack could not be read or parsed: nothing was built.
    bool Load(const char* pFileName, Ogre::SceneManager* pSceneManager);

    // Nodes by name; an entry may hold null (a camera's or light's parent name
    // that no node had).
    size_t GetNodeCount() const { return m_Nodes.size(); }
    Ogre::SceneNode* GetNodeAt(size_t index) const;

    // Finds name's base as ".pvr", ".dds", ".tga" or ".png" among the resource
    // locations and makes sure the texture is loaded. False (resolved = name)
    // when no such file loads.
    bool LoadTexture(const std::string& name, std::string& resolved);
    Ogre::TexturePtr LoadTextureFile(const std::string& resourceName);
    // The carried image as a texture; width and height are what the texture map
    // declares (only the larger matters for the size limit).
    Ogre::TexturePtr CreateTextureFromImage(const ScenePack::TextureImage& image, int width, int height);

    void CreateMaterial(const ScenePack::Material& material, const ImageIndex& images);
    static bool MaterialHasBump(const std::string& materialName);

    Ogre::SceneNode* CreateNodeTree(Ogre::SceneManager* pSceneManager, const GeomIndex& objects, const ScenePack::GeomObject& object);
    // Named after the object; when a node has that name already, after the
    // object with a running number (logged).
    Ogre::SceneNode* CreateNode(Ogre::SceneManager* pSceneManager, Ogre::SceneNode* pParent, const ScenePack::ObjectProperties& properties);
    Ogre::SceneNode* CreateCamera(Ogre::SceneManager* pSceneManager, Ogre::SceneNode* pParent, const ScenePack::Camera& camera);
    // Null when a light of that name exists already.
    Ogre::SceneNode* CreateLight(Ogre::SceneManager* pSceneManager, Ogre::SceneNode* pParent, const ScenePack::Light& light);

    void CreateGeomObject(Ogre::SceneManager* pSceneManager, Ogre::SceneNode* pNode, const ScenePack::GeomObject& object);
    Ogre::MeshPtr CreateStaticMesh(Ogre::SceneManager* pSceneManager, const std::string& meshName, const ScenePack::MeshFrame& frame);
    Ogre::MeshPtr CreateMorphMesh(const std::string& meshName, const ScenePack::GeomObject& object);
    // Null for an empty or invalid mesh entry (invalid ones are logged).
    Ogre::SubMesh* CreateSubMesh(const std::string& name, const Ogre::MeshPtr& pMesh, const ScenePack::Mesh& mesh,
        Ogre::Vector3& boundsMin, Ogre::Vector3& boundsMax, std::vector<std::uint8_t>& boneData);
    Ogre::SubMesh* CreateMorphSubMesh(const std::string& name, const Ogre::MeshPtr& pMesh, const ScenePack::Mesh& mesh,
        Ogre::Vector3& boundsMin, Ogre::Vector3& boundsMax);
    // Tangent frames into m_TangentVertices, m_Tangents, m_Binormals, m_TangentIndices.
    bool GenerateTangents(const ScenePack::Mesh& mesh);

    std::uint32_t GetMaxTextureSize() const { return m_MaxTextureSize; }

private:
    Ogre::SceneNode* ParentFor(Ogre::SceneManager* pSceneManager, const ScenePack::ObjectProperties& properties);
    void SetTextureFrames(Ogre::TextureUnitState* pUnit, const ScenePack::TextureMap& map, const ImageIndex& images);
    // The texture for one file name, from a file or the pack; empty when neither has it.
    std::string ResolveTexture(const std::string& fileName, const ScenePack::TextureMap& map, const ImageIndex& images, bool bLogMissing);

    std::uint32_t m_MaxTextureSize = 0;
    std::map<std::string, Ogre::SceneNode*> m_Nodes;
    std::vector<Ogre::MeshPtr> m_Meshes;
    std::vector<Ogre::MaterialPtr> m_Materials;
    std::vector<std::uint8_t> m_TangentVertices;
    std::vector<Ogre::Vector3> m_Tangents;
    std::vector<Ogre::Vector3> m_Binormals;
    std::vector<std::uint32_t> m_TangentIndices;
    std::string m_ResourceGroup;
    TextureKindTable m_TextureKinds;
    // Only when no application base keeps skeletons.
    std::unique_ptr<CSkeletonRegistry> m_pOwnSkeletons;
};

// A full, finite 16-value matrix (element row r, column c = value 4c + r), else false.
bool ReadMatrix(const ScenePack::Matrix& matrix, Ogre::Matrix4& out);
