// The benchmarks' mesh: a gently curved grid of quads in the XZ plane.
#pragma once

#include "Engine/Scene/MeshBuilder.h"

#include <string>

// (cellsX + 1) x (cellsZ + 1) vertices with position, normal (+Y) and one
// texture-coordinate set; two triangles per cell facing +Y.
ScenePack::CMeshBuilder MakeGridMesh(const std::string& material, int cellsX, int cellsZ);
