// The node tree, node animations, cameras and lights of a pack.
#include "Engine/SceneLoader/SceneLoader.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <OgreAnimation.h>
#include <OgreCamera.h>
#include <OgreKeyFrame.h>
#include <OgreLight.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <cmath>

namespace
{
// A parent with this name ends the climb in CreateNodeTree, so the node that names it hangs
// directly under the scene manager's root node.
const char* const kSceneRoot = "Scene Root";

// The default members make the identity transform: zero translation, unit scale and no rotation.
// Nodes and animation keys fall back to it when their matrix cannot be used.
struct CTransform
{
    Ogre::Vector3 m_Position = Ogre::Vector3::ZERO;
    Ogre::Vector3 m_Scale = Ogre::Vector3::UNIT_SCALE;
    Ogre::Quaternion m_Orientation = Ogre::Quaternion::IDENTITY;
};

bool IsFinite(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Position, scale and orientation of a node matrix; false (and identity) for
// anything that is not a finite affine matrix with a usable rotation.
bool SplitTransform(const ScenePack::MatrixFrame& frame, CTransform& out)
{
    // Reset before any check, so every false return leaves the caller holding the identity.
    out = CTransform();
    Ogre::Matrix4 matrix;
    constexpr float kTolerance = 1e-4f;
    // ReadMatrix puts element (row, column) at matrix[row][column], so matrix[3] is the bottom
    // row. It must be 0, 0, 0, 1 within 1e-4, because the Affine3 decomposition assumes a matrix
    // with no projective part.
    if (!ReadMatrix(frame.matrix(), matrix) || std::fabs(matrix[3][0]) > kTolerance || std::fabs(matrix[3][1]) > kTolerance ||
        std::fabs(matrix[3][2]) > kTolerance || std::fabs(matrix[3][3] - 1.0f) > kTolerance)
        return false;
    // The decomposition divides by the column lengths left after making them
    // orthogonal: a zero or flattened scale would divide by zero.
    Ogre::Vector3 columns[3];
    for (int c = 0; c < 3; ++c)
        columns[c] = Ogre::Vector3(matrix[0][c], matrix[1][c], matrix[2][c]);
    // The product of the column lengths is the largest volume these three columns could span.
    // `!(volume > 1e-18f)` also refuses a NaN and any zero-length column.
    const float volume = columns[0].length() * columns[1].length() * columns[2].length();
    // The scalar triple product is the signed volume the columns actually span. Example: (1,0,0),
    // (0,1,0), (1,1,1e-7) give a volume of about 1.414 but a determinant of 1e-7, below 1.414e-6,
    // so the matrix is refused as flattened.
    const float determinant = columns[0].dotProduct(columns[1].crossProduct(columns[2]));
    if (!std::isfinite(volume) || !(volume > 1e-18f) || !(std::fabs(determinant) > 1e-6f * volume))
        return false;
    CTransform split;
    Ogre::Affine3(matrix).decomposition(split.m_Position, split.m_Scale, split.m_Orientation);
    const Ogre::Quaternion& q = split.m_Orientation;
    // A quaternion with a norm near zero has no direction to normalise, so it is refused along
    // with any non-finite part.
    if (!IsFinite(split.m_Position) || !IsFinite(split.m_Scale) || !std::isfinite(q.w) || !std::isfinite(q.x) ||
        !std::isfinite(q.y) || !std::isfinite(q.z) || q.Norm() < 1e-6f)
        return false;
    split.m_Orientation.normalise();
    // Assigned only after every check has passed, so out is never half-filled.
    out = split;
    return true;
}
} // namespace

// The values are stored column by column: element (row, column) is at index 4*column+row, so
// indices 12 to 14 are the translation. Fewer than 16 values fail, and any extra values are
// ignored. A non-finite value fails part way through, leaving out partly written, so callers must
// not use out on false.
bool ReadMatrix(const ScenePack::Matrix& matrix, Ogre::Matrix4& out)
{
    if (matrix.values_size() < 16)
        return false;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const float value = matrix.values(4 * column + row);
            if (!std::isfinite(value))
                return false;
            out[row][column] = value;
        }
    }
    return true;
}

