// Builds a whole scene pack for the content tools and the tests. Every Add fills
// all required fields (one missing field rejects the whole file when it loads)
// and returns the message, so anything else can be set on it directly.
//
//   CSceneBuilder pack;
//   pack.AddTextureImage("pebbles.png", pngBytes);
//   Material& bottom = pack.AddMaterial("Bottom", {0.8f, 0.8f, 0.7f});
//   CSceneBuilder::AddTextureMap(bottom, "Diffuse", "pebbles.png");
//   GeomObject& ground = pack.AddGeomObject("Ground", CMatrix4::Translation({0, -2, 0}));
//   pack.AddMesh(ground, groundMesh);                     // a CMeshBuilder
//   pack.AddCamera("Camera01", CMatrix4::LookAt({0, 5, 10}, {0, 0, 0}), CPerspective());
//   pack.AddLight("Sun", DIRECTIONAL, CMatrix4::LookAt({0, 10, 0}, {0, 0, 0}, {0, 0, -1}));
//   pack.SaveToFile("Pond.SSS");
//
// Nodes: geometry objects, lights and cameras each sit on a node named like them,
// so their names must be unique across all three. A parent is "" (the scene's
// root) or another node: for a geometry object another geometry object; for a
// camera a geometry object or an earlier camera; for a light a geometry object,
// a camera or an earlier light (the loader builds them in that order).
#pragma once

#include "Engine/Scene/Matrix4.h"
#include "Engine/Scene/MeshBuilder.h"
#include "Engine/Scene/ScenePack.pb.h"

#include <map>
#include <set>
#include <string>

namespace ScenePack
{

class CSceneBuilder
{
public:
    Scene& GetScene() { return m_Scene; }
    const Scene& GetScene() const { return m_Scene; }

    // An image file carried in the pack; texture maps name it by its file name,
    // whose last three characters tell the format ("png", "dds", ...).
    TextureImage& AddTextureImage(const std::string& fileName, std::string data);

    // Ambient as the diffuse colour, specular and emissive black, shininess 0,
    // one-sided (anticlockwise faces culled).
    Material& AddMaterial(const std::string& name, const CColour& diffuse = CColour(), bool bTwoSided = false);
    // A texture map of a kind ("Diffuse", "DiffuseAlpha", "Alpha", "Light", "Bump",
    // "EnvAlpha", "Environment") showing one file; the kinds together choose the
    // template material. More file names (AddTextureMap(...).add_file_names())
    // make an animated texture.
    static TextureMap& AddTextureMap(Material& material, const std::string& kind, const std::string& fileName, int uvSet = 0);

    // A node with a transform (its first key, at time 0) and no mesh yet.
    GeomObject& AddGeomObject(const std::string& name, const CMatrix4& transform = CMatrix4(), const std::string& parent = std::string());
    // Adds a sub-mesh to the object's frame at that time, creating the frame.
    // One frame is a static mesh; more frames, in increasing time, animate the
    // vertices of the first sub-mesh (each frame's first mesh: same format and
    // vertex count, with position, normal and texture coordinates). Bones of
    // the object's sub-meshes share one numbering, made here. Throws
    // std::invalid_argument for a time before the last frame's.
    Mesh& AddMesh(GeomObject& object, const CMeshBuilder& mesh, int timeMs = 0);

    // White light, shadow colour black, the engine's default attenuation.
    Light& AddLight(const std::string& name, LightType type, const CMatrix4& transform, const CColour& colour = CColour(), const std::string& parent = std::string());
    // The loader applies these only together.
    static void SetAttenuation(Light& light, float range, float constant, float linear, float quadratic);

    Camera& AddCamera(const std::string& name, const CMatrix4& transform, const CPerspective& perspective, const std::string& parent = std::string());

    // Two or more keys make a node animation ("<name>_anim"). Times are in
    // milliseconds and must increase (std::invalid_argument otherwise).
    static void AddTransformKey(ObjectProperties& properties, int timeMs, const CMatrix4& transform);

    // Throws std::logic_error naming the first thing the loader could not use:
    // a missing required field, a node name used twice or empty, a parent that
    // is no node the loader would have built by then, a parent cycle, a bone
    // that names no geometry object, an animated mesh whose frames do not match,
    // a node without a full 16-value transform.
    void Check() const;
    // Check(), then the pack's bytes.
    std::string Serialize() const;
    // Check(), then writes the pack; std::runtime_error when the file cannot be written.
    void SaveToFile(const std::string& path) const;

private:
    ObjectProperties& AddNode(ObjectProperties& properties, const std::string& name, const CMatrix4& transform, const std::string& parent);

    Scene m_Scene;
    std::set<std::string> m_NodeNames;
    // Per geometry object: bone name -> blend index.
    std::map<std::string, std::map<std::string, int>> m_ObjectBones;
};

} // namespace ScenePack
