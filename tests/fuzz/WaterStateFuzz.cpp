// The water state-file reader takes whatever a file holds: any bytes must read
// without fault or a read past their end, a refused file must leave the water
// as it was, and a loaded one must hold only finite values that step on.
#include "pond/WaterStateFile.h"
#include "pond/WaterSurfaceCore.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// The grid of WaterStateFuzzSeeds: 9 x 7 cells, rows and columns unequal.
CWaterSurfaceCore& Water()
{
    static CWaterSurfaceCore* pWater = [] {
        auto* pNew = new CWaterSurfaceCore();
        pNew->SetResolution(7, 9.0f / 7.0f);
        pNew->SetPlane(Ogre::Plane(Ogre::Vector3::UNIT_Z, 0.0f));
        const auto planes = WaterViewPlanes({0, 0, 100}, {0, 0, -1}, {0, 1, 0}, 0.9f, 1.0f);
        if (!pNew->AddGrid(pNew, planes.data()) || !pNew->SelectGrid(pNew))
            std::abort();
        return pNew;
    }();
    return *pWater;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    CWaterSurfaceCore& water = Water();
    TCameraGrid& grid = *water.GetCurrentGrid();
    std::fill(grid.m_FirstHeights.begin(), grid.m_FirstHeights.end(), 0.5f);
    std::fill(grid.m_SecondHeights.begin(), grid.m_SecondHeights.end(), 0.25f);
    const std::vector<float> first = grid.m_FirstHeights;

    std::size_t at = 0;
    const bool bLoaded = ReadWaterState(water, "Water1.dat", [&](void* pBuffer, std::size_t wanted) {
        const std::size_t count = std::min(wanted, size - at);
        std::memcpy(pBuffer, pData + at, count);
        at += count;
        return count;
    });
    if (!bLoaded && grid.m_FirstHeights != first)
        std::abort();
    for (const float h : grid.m_FirstHeights)
        if (!std::isfinite(h))
            std::abort();
    water.Step();
    water.GetHeightAt(water.GetCenter());
    return 0;
}
