// The scene list, loading one scene and the set-ups that find its objects.
#include "pond/MirelPond.h"

#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/util/EngineLog.h"
#include "pond/AquaSystem.h"
#include "pond/Caustic.h"
#include "pond/MipMapBiases.h"
#include "pond/MultiCameraClockWater.h"
#include "pond/OgreFishCamera.h"
#include "pond/PlantPasses.h"
#include "pond/SceneList.h"
#include "pond/WaterStartFile.h"

#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

#include <algorithm>
#include <iterator>
#include <regex>

namespace
{
template <class TManager>
std::vector<std::string> ResourceNames(TManager& manager)
{
    std::vector<std::string> names;
    auto resources = manager.getResourceIterator();
    while (resources.hasMoreElements())
        names.push_back(resources.getNext()->getName());
    return names;
}

// Unloaded and removed; a name the manager does not know is passed over.
template <class TManager>
void RemoveResource(TManager& manager, const std::string& name)
{
    if (auto pResource = manager.getByName(name, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME)) {
        pResource->unload();
        manager.remove(pResource);
    }
}

// The sorted names of after that are not in before.
std::vector<std::string> Added(const std::vector<std::string>& after, const std::vector<std::string>& before)
{
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    return added;
}
} // namespace

void CMirelPond::ReadSceneList()
{
    m_SceneRows = ReadSceneRows("pond_scenes.txt");
}

void CMirelPond::SelectScene(int index)
{
    m_SelectedScene = static_cast<int>(SceneRowIndex(index, m_SceneRows.size()));
    const std::vector<std::string>& row = m_SceneRows[static_cast<size_t>(m_SelectedScene)];
    LoadScene(row[0]);
    // The scene's own values: only the keys of the reload patterns, each
    // notified so that what is bound to it takes the scene's value.
    m_TuningControl.ReloadMatching(row[1], m_ReloadPatterns, 2);
    SetupEnvironmentMaps();
}

void CMirelPond::LoadScene(const std::string& packName)
{
    // Shadows from an earlier load go before their entities do.
    DestroyShadows();
    const bool bReplacing = m_bSceneLoaded;
    ReleaseScene();
    const TSceneNames before = ListSceneNames();

    // The pack; one that cannot be read fails the start like a broken archive.
    CSceneLoader loader;
    if (!loader.Load(packName.c_str(), m_pSceneManager))
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "Scene pack " + packName + " cannot be built",
            "CMirelPond::LoadScene");

    // Every later step may follow the scene camera in use.
    CreateCameraSwitcher();
    FindFishVolumes();
    // The bed and stones, seen only through the water from now on.
    FindUnderwaterEntities();
    // They take the caustic; without one they keep their own, cheaper materials.
    if (m_pCaustic->IsCreated()) {
        for (std::vector<Ogre::Entity*>* pList : {&m_Underwater01Entities, &m_Underwater02Entities}) {
            for (Ogre::Entity* pEntity : *pList) {
                SetupCausticMaterial(pEntity);
                m_pCaustic->AddEntity(pEntity);
            }
        }
    }
    // What this scene brought, with its caustic clones: the next scene's load
    // lets go of it.
    m_SceneNames = ListSceneNames();
    for (auto [pList, pBefore] : {std::pair{&m_SceneNames.m_Entities, &before.m_Entities},
             {&m_SceneNames.m_Cameras, &before.m_Cameras}, {&m_SceneNames.m_Lights, &before.m_Lights},
             {&m_SceneNames.m_Nodes, &before.m_Nodes}, {&m_SceneNames.m_Animations, &before.m_Animations},
             {&m_SceneNames.m_Meshes, &before.m_Meshes}, {&m_SceneNames.m_Materials, &before.m_Materials},
             {&m_SceneNames.m_Textures, &before.m_Textures}})
        *pList = Added(*pList, *pBefore);
    m_bSceneLoaded = true;
    CreateNoiseModifiers();
    SetupLight();
    // The floating plants keep the pose the pack gave them as their rest.
    CreateWaterlilies();
    // The next frame copies the pose of the camera in use.
    m_LastAppliedCameraIndex = -1;
    // The fish school, round the cameras found above. Its fish's material
    // clones are this scene's too: a later clone would carry over what the
    // scene's shadows left on them.
    const std::vector<std::string> materialsBeforeFish = ListSceneNames().m_Materials;
    CreateAquaSystem();
    for (std::string& name : Added(ListSceneNames().m_Materials, materialsBeforeFish))
        m_SceneNames.m_Materials.push_back(std::move(name));
    // The scene replaced took the caustic of the fish's clones with it.
    if (bReplacing && m_pCaustic) {
        AddFishToCaustic();
        m_pCaustic->UpdateAttenuation();
    }
    // The water, round the cameras found above, once per run.
    if (!m_pWater)
        CreateWater();
    // A further start state on top, without a warm-up; without it the water
    // keeps what it has.
    const std::string waterFile = SceneWaterFileName(WaterFilesCount());
    if (!m_pWater->LoadFromFile(waterFile))
        EngineLog("Water: state file " + waterFile + " not loaded");
    InitMipMapBiases();
    // The emitters anew, with this load's keys and sounds.
    m_pWater->ClearWaves();
    CreateWaves();
    ShowWaterPlants();
    // The loader goes; what it made stays in the engine.
}

