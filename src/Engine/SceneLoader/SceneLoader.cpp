#include "Engine/SceneLoader/SceneLoader.h"

#include "Engine/Scene/ParseScene.h"
#include "Engine/SceneLoader/Skeleton.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/ResourceText.h"
#include "Engine/util/StringUtils.h"

#include <OgreRenderSystem.h>
#include <OgreRenderSystemCapabilities.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>

namespace
{
// The render system tells no texture limit; its API version stands in for the
// device class: 4.x devices take 16384-pixel sides, 3.x 8192, older ones 2048.
// Without a render system nothing is drawn and nothing need be dropped.
std::uint32_t MaxTextureSizeOfDevice()
{
    Ogre::Root* pRoot = Ogre::Root::getSingletonPtr();
    Ogre::RenderSystem* pRenderSystem = pRoot ? pRoot->getRenderSystem() : nullptr;
    if (!pRenderSystem)
        return 0;
    const Ogre::RenderSystemCapabilities* pCaps = pRenderSystem->getCapabilities();
    const int major = pCaps ? pCaps->getDriverVersion().major : 0;
    if (major >= 4)
        return 16384;
    if (major == 3)
        return 8192;
    return 2048;
}
} // namespace

CSceneLoader::CSceneLoader()
    : m_MaxTextureSize(MaxTextureSizeOfDevice()), m_ResourceGroup(Ogre::RGN_DEFAULT)
{
    if (!CSkeletonRegistry::GetInstance())
        m_pOwnSkeletons = std::make_unique<CSkeletonRegistry>();
}

CSceneLoader::~CSceneLoader() = default;

Ogre::SceneNode* CSceneLoader::GetNodeAt(size_t index) const
{
    if (index >= m_Nodes.size())
        return nullptr;
    return std::next(m_Nodes.begin(), static_cast<std::ptrdiff_t>(index))->second;
}

bool CSceneLoader::Load(const char* pFileName, Ogre::SceneManager* pSceneManager)
{
    const std::string fileName = pFileName ? pFileName : "";
    const Ogre::DataStreamPtr stream = OpenResourceInAnyGroup(fileName, "CSceneLoader::Load()");

    // Refused before anything is allocated for it.
    const size_t size = stream->size();
    if (size > ScenePack::kMaxPackBytes) {
        EngineLog(FormatString("FAILED to read scene file %s: %zu bytes, more than a pack may have", fileName.c_str(), size));
        return false;
    }
    std::vector<char> buffer(size);
    if (size > 0 && stream->read(buffer.data(), size) != size) {
        EngineLog(FormatString("FAILED to read scene file %s: it ends early", fileName.c_str()));
        return false;
    }
    stream->close();

    auto pScene = std::make_unique<ScenePack::Scene>();
    if (!ScenePack::ParseScene(buffer.data(), buffer.size(), *pScene)) {
        EngineLog("FAILED to parse scene file: : " + fileName);
        return false;
    }
    buffer = std::vector<char>();

    // From here an exception keeps what was built and reaches the caller as it is.
    ImageIndex images;
    for (const ScenePack::TextureImage& image : pScene->texture_images())
        images[image.name()] = &image;

    for (const ScenePack::Material& material : pScene->materials())
        CreateMaterial(material, images);

    // A node needs a name: an object without one is left out.
    const auto isNamed = [&fileName](const ScenePack::ObjectProperties& properties, const char* pKind) {
        if (!properties.name().empty())
            return true;
        EngineLog(FormatString("Error: A %s without a name in %s is left out", pKind, fileName.c_str()));
        return false;
    };
    GeomIndex objects;
    for (const ScenePack::GeomObject& object : pScene->geom_objects()) {
        if (isNamed(object.properties(), "geometry object") && !objects.emplace(object.properties().name(), &object).second)
            EngineLog(FormatString("Warning: Already has %s when loading %s", object.properties().name().c_str(), fileName.c_str()));
    }
    for (const ScenePack::GeomObject& object : pScene->geom_objects()) {
        // The first of two objects of one name is the one the index holds.
        const auto indexed = objects.find(object.properties().name());
        if (indexed != objects.end() && indexed->second == &object && m_Nodes.count(object.properties().name()) == 0)
            CreateNodeTree(pSceneManager, objects, object);
    }

    for (const ScenePack::Camera& camera : pScene->cameras()) {
        if (!isNamed(camera.properties(), "camera"))
            continue;
        if (Ogre::SceneNode* pNode = CreateCamera(pSceneManager, ParentFor(pSceneManager, camera.properties()), camera))
            m_Nodes[pNode->getName()] = pNode;
    }

    // Name order: every node exists by now, so skeletons find all their bones.
    for (const auto& [name, pObject] : objects) {
        const auto node = m_Nodes.find(name);
        if (node != m_Nodes.end() && node->second)
            CreateGeomObject(pSceneManager, node->second, *pObject);
    }

    for (const ScenePack::Light& light : pScene->lights()) {
        if (!isNamed(light.properties(), "light"))
            continue;
        if (Ogre::SceneNode* pNode = CreateLight(pSceneManager, ParentFor(pSceneManager, light.properties()), light))
            m_Nodes[pNode->getName()] = pNode;
    }
    return true;
}

Ogre::SceneNode* CSceneLoader::ParentFor(Ogre::SceneManager* pSceneManager, const ScenePack::ObjectProperties& properties)
{
    // The pond reads the null entry this leaves for an unknown parent name.
    Ogre::SceneNode*& pParent = m_Nodes[properties.parent()];
    return pParent ? pParent : pSceneManager->getRootSceneNode();
}
