/*
 * Assembles a Scene message through Add methods that fill the required fields, and validates the
 * result against the loader's rules before it is serialised. AddNode gives each geometry object,
 * light and camera a unique name and a first transform key at time 0; m_NodeNames catches
 * duplicates as they are added, while Check tests the finished message again, since callers may
 * also edit it through GetScene. AddMesh merges the bones of an object's sub-meshes into one
 * per-object numbering kept in m_ObjectBones. Serialize and SaveToFile run Check first, so neither
 * produces bytes for a scene that fails it.
 */
#include "Engine/Scene/SceneBuilder.h"

#include <fstream>
#include <stdexcept>

namespace ScenePack
{

namespace
{

const char kSceneRoot[] = "Scene Root";

// In the parent walks of Check, both "" and kSceneRoot end the chain at the scene's root.
bool IsRootName(const std::string& parent) { return parent.empty() || parent == kSceneRoot; }

[[noreturn]] void Fail(const std::string& what) { throw std::logic_error("Scene pack: " + what); }

void CheckMorphFrames(const GeomObject& object)
{
    const std::string& name = object.properties().name();
    // A single frame is a static mesh and needs none of these checks.
    if (object.frames_size() < 2)
        return;
    if (object.frames(0).meshes_size() == 0)
        Fail("animated object " + name + " has no mesh in its first frame");
    const Mesh& first = object.frames(0).meshes(0);
    const std::int32_t format = first.vertex_format();
    // The loader copies position and normal as one 24-byte block and needs room
    // for texture coordinates.
    const bool bUsable = (format & kVertexPosition) && (format & kVertexNormal) && (format & (0xF << kVertexTexCoordShift));
    if (!bUsable)
        Fail("animated object " + name + " needs position, normal and texture coordinates");
    for (int i = 1; i < object.frames_size(); ++i)
    {
        const MeshFrame& frame = object.frames(i);
        // Only the first mesh of each frame is compared with frame 0's first mesh.
        if (frame.meshes_size() == 0 || frame.meshes(0).vertex_format() != format ||
            frame.meshes(0).vertex_count() != first.vertex_count())
            Fail("frame " + std::to_string(i) + " of animated object " + name + " does not match its first frame");
    }
}

} // namespace

TextureImage& CSceneBuilder::AddTextureImage(const std::string& fileName, std::string data)
{
    TextureImage& image = *m_Scene.add_texture_images();
    image.set_name(fileName);
    image.set_data(std::move(data));
    return image;
}

Material& CSceneBuilder::AddMaterial(const std::string& name, const CColour& diffuse, bool bTwoSided)
{
    Material& material = *m_Scene.add_materials();
    material.set_name(name);
    // Ambient also takes the diffuse colour.
    WriteColour(diffuse, *material.mutable_diffuse());
    WriteColour(diffuse, *material.mutable_ambient());
    WriteColour({0.0f, 0.0f, 0.0f, 1.0f}, *material.mutable_specular());
    WriteColour({0.0f, 0.0f, 0.0f, 1.0f}, *material.mutable_emissive());
    material.set_shininess(0.0f);
    material.set_two_sided(bTwoSided);
    return material;
}

TextureMap& CSceneBuilder::AddTextureMap(Material& material, const std::string& kind, const std::string& fileName, int uvSet)
{
    TextureMap& map = *material.add_texture_maps();
    map.set_name(kind);
    map.set_uv_set(uvSet);
    // An empty file name leaves the map with no files, for callers who add them afterwards.
    if (!fileName.empty())
        map.add_file_names(fileName);
    return map;
}

ObjectProperties& CSceneBuilder::AddNode(ObjectProperties& properties, const std::string& name, const CMatrix4& transform, const std::string& parent)
{
    // Names are unique across geometry objects, lights and cameras; insert reports false for a
    // name already present.
    if (name.empty() || !m_NodeNames.insert(name).second)
        Fail("node name \"" + name + "\" is empty or used already");
    properties.set_name(name);
    // An empty parent stays unset, which Check reads as the root.
    if (!parent.empty())
        properties.set_parent(parent);
    MatrixFrame& key = *properties.add_transforms();
    key.set_time(0);
    transform.WriteTo(*key.mutable_matrix());
    return properties;
}

GeomObject& CSceneBuilder::AddGeomObject(const std::string& name, const CMatrix4& transform, const std::string& parent)
{
    GeomObject& object = *m_Scene.add_geom_objects();
    AddNode(*object.mutable_properties(), name, transform, parent);
    return object;
}

Mesh& CSceneBuilder::AddMesh(GeomObject& object, const CMeshBuilder& mesh, int timeMs)
{
    MeshFrame* pFrame = nullptr;
    for (MeshFrame& frame : *object.mutable_frames())
        if (frame.time() == timeMs)
            pFrame = &frame;
    if (pFrame == nullptr)
    {
        const int count = object.frames_size();
        // A time equal to an existing frame's was matched above, so frames appended here come in
        // strictly increasing time.
        if (count > 0 && object.frames(count - 1).time() > timeMs)
            throw std::invalid_argument("CSceneBuilder::AddMesh: frames must come in increasing time");
        pFrame = object.add_frames();
        pFrame->set_time(timeMs);
    }

    // Sub-meshes of one object share the blend-index space of its skeleton.
    std::map<std::string, int>& objectBones = m_ObjectBones[object.properties().name()];
    std::vector<int> blendIndices;
    for (const std::string& bone : mesh.GetBones())
    {
        // A bone seen in an earlier sub-mesh keeps its number, a new one gets the next: bones Hip,
        // Knee then Knee, Foot give 0, 1 then 1, 2.
        const auto inserted = objectBones.emplace(bone, static_cast<int>(objectBones.size()));
        if (inserted.first->second >= kMaxBones)
            throw std::length_error("CSceneBuilder::AddMesh: an object can use at most 255 bones");
        blendIndices.push_back(inserted.first->second);
    }
    Mesh& message = *pFrame->add_meshes();
    // blendIndices has one entry per bone of the builder, as WriteTo requires.
    mesh.WriteTo(message, blendIndices);
    return message;
}

Light& CSceneBuilder::AddLight(const std::string& name, LightType type, const CMatrix4& transform, const CColour& colour, const std::string& parent)
{
    Light& light = *m_Scene.add_lights();
    AddNode(*light.mutable_properties(), name, transform, parent);
    light.set_type(type);
    // The same colour goes to diffuse and specular.
    WriteColour(colour, *light.mutable_diffuse());
    WriteColour(colour, *light.mutable_specular());
    WriteColour({0.0f, 0.0f, 0.0f, 1.0f}, *light.mutable_shadow_color());
    return light;
}

void CSceneBuilder::SetAttenuation(Light& light, float range, float constant, float linear, float quadratic)
{
    light.set_range(range);
    light.set_attenuation_constant(constant);
    light.set_attenuation_linear(linear);
    light.set_attenuation_quadratic(quadratic);
}

Camera& CSceneBuilder::AddCamera(const std::string& name, const CMatrix4& transform, const CPerspective& perspective, const std::string& parent)
{
    // Computed first, so an invalid perspective throws before any camera is added to the scene.
    const CMatrix4 projection = CMatrix4::Projection(perspective);
    Camera& camera = *m_Scene.add_cameras();
    AddNode(*camera.mutable_properties(), name, transform, parent);
    projection.WriteTo(*camera.mutable_projection());
    return camera;
}

void CSceneBuilder::AddTransformKey(ObjectProperties& properties, int timeMs, const CMatrix4& transform)
{
    const int count = properties.transforms_size();
    // Equal times are rejected too; since AddNode puts the first key at 0, a second key needs a
    // time above 0.
    if (count > 0 && properties.transforms(count - 1).time() >= timeMs)
        throw std::invalid_argument("CSceneBuilder::AddTransformKey: key times must increase");
    MatrixFrame& key = *properties.add_transforms();
    key.set_time(timeMs);
    transform.WriteTo(*key.mutable_matrix());
}

void CSceneBuilder::Check() const
{
    // Checks required fields through the whole message tree.
    if (!m_Scene.IsInitialized())
        Fail("missing required fields: " + m_Scene.InitializationErrorString());

    // Node names, in the order the loader builds the nodes.
    std::map<std::string, const GeomObject*> objects;
    std::set<std::string> nodes;
    // Rejects an empty or repeated name, a node without keys and any key whose matrix lacks
    // exactly 16 values.
    const auto addNode = [&](const ObjectProperties& properties) {
        if (properties.name().empty() || !nodes.insert(properties.name()).second)
            Fail("node name \"" + properties.name() + "\" is empty or used twice");
        if (properties.transforms_size() == 0)
            Fail("node " + properties.name() + " has no transform");
        for (const MatrixFrame& key : properties.transforms())
            if (key.matrix().values_size() != 16)
                Fail("a transform of node " + properties.name() + " has not 16 values");
    };
    // All geometry objects are registered before any camera or light, so those may name any
    // geometry object as parent regardless of order.
    for (const GeomObject& object : m_Scene.geom_objects())
    {
        addNode(object.properties());
        objects.emplace(object.properties().name(), &object);
    }

    // Geometry objects hang under geometry objects only, without cycles.
    for (const auto& [name, pObject] : objects)
    {
        // Holds the chain walked so far: for A under B under A, B is added, then inserting A again
        // fails.
        std::set<std::string> seen{name};
        for (std::string parent = pObject->properties().parent(); !IsRootName(parent);)
        {
            const auto found = objects.find(parent);
            if (found == objects.end())
                Fail("parent " + parent + " of " + name + " is no geometry object");
            if (!seen.insert(parent).second)
                Fail("geometry object " + name + " is its own ancestor");
            parent = found->second->properties().parent();
        }
        CheckMorphFrames(*pObject);
        // Bones may name any geometry object of the pack, not just this one's ancestors.
        for (const MeshFrame& frame : pObject->frames())
            for (const Mesh& mesh : frame.meshes())
                for (const Bone& bone : mesh.bones())
                    if (objects.count(bone.name()) == 0)
                        Fail("bone " + bone.name() + " of " + name + " names no geometry object");
    }

    // Cameras, then lights, find their parents among the nodes built before them.
    for (const Camera& camera : m_Scene.cameras())
    {
        const std::string& parent = camera.properties().parent();
        // The parent is looked up before the camera itself joins nodes, so it cannot name itself
        // or a later camera.
        if (!IsRootName(parent) && nodes.count(parent) == 0)
            Fail("parent " + parent + " of camera " + camera.properties().name() + " is no geometry object or earlier camera");
        addNode(camera.properties());
    }
    // Lights are checked after every camera has joined nodes.
    for (const Light& light : m_Scene.lights())
    {
        const std::string& parent = light.properties().parent();
        if (!IsRootName(parent) && nodes.count(parent) == 0)
            Fail("parent " + parent + " of light " + light.properties().name() + " is no geometry object, camera or earlier light");
        addNode(light.properties());
    }
}

std::string CSceneBuilder::Serialize() const
{
    Check();
    return m_Scene.SerializeAsString();
}

void CSceneBuilder::SaveToFile(const std::string& path) const
{
    const std::string bytes = Serialize();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // After close, the stream state reflects a failure to open, write or close the file.
    if (!file)
        throw std::runtime_error("Cannot write the scene pack " + path);
}

} // namespace ScenePack
