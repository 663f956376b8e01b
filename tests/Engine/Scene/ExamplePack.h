// A small pack with every kind of message and field, made with the writer: the
// round-trip tests read it back, and the fuzzer starts from it.
#pragma once

#include "Engine/Scene/SceneBuilder.h"

namespace ScenePackTest
{

// A grid of (cells + 1)^2 vertices in the XZ plane, facing +Y, with position,
// normal and one texture-coordinate set, heights raised by lift.
ScenePack::CMeshBuilder MakeGrid(const std::string& material, int cells, float lift = 0.0f);

// Textures, two materials, a static object with a child, a skinned object with
// animated bone nodes, a vertex-animated object, three lights, two cameras and
// an environment.
ScenePack::CSceneBuilder MakeExamplePack();

} // namespace ScenePackTest
