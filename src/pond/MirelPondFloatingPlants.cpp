// The floating plants of a loaded scene: found and set up at the load, shown
// at its end, rocked by the water every frame.
#include "pond/MirelPond.h"

#include "pond/MultiCameraClockWater.h"

#include <OgreEntity.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <regex>

void CMirelPond::CreateWaterlilies()
{
    m_Waterlilies.clear();
    // Looked up once: the path's look-up would allocate every frame.
    m_pWaterlilyRock = &m_TuningControl.GetParameter("WaterlilyRockFactor");
    m_pWaterlilyMove = &m_TuningControl.GetParameter("WaterlilyMoveFactor");
    std::vector<Ogre::Entity*> entities;
    for (Ogre::Node* pChild : m_pSceneManager->getRootSceneNode()->getChildren()) {
        const EFloatingPlant kind = FloatingPlantKind(pChild->getName());
        if (kind == EFloatingPlant::None)
            continue;
        auto* pNode = static_cast<Ogre::SceneNode*>(pChild);
        pNode->_updateBounds();
        pNode->setInitialState();
        m_Waterlilies.push_back(MakeFloatingPlant(pNode));
        entities.clear();
        CollectEntities(pNode, entities);
        for (Ogre::Entity* pEntity : entities)
            SetupFloatingPlantEntity(pEntity, kind);
    }
}

void CMirelPond::ShowWaterPlants()
{
    // Entity names, not node names: any "Nymph…" shows.
    static const std::regex expression("(Duckweed|Waterlily|Nymph).*");
    for (const auto& [name, pObject] : m_pSceneManager->getMovableObjects("Entity")) {
        if (std::regex_match(name, expression))
            pObject->setVisible(true);
    }
}

void CMirelPond::UpdateWaterlilies()
{
    if (!m_pWater || !m_pWaterlilyRock)
        return;
    // Read every frame: the scene's values and the editor may change them.
    const float rock = m_pWaterlilyRock->Get();
    const float move = m_pWaterlilyMove->Get();
    const CMultiCameraClockWater& water = *m_pWater;
    UpdateFloatingPlants(m_Waterlilies, [&water](const Ogre::Vector3& point) { return water.GetHeightAt(point); }, rock, move);
}
