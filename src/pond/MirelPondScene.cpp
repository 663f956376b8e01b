// The scene list, loading one scene and the set-ups that find its objects.
#include "pond/MirelPond.h"

#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/util/EngineLog.h"
#include "pond/AquaSystem.h"
#include "pond/Caustic.h"
#include "pond/MipMapBiases.h"
#include "pond/MultiCameraClockWater.h"
#include "pond/PlantPasses.h"
#include "pond/SceneList.h"
#include "pond/WaterStartFile.h"

#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <regex>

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
    CreateNoiseModifiers();
    SetupLight();
    // The floating plants keep the pose the pack gave them as their rest.
    CreateWaterlilies();
    // The next frame copies the pose of the camera in use.
    m_LastAppliedCameraIndex = -1;
    // The fish school, round the cameras found above.
    CreateAquaSystem();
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
    m_TuningControl.AddHandler4("Scene.Mirelfish_SSS.Omni01.Range", "Scene.Mirelfish_SSS.Omni01.AttenuationConst",
        "Scene.Mirelfish_SSS.Omni01.AttenuationLinear", "Scene.Mirelfish_SSS.Omni01.AttenuationQuadratic",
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
    LoadMipMapBiases(m_pSceneManager, m_TuningControl);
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
