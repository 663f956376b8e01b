/*
 * Recognises floating plants by node name, places three sample points round each, and gives their
 * entities a render queue and depth setup per kind. Each frame every plant is re-posed from its
 * initial state: tilted to the plane through the water's heights under its points and shifted
 * along that plane's horizontal slope.
 */
#include "pond/FloatingPlants.h"

#include "pond/PlantPasses.h"

#include <OgreEntity.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>

#include <cmath>
#include <regex>

EFloatingPlant FloatingPlantKind(const std::string& nodeName)
{
    // Static, so each pattern compiles once; regex_match needs the whole name to match, so a bare
    // "Waterlily" gives None.
    static const std::regex waterlily("Waterlily.+");
    static const std::regex duckweed("Duckweed.+");
    static const std::regex nymphaea("Nymphaea.+");
    if (std::regex_match(nodeName, waterlily))
        return EFloatingPlant::Waterlily;
    if (std::regex_match(nodeName, duckweed))
        return EFloatingPlant::Duckweed;
    if (std::regex_match(nodeName, nymphaea))
        return EFloatingPlant::Nymphaea;
    return EFloatingPlant::None;
}

TFloatingPlant MakeFloatingPlant(Ogre::SceneNode* pNode)
{
    constexpr float kRadius = 45.0f;
    const float angle = 30.0f * (static_cast<float>(M_PI) / 180.0f);
    // The points lie at 270, 30 and 150 degrees round the node: (0, -45), (38.97, 22.5) and
    // (-38.97, 22.5).
    const float across = kRadius * std::cos(angle);
    const float up = kRadius * std::sin(angle);
    const Ogre::Vector3 p = pNode->getPosition();
    TFloatingPlant plant;
    plant.m_pNode = pNode;
    plant.m_Points[0] = {p.x, p.y - kRadius, p.z};
    plant.m_Points[1] = {p.x + across, p.y + up, p.z};
    plant.m_Points[2] = {p.x - across, p.y + up, p.z};
    return plant;
}

void SetupFloatingPlantEntity(Ogre::Entity* pEntity, EFloatingPlant kind)
{
    SetupPlantPasses(pEntity, false);
    // Waterlily goes to queue 60, nymphaea to 61, and duckweed or any other kind to 59.
    pEntity->setRenderQueueGroup(kind == EFloatingPlant::Waterlily ? 60 : kind == EFloatingPlant::Nymphaea ? 61 : 59);
    if (kind != EFloatingPlant::Nymphaea || pEntity->getNumSubEntities() == 0)
        return;
    const Ogre::MaterialPtr& pPetals = pEntity->getSubEntity(0)->getMaterial();
    if (pPetals && pPetals->getNumTechniques() > 0 && pPetals->getTechnique(0)->getNumPasses() > 0)
        pPetals->getTechnique(0)->getPass(0)->setDepthWriteEnabled(true);
}

void UpdateFloatingPlants(const std::vector<TFloatingPlant>& plants, const WaterHeightFunction& height, float rock, float move)
{
    for (const TFloatingPlant& plant : plants) {
        Ogre::Vector3 sampled[3];
        for (int i = 0; i < 3; ++i)
            sampled[i] = {plant.m_Points[i].x, plant.m_Points[i].y, height(plant.m_Points[i]) * rock};
        // The winding makes level water point along +z: with equal heights the cross product is
        // (0, 0, 5261), normalised to UNIT_Z, so the plant keeps its rest pose and is not shifted.
        Ogre::Vector3 normal = (sampled[1] - sampled[0]).crossProduct(sampled[2] - sampled[0]);
        if (normal.length() > 0.0f)
            normal.normalise();
        Ogre::SceneNode* pNode = plant.m_pNode;
        // Every frame starts from the initial state, so tilts and shifts never add up over frames.
        pNode->resetToInitialState();
        // Heights past the float range tilt to nothing: the plant rests
        // rather than taking a pose of NaNs.
        if (normal.isNaN()) {
            pNode->_update(true, false);
            continue;
        }
        // The engine's shortest arc without a fallback axis: a normal turned
        // fully over flips the plant about -y.
        pNode->rotate(Ogre::Vector3::UNIT_Z.getRotationTo(normal), Ogre::Node::TS_LOCAL);
        if (normal != Ogre::Vector3::UNIT_Z)
            pNode->translate(Ogre::Vector3(normal.x * move, normal.y * move, 0.0f), Ogre::Node::TS_PARENT);
        // Refreshes the node's derived transforms at once, in both branches.
        pNode->_update(true, false);
    }
}