// Returns the node built for object itself. Every node it creates is recorded in m_Nodes under its
// object's name, so later calls stop at those nodes instead of building them again.
Ogre::SceneNode* CSceneLoader::CreateNodeTree(Ogre::SceneManager* pSceneManager, const GeomIndex& objects, const ScenePack::GeomObject& object)
{
    // Up the parent names to the first node that exists (or the root), then
    // down again creating each one: ancestors first, whatever the file order.
    // A loop rather than recursion, since a chain of parents can be any length.
    std::vector<const ScenePack::GeomObject*> chain;
    std::set<std::string> inChain;
    Ogre::SceneNode* pParent = pSceneManager->getRootSceneNode();
    for (const ScenePack::GeomObject* pObject = &object;;) {
        chain.push_back(pObject);
        inChain.insert(pObject->properties().name());
        const std::string& parentName = pObject->properties().parent();
        const auto parentObject = objects.find(parentName);
        // A parent that is the scene root or not among the objects ends the climb, and the top of
        // the chain hangs under the root.
        if (parentName == kSceneRoot || parentObject == objects.end())
            break;
        const auto existing = m_Nodes.find(parentName);
        // An entry holding a null node does not count as built, so the climb goes on past it.
        if (existing != m_Nodes.end() && existing->second) {
            pParent = existing->second;
            break;
        }
        // inChain holds every name already climbed through. Meeting one again means a cycle, which
        // without this check would loop forever.
        if (inChain.count(parentName)) {
            // An object that is its own ancestor: the chain is cut here.
            EngineLog(FormatString("Error: %s is its own ancestor through %s; it hangs under the root",
                pObject->properties().name().c_str(), parentName.c_str()));
            break;
        }
        pObject = parentObject->second;
    }

    // Built top-down, each new node becoming the parent of the next. Example: A under B under C,
    // whose parent is "Scene Root": chain is A, B, C, so C is built under the root, then B, then
    // A, and A is returned.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ScenePack::ObjectProperties& properties = (*it)->properties();
        pParent = CreateNode(pSceneManager, pParent, properties);
        // Keyed by the object's name, even when CreateNode had to give the node a different one.
        m_Nodes[properties.name()] = pParent;
    }
    return pParent;
}