// The volume solids only shape where the fish may swim, so they are never drawn.
void CMirelPond::FindFishVolumes()
{
    std::vector<Ogre::Entity*> volumes;
    FindEntities("Bbox.*", volumes);
    for (Ogre::Entity* pEntity : volumes)
        pEntity->setVisible(false);
}

void CMirelPond::SetupLight()
{
    Ogre::Light* pLight = m_pSceneManager->getLight("Omni01");
    m_LightHandlers = m_TuningControl.AddHandler4("Scene.Mirelfish_SSS.Omni01.Range",
        "Scene.Mirelfish_SSS.Omni01.AttenuationConst", "Scene.Mirelfish_SSS.Omni01.AttenuationLinear",
        "Scene.Mirelfish_SSS.Omni01.AttenuationQuadratic",
        [pLight](float range, float constant, float linear, float quadratic) {
            pLight->setAttenuation(range, constant, linear, quadratic);
        });
    pLight->setDiffuseColour(Ogre::ColourValue::White);
    pLight->setSpecularColour(Ogre::ColourValue::White);
    pLight->setVisibilityFlags(0xFFFFFFFF);
}

void CMirelPond::SetupEnvironmentMaps()
{
    const Ogre::MaterialPtr pWater = Ogre::MaterialManager::getSingleton().getByName(
        "Water", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    if (!pWater || pWater->getNumTechniques() == 0 || pWater->getTechnique(0)->getNumPasses() == 0)
        return;
    Ogre::Pass* pPass = pWater->getTechnique(0)->getPass(0);
    const std::vector<std::string>& row = m_SceneRows[static_cast<size_t>(m_SelectedScene)];
    // An empty name leaves the unit as the material has it (the engine refuses
    // an empty texture name).
    const auto setCube = [pPass](const char* pUnitName, const std::string& name) {
        Ogre::TextureUnitState* pUnit = name.empty() ? nullptr : pPass->getTextureUnitState(pUnitName);
        if (pUnit)
            pUnit->setTextureName(name, Ogre::TEX_TYPE_CUBE_MAP);
    };
    setCube("Environment", row[2]);
    if (m_pAquaSystem)
        m_pAquaSystem->SetEnvironmentMap(row[2]);
    setCube("Specular", row[3]);
}

void CMirelPond::InitMipMapBiases()
{
    // A bad line of the list costs only itself; a list that cannot be read
    // fails the start like a broken archive.
    m_MipMapHandlers = LoadMipMapBiases(m_pSceneManager, m_TuningControl);
}

CMirelPond::TSceneNames CMirelPond::ListSceneNames()
{
    TSceneNames names;
    for (const auto& [name, pObject] : m_pSceneManager->getMovableObjects("Entity"))
        names.m_Entities.push_back(name);
    for (const auto& [name, pCamera] : m_pSceneManager->getCameras())
        names.m_Cameras.push_back(name);
    for (const auto& [name, pObject] : m_pSceneManager->getMovableObjects("Light"))
        names.m_Lights.push_back(name);
    std::vector<Ogre::SceneNode*> nodes;
    CollectNodes(m_pSceneManager->getRootSceneNode(), nodes);
    for (Ogre::SceneNode* pNode : nodes)
        names.m_Nodes.push_back(pNode->getName());
    for (const auto& [name, pAnimation] : m_pSceneManager->getAnimations())
        names.m_Animations.push_back(name);
    names.m_Meshes = ResourceNames(Ogre::MeshManager::getSingleton());
    names.m_Materials = ResourceNames(Ogre::MaterialManager::getSingleton());
    names.m_Textures = ResourceNames(Ogre::TextureManager::getSingleton());
    for (std::vector<std::string>* pList : {&names.m_Entities, &names.m_Cameras, &names.m_Lights, &names.m_Nodes,
             &names.m_Animations, &names.m_Meshes, &names.m_Materials, &names.m_Textures})
        std::sort(pList->begin(), pList->end());
    return names;
}

void CMirelPond::ReleaseScene()
{
    if (!m_bSceneLoaded)
        return;
    m_bSceneLoaded = false;
    // Whatever holds the scene's objects or materials lets go first; the
    // fall's sheet had a material of its own.
    DestroyWaterfall();
    if (!m_WaterfallMaterialName.empty()) {
        m_SceneNames.m_Materials.push_back(m_WaterfallMaterialName);
        m_WaterfallMaterialName.clear();
    }
    m_WaterfallChecked = false;
    m_ShadowsCreated = false;
    m_TuningControl.RemoveHandler1(m_BiasPerLayerHandler);
    m_pAquaSystem.reset();
    m_FishCameras.clear();
    m_TuningControl.RemoveHandlerList4(m_LightHandlers);
    m_LightHandlers.clear();
    for (const TuningControl::Handle handle : m_MipMapHandlers)
        m_TuningControl.RemoveHandler1(handle);
    m_MipMapHandlers.clear();
    m_Underwater01Entities.clear();
    m_Underwater02Entities.clear();
    m_Waterlilies.clear();
    m_Cameras.clear();
    m_pCurrentCamera = nullptr;
    if (m_pCaustic) {
        for (const std::string& name : m_SceneNames.m_Materials)
            m_pCaustic->RemoveMaterial(name);
    }

    for (const std::string& name : m_SceneNames.m_Animations) {
        if (m_pSceneManager->hasAnimationState(name))
            m_pSceneManager->destroyAnimationState(name);
        m_pSceneManager->destroyAnimation(name);
    }
    for (const std::string& name : m_SceneNames.m_Entities)
        if (m_pSceneManager->hasEntity(name))
            m_pSceneManager->destroyEntity(name);
    for (const std::string& name : m_SceneNames.m_Cameras)
        m_pSceneManager->destroyCamera(name);
    for (const std::string& name : m_SceneNames.m_Lights)
        m_pSceneManager->destroyLight(name);
    for (const std::string& name : m_SceneNames.m_Nodes)
        if (m_pSceneManager->hasSceneNode(name))
            m_pSceneManager->destroySceneNode(name);
    for (const std::string& name : m_SceneNames.m_Meshes)
        RemoveResource(Ogre::MeshManager::getSingleton(), name);
    for (const std::string& name : m_SceneNames.m_Materials)
        RemoveResource(Ogre::MaterialManager::getSingleton(), name);
    // The caustic's textures serve every scene.
    const auto isCaustic = [this](const std::string& name) {
        return m_pCaustic && ((m_pCaustic->GetCausticTexture() && m_pCaustic->GetCausticTexture()->getName() == name) ||
                                 (m_pCaustic->GetBrightTexture() && m_pCaustic->GetBrightTexture()->getName() == name));
    };
    for (const std::string& name : m_SceneNames.m_Textures)
        if (!isCaustic(name))
            RemoveResource(Ogre::TextureManager::getSingleton(), name);
    m_SceneNames = TSceneNames();
}

void CMirelPond::CreateNoiseModifiers()
{
    Ogre::SceneNode* pRoot = m_pSceneManager->getRootSceneNode();
    std::vector<Ogre::SceneNode*> nodes;
    CollectNodes(pRoot, nodes);
    std::vector<std::pair<Ogre::SceneNode*, std::string>> swaying;
    std::vector<Ogre::Entity*> entities;
    for (Ogre::SceneNode* pNode : nodes) {
        std::string prefix;
        if (!SwayingKeyPrefix(pNode->getName(), pNode->getParent() == pRoot, prefix))
            continue;
        pNode->setInitialState();
        swaying.emplace_back(pNode, prefix);
        entities.clear();
        CollectEntities(pNode, entities);
        for (Ogre::Entity* pEntity : entities) {
            SetupPlantPasses(pEntity, true);
            pEntity->setRenderQueueGroup(62);
        }
    }
    if (swaying.empty())
        EngineLog("No swaying plants in the scene");
    m_NoiseRecords.Build(swaying);
}

void CMirelPond::AddFishToCaustic()
{
    std::vector<Ogre::Entity*> fish;
    FindEntities("Fish0[1-8]_(body|eye)01", fish);
    for (Ogre::Entity* pEntity : fish)
        m_pCaustic->AddEntity(pEntity);
}

void CMirelPond::FindEntities(const std::string& pattern, std::vector<Ogre::Entity*>& entities)
{
    const std::regex expression(pattern, std::regex::ECMAScript);
    for (const auto& [name, pObject] : m_pSceneManager->getMovableObjects("Entity")) {
        if (std::regex_match(name, expression))
            entities.push_back(static_cast<Ogre::Entity*>(pObject));
    }
}

void CMirelPond::FindSceneEntities(
    const std::string& pattern, std::vector<Ogre::Entity*>& entities, Ogre::uint8 queueGroup)
{
    const size_t first = entities.size();
    FindEntities(pattern, entities);
    for (size_t i = first; i < entities.size(); ++i) {
        // Only the underwater view shows them.
        entities[i]->setVisibilityFlags(0x100);
        entities[i]->setRenderQueueGroup(queueGroup);
    }
}

void CollectEntities(Ogre::SceneNode* pNode, std::vector<Ogre::Entity*>& entities)
{
    for (Ogre::MovableObject* pObject : pNode->getAttachedObjects()) {
        if (pObject->getMovableType() == "Entity")
            entities.push_back(static_cast<Ogre::Entity*>(pObject));
    }
    for (Ogre::Node* pChild : pNode->getChildren())
        CollectEntities(static_cast<Ogre::SceneNode*>(pChild), entities);
}

void CollectNodes(Ogre::SceneNode* pNode, std::vector<Ogre::SceneNode*>& nodes)
{
    nodes.push_back(pNode);
    for (Ogre::Node* pChild : pNode->getChildren())
        CollectNodes(static_cast<Ogre::SceneNode*>(pChild), nodes);
}
