// The reeds, irises and branches at the banks sway: every node the pond picks
// by name gets a noise rotation over its rest orientation, tuned by keys
// shared among the nodes named alike. Main thread only.
#pragma once

#include "Engine/NoiseRotation.h"
#include "Engine/TuningControl/TuningControl.h"

#include <memory>
#include <string>
#include <vector>

namespace Ogre
{
class SceneNode;
}

// Whether a node sways, and the prefix of its keys: the last "branch" or
// "leaf" in its name (any letter case) in its own spelling, then ".Rotation.".
// A node below the root's children sways only through a "Leaf" spelled so.
bool SwayingKeyPrefix(const std::string& name, bool bRootChild, std::string& prefix);

struct TNodeNoise
{
    Ogre::SceneNode* m_pNode = nullptr;
    // On the heap: the key bindings hold its address.
    std::unique_ptr<CNoiseRotation> m_pModifier;
    TuningControl::HandleList m_Strength;
    TuningControl::HandleList m_Frequency;
};

class CSwayingPlants
{
public:
    explicit CSwayingPlants(TuningControl& tuning) : m_Tuning(tuning) {}
    ~CSwayingPlants() { Clear(); }
    CSwayingPlants(const CSwayingPlants&) = delete;
    CSwayingPlants& operator=(const CSwayingPlants&) = delete;

    // Takes the nodes (each with its key prefix) in place of the earlier ones,
    // each with a modifier started at random coordinates and bound to its keys.
    void Build(const std::vector<std::pair<Ogre::SceneNode*, std::string>>& nodes);
    // The modifiers go, their key bindings first.
    void Clear();
    // Every node back to its rest orientation, then turned by its noise.
    void Update();

    const std::vector<TNodeNoise>& GetRecords() const { return m_Records; }

private:
    TuningControl& m_Tuning;
    std::vector<TNodeNoise> m_Records;
};
