// Water lilies, duckweed and nymphaea rock and drift on the simulated water:
// each plant samples the surface at three points round it, tilts to the plane
// through them and moves a little downhill. The plants are the scene root's
// direct children named "Waterlily…", "Duckweed…" or "Nymphaea…" (at least one
// character after the word). Main thread only.
#pragma once

#include <OgreVector.h>

#include <functional>
#include <string>
#include <vector>

namespace Ogre
{
class Entity;
class SceneNode;
} // namespace Ogre

enum class EFloatingPlant
{
    None,
    Waterlily,
    Duckweed,
    Nymphaea,
};

// By the node's whole name, case-sensitive.
EFloatingPlant FloatingPlantKind(const std::string& nodeName);

struct TFloatingPlant
{
    Ogre::SceneNode* m_pNode = nullptr; // not owned
    // On a circle of 45 round the node, 120 degrees apart; z is unused.
    Ogre::Vector3 m_Points[3];
};

// The plant record of a node at its current position.
TFloatingPlant MakeFloatingPlant(Ogre::SceneNode* pNode);

// Sorted after the water, its own queue per kind; the passes write no depth, as
// the pads overlap; the flower's petals (its first sub-entity) write depth
// again so that they hide the pad under them.
void SetupFloatingPlantEntity(Ogre::Entity* pEntity, EFloatingPlant kind);

// The water's height under a point; 0 where there is no water grid.
using WaterHeightFunction = std::function<float(const Ogre::Vector3&)>;

// Every plant from its rest pose: tilted to the plane through its points'
// heights times rock, in its own space, and shifted by move times the
// horizontal part of that plane's unit normal, in its parent's space.
void UpdateFloatingPlants(const std::vector<TFloatingPlant>& plants, const WaterHeightFunction& height, float rock, float move);
