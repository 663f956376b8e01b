// A small fish rig for tests without the built content: the nodes, bones,
// eyes, markers and two-part skinned mesh the pond looks up for fish number
// n, laid out as the shipped rigs are (looking along +y, back along +z).
#pragma once

#include "Engine/Scene/SceneBuilder.h"

#include <string>

struct TFishRigOptions
{
    // Where the anchor stands.
    ScenePack::CVec3 m_Position = {};
    // The body's node under the anchor rather than beside it.
    bool m_bBodyUnderAnchor = false;
    // A bone name left out of the rig.
    std::string m_MissingBone;
};

void AddFishRig(ScenePack::CSceneBuilder& pack, int number, const TFishRigOptions& options = TFishRigOptions());
