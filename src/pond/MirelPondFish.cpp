// The fish school in the pond: built from the tuning values once the scene is
// loaded, stepped once a frame, its settings applied from the tuning tree.
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "pond/AquaSystem.h"
#include "pond/FishBody.h"
#include "pond/FishSettings.h"
#include "pond/MirelPond.h"
#include "pond/OgreFishCamera.h"

#include <OgreEntity.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>

namespace
{
// The pond's school.
constexpr int kFishCount = 8;

// An entity's material passes all have both programs.
bool HasShadersEverywhere(Ogre::Entity* pEntity)
{
    for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i) {
        const Ogre::MaterialPtr& pMaterial = pEntity->getSubEntity(i)->getMaterial();
        if (!pMaterial)
            continue;
        for (const Ogre::Technique* pTechnique : pMaterial->getTechniques())
            for (const Ogre::Pass* pPass : pTechnique->getPasses())
                if (!pPass->hasVertexProgram() || !pPass->hasFragmentProgram())
                    return false;
    }
    return true;
}
} // namespace

void CMirelPond::CreateAquaSystem()
{
    m_FishCameras.clear();
    std::vector<const IFishCamera*> cameras;
    for (Ogre::Camera* pCamera : m_Cameras) {
        m_FishCameras.push_back(std::make_unique<COgreFishCamera>(pCamera));
        cameras.push_back(m_FishCameras.back().get());
    }
    // The volume solids, each on its own node.
    std::vector<Ogre::Entity*> entities;
    FindEntities("Bbox.*", entities);
    std::vector<TAquaBox> solids;
    for (Ogre::Entity* pEntity : entities) {
        Ogre::SceneNode* pNode = pEntity->getParentSceneNode();
        TAquaBox box;
        box.m_Maximum = Ogre::Vector3::UNIT_SCALE;
        if (pNode) {
            pNode->_updateBounds();
            const Ogre::AxisAlignedBox& bounds = pNode->_getWorldAABB();
            if (bounds.isFinite()) {
                box.m_Minimum = bounds.getMinimum();
                box.m_Maximum = bounds.getMaximum();
            }
        }
        solids.push_back(box);
    }

    m_pAquaSystem = BuildAquaSystem(m_TuningControl, m_pCamera->getAspectRatio(), cameras, solids, ReadFishGoals(),
        kFishCount, CFishBody::Factory(m_pSceneManager));
    ApplyFishSettings();
    m_BiasPerLayerHandler = m_TuningControl.AddHandler1(
        "Fish.BiasPerLayer", [this](float step) { m_pAquaSystem->SetBiasPerLayer(step); });

    // A fish drawn without its shaders would show untextured, or stop the
    // frame on this engine. Out of every view: each swim shows the fish again.
    entities.clear();
    FindEntities("Fish.*", entities);
    for (Ogre::Entity* pEntity : entities)
        if (!HasShadersEverywhere(pEntity)) {
            EngineLog(FormatString("%s: a material without shader programs; not drawn", pEntity->getName().c_str()));
            pEntity->setVisible(false);
            pEntity->setVisibilityFlags(0);
        }
}

TFishGoalParameters CMirelPond::ReadFishGoals()
{
    return ReadFishGoalParameters(m_TuningControl);
}

void CMirelPond::ApplyFishSettings()
{
    ApplyFishTuning(*m_pAquaSystem, m_TuningControl, m_pCamera->getAspectRatio(), ReadFishGoals());
}

void CMirelPond::AddFishSkin(int index, int capacity)
{
    // The shell adds the skins once the scene has its school.
    if (!m_pAquaSystem) {
        EngineLog(FormatString("Fish skin %i comes before the fish school: ignored", index + 1));
        return;
    }
    m_pAquaSystem->AddFishSkin(index, capacity);
}

void CMirelPond::UpdateFish()
{
    if (m_pAquaSystem)
        m_pAquaSystem->Update(m_CurrentCameraIndex);
}