Ogre::SceneNode* CSceneLoader::CreateNode(Ogre::SceneManager* pSceneManager, Ogre::SceneNode* pParent, const ScenePack::ObjectProperties& properties)
{
    // Nodes share one name space across objects, cameras and lights (a light
    // named like an object): the later one takes a name of its own.
    std::string name = properties.name();
    if (pSceneManager->hasSceneNode(name)) {
        const std::string taken = name;
        // MakeUniqueName is called again until the scene manager reports the name free.
        while (pSceneManager->hasSceneNode(name))
            name = MakeUniqueName(taken + "#");
        EngineLog(FormatString("Error: Node %s exists already; this one is named %s", taken.c_str(), name.c_str()));
    }
    Ogre::SceneNode* pNode = pParent->createChildSceneNode(name, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    // If a node named "App" exists, each new node copies its user binding.
    if (Ogre::SceneNode* pApp = pSceneManager->getSceneNode("App", false))
        pNode->getUserObjectBindings().setUserAny(pApp->getUserObjectBindings().getUserAny());

    CTransform transform;
    if (properties.transforms_size() == 0 || !SplitTransform(properties.transforms(0), transform))
        EngineLog(FormatString("Error: Node %s has no usable transform; it keeps the identity", name.c_str()));

    // Animation keys replace the initial state, so the initial state is the identity.
    pNode->setInitialState();
    // The first matrix gives the pose the node shows when no animation plays.
    pNode->setPosition(transform.m_Position);
    pNode->setScale(transform.m_Scale);
    pNode->setOrientation(transform.m_Orientation);

    const std::string animationName = name + "_anim";
    // An animation needs at least two keys. If an animation with this name already exists, it is
    // kept and this node gets none.
    if (properties.transforms_size() < 2 || pSceneManager->hasAnimation(animationName))
        return pNode;
    for (int i = 1; i < properties.transforms_size(); ++i) {
        // Times must rise strictly, so two keys at the same time also refuse the animation.
        if (properties.transforms(i).time() <= properties.transforms(i - 1).time()) {
            EngineLog(FormatString("Error: Node %s has key times that do not ascend; it gets no animation", name.c_str()));
            return pNode;
        }
    }
    // Keys ending at or before 0 ms would make an animation of no length, and
    // the time within it a division by zero.
    const int lastTime = properties.transforms(properties.transforms_size() - 1).time();
    if (lastTime <= 0) {
        EngineLog(FormatString("Error: Node %s has keys that end at %d ms; it gets no animation", name.c_str(), lastTime));
        return pNode;
    }
    // Key times are in milliseconds and Ogre takes seconds: a last key at 2500 ms gives a length
    // of 2.5.
    const float length = static_cast<float>(lastTime) / 1000.0f;
    Ogre::Animation* pAnimation = pSceneManager->createAnimation(animationName, length);
    pAnimation->setInterpolationMode(Ogre::Animation::IM_LINEAR);
    Ogre::NodeAnimationTrack* pTrack = pAnimation->createNodeTrack(0, pNode);
    // Every frame becomes a key, the first included. A frame that fails SplitTransform still adds
    // a key, set to the identity that SplitTransform leaves.
    for (const ScenePack::MatrixFrame& frame : properties.transforms()) {
        CTransform key;
        if (!SplitTransform(frame, key))
            EngineLog(FormatString("Error: Node %s has an unusable key at %d ms; it takes the identity", name.c_str(), frame.time()));
        Ogre::TransformKeyFrame* pKey = pTrack->createNodeKeyFrame(static_cast<float>(frame.time()) / 1000.0f);
        pKey->setTranslate(key.m_Position);
        pKey->setScale(key.m_Scale);
        pKey->setRotation(key.m_Orientation);
    }
    return pNode;
}

Ogre::SceneNode* CSceneLoader::CreateCamera(Ogre::SceneManager* pSceneManager, Ogre::SceneNode* pParent, const ScenePack::Camera& camera)
{
    // The camera takes the object's name, even if its node is renamed.
    const std::string& name = camera.properties().name();
    // Refused before any node is made, so a duplicate camera leaves nothing behind.
    if (pSceneManager->hasCamera(name)) {
        EngineLog(FormatString("Already has camera: %s", name.c_str()));
        return nullptr;
    }
    Ogre::SceneNode* pNode = CreateNode(pSceneManager, pParent, camera.properties());
    Ogre::Camera* pCamera = pSceneManager->createCamera(name);

    // The inverse of Direct3D's projection with depth 0..1.
    Ogre::Matrix4 projection;
    bool bUsable = ReadMatrix(camera.projection(), projection);
    if (bUsable) {
        const auto& m = camera.projection().values();
        // The flat values follow ReadMatrix's layout: m[10] is element (2,2), m[14] is (2,3) and
        // m[5] is (1,1). Example: near 1 and far 101 give m[10] = 1.01 and m[14] = -1.01, so far =
        // -1.01 / -0.01 = 101 and near = (1 - 1/1.01) * 101 = 1.
        const float far = m[14] / (1.0f - m[10]);
        const float fovY = 2.0f * static_cast<float>(std::atan(1.0 / static_cast<double>(m[5])));
        const float aspect = m[5] / m[0];
        const float near = (1.0f - 1.0f / m[10]) * far;
        // m[10] equal to 1 makes far infinite, and m[5] at or below 0 gives an angle at or below
        // 0. Both cases are refused here.
        bUsable = std::isfinite(far) && std::isfinite(near) && std::isfinite(aspect) && near > 0.0f && far > near &&
            aspect > 0.0f && fovY > 0.0f && fovY < Ogre::Math::PI;
        if (bUsable) {
            pCamera->setAspectRatio(aspect);
            pCamera->setFarClipDistance(far);
            pCamera->setNearClipDistance(near);
            pCamera->setFOVy(Ogre::Radian(fovY));
        }
    }
    if (!bUsable)
        EngineLog(FormatString("Error: Camera %s has no usable projection; it keeps the defaults", name.c_str()));

    // The camera is attached even with a refused projection, keeping Ogre's defaults.
    pNode->attachObject(pCamera);
    return pNode;
}

Ogre::SceneNode* CSceneLoader::CreateLight(Ogre::SceneManager* pSceneManager, Ogre::SceneNode* pParent, const ScenePack::Light& light)
{
    if (pSceneManager->hasLight(light.properties().name())) {
        EngineLog(FormatString("Already has light: %s", light.properties().name().c_str()));
        return nullptr;
    }
    Ogre::SceneNode* pNode = CreateNode(pSceneManager, pParent, light.properties());
    Ogre::Light* pLight = pSceneManager->createLight(light.properties().name());
    // Any light type other than SPOT or DIRECTIONAL becomes a point light.
    switch (light.type()) {
    case ScenePack::SPOT:
        pLight->setType(Ogre::Light::LT_SPOTLIGHT);
        break;
    case ScenePack::DIRECTIONAL:
        pLight->setType(Ogre::Light::LT_DIRECTIONAL);
        break;
    default:
        pLight->setType(Ogre::Light::LT_POINT);
        break;
    }
    // A colour left out of the pack keeps the Ogre light's default.
    if (light.has_diffuse())
        pLight->setDiffuseColour(light.diffuse().r(), light.diffuse().g(), light.diffuse().b());
    if (light.has_specular())
        pLight->setSpecularColour(light.specular().r(), light.specular().g(), light.specular().b());
    // Attenuation is set only when all four values are present. Otherwise the light keeps its
    // defaults.
    if (light.has_range() && light.has_attenuation_constant() && light.has_attenuation_linear() && light.has_attenuation_quadratic())
        pLight->setAttenuation(light.range(), light.attenuation_constant(), light.attenuation_linear(), light.attenuation_quadratic());
    pNode->attachObject(pLight);
    return pNode;
}
