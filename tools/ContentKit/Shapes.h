// Meshes the scene generators share: boxes, rocks, discs and quads, built into
// a ScenePack::CMeshBuilder with faces clockwise as seen from outside.
#pragma once

#include "Engine/Scene/MeshBuilder.h"

#include <cstdint>

namespace Content
{

// A closed box between two corners (position and normal only).
void AddBox(ScenePack::CMeshBuilder& mesh, const ScenePack::CVec3& minimum, const ScenePack::CVec3& maximum);

// A rounded, lumpy rock around the origin with the given half sizes; texture
// coordinates from its x and y (and a little z) divided by uvScale.
void AddRock(ScenePack::CMeshBuilder& mesh, const ScenePack::CVec3& halfSize, float uvScale, std::uint32_t seed);

// A disc in the xy plane facing +z, the rim raised by cup, texture mapped to
// the unit square (u along +x, v along -y).
void AddDisc(ScenePack::CMeshBuilder& mesh, float radius, float cup, int segments);

// A square in the xy plane facing +z, texture over the whole square.
void AddQuad(ScenePack::CMeshBuilder& mesh, float halfSize);

} // namespace Content
