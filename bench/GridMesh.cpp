/*
 * Builds the grid mesh by adding every vertex row by row along X, then one quad per cell from
 * those vertices' indices.
 */
#include "GridMesh.h"

#include <cstdint>

using namespace ScenePack;

CMeshBuilder MakeGridMesh(const std::string& material, int cellsX, int cellsZ)
{
    CMeshBuilder grid(material);
    for (int z = 0; z <= cellsZ; ++z)
        for (int x = 0; x <= cellsX; ++x)
            grid.AddVertex({.m_Position = {float(x), 0.01f * float(x * z), float(z)}, .m_Normal = {0.0f, 1.0f, 0.0f},
                .m_TexCoords = {CVec2{float(x) / cellsX, float(z) / cellsZ}}});
    // Row-major vertex index with cellsX + 1 vertices per row: for cellsX = 4, at(1, 2) = 2 * 5 +
    // 1 = 11.
    const auto at = [&](int x, int z) { return static_cast<std::uint32_t>(z * (cellsX + 1) + x); };
    for (int z = 0; z < cellsZ; ++z)
        for (int x = 0; x < cellsX; ++x)
            grid.AddQuadFacing(at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z + 1));
    return grid;
}
