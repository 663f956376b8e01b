// The navigation grid: cells, reservations and the tests on boxes.
#include "pond/AquaVolume.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <algorithm>
#include <cmath>

namespace
{
// More cells than this would cost more memory than the grid is worth; the cage
// grows instead (the shipped volumes have about 90,000).
constexpr double kMaxCells = 4194304.0;
// Reservations stop counting here rather than wrapping into the solid mark.
constexpr int kMaxCount = 127;

// Index along one axis of a cell coordinate, truncated and clamped into
// [0, count - 1]; NaN gives 0.
int AxisIndex(float cell, int count)
{
    if (!(cell > 0.0f))
        return 0;
    if (cell >= static_cast<float>(count))
        return count - 1;
    return static_cast<int>(cell);
}
} // namespace

TAquaBox MakeBodyBox(const TFishPose& pose, const Ogre::Vector3& bodySize, float anchor)
{
    Ogre::Vector3 direction = pose.m_Direction;
    const float length = direction.length();
    if (length > 0.0f)
        direction /= length;
    const Ogre::Vector3 head = pose.m_Position + direction * (bodySize.x * anchor);
    const Ogre::Vector3 tail = pose.m_Position - direction * (bodySize.x * (1.0f - anchor));
    const Ogre::Vector3 widen(bodySize.y * 0.5f, bodySize.y * 0.5f, bodySize.z * 0.5f);
    TAquaBox box;
    box.m_Minimum = Ogre::Vector3(std::min(head.x, tail.x), std::min(head.y, tail.y), std::min(head.z, tail.z)) - widen;
    box.m_Maximum = Ogre::Vector3(std::max(head.x, tail.x), std::max(head.y, tail.y), std::max(head.z, tail.z)) + widen;
    return box;
}

float CAquaVolume::SizeOrDefault(const char* pName, float size, float defaultSize, float minimum, float maximum)
{
    if (std::isfinite(size) && size > 0.0f && size >= minimum && size <= maximum)
        return size;
    EngineLog(FormatString("Fish volume: %s %f is no size, %g taken", pName, size, defaultSize));
    return defaultSize;
}

void CAquaVolume::Init(const TAquaBox& box, const Ogre::Vector3& cageSize)
{
    m_Box = box;
    const Ogre::Vector3 extent = box.m_Maximum - box.m_Minimum;
    Ogre::Vector3 cage(SizeOrDefault("cage size x", cageSize.x, DEFAULT_CAGE_SIZE, MIN_CAGE_SIZE, MAX_CAGE_SIZE),
        SizeOrDefault("cage size y", cageSize.y, DEFAULT_CAGE_SIZE, MIN_CAGE_SIZE, MAX_CAGE_SIZE),
        SizeOrDefault("cage size z", cageSize.z, DEFAULT_CAGE_SIZE, MIN_CAGE_SIZE, MAX_CAGE_SIZE));
    // Worked out in double so that no count is converted out of range; an axis
    // shorter than a cage (or no number) gets one cell.
    double counts[3] = {};
    const auto countCells = [&] {
        for (int axis = 0; axis < 3; ++axis) {
            const double n = std::floor(std::fabs(static_cast<double>(extent[axis]) / cage[axis]));
            counts[axis] = n >= 1.0 ? n : 1.0;
        }
        return counts[0] * counts[1] * counts[2];
    };
    double cells = countCells();
    if (cells > kMaxCells)
        EngineLog(FormatString("Fish volume: cage size (%g, %g, %g) makes %g cells, larger cages taken", cage.x,
            cage.y, cage.z, cells));
    // An axis held at one cell takes nothing of the growth, so a huge region
    // may need a few rounds; the counts then fit an int.
    while (cells > kMaxCells) {
        cage *= static_cast<float>(std::cbrt(cells / kMaxCells) * 1.0001);
        cells = countCells();
    }
    m_CountX = static_cast<int>(counts[0]);
    m_CountY = static_cast<int>(counts[1]);
    m_CountZ = static_cast<int>(counts[2]);
    m_CageSize = Ogre::Vector3(extent.x / static_cast<float>(m_CountX), extent.y / static_cast<float>(m_CountY),
        extent.z / static_cast<float>(m_CountZ));
    m_pCells = std::make_shared<std::vector<TCageInfo>>(static_cast<size_t>(m_CountX) * static_cast<size_t>(m_CountY) *
        static_cast<size_t>(m_CountZ));
}

void CAquaVolume::CellIndex(const Ogre::Vector3& point, int& i, int& j, int& k) const
{
    i = AxisIndex((point.x - m_Box.m_Minimum.x) / m_CageSize.x, m_CountX);
    j = AxisIndex((point.y - m_Box.m_Minimum.y) / m_CageSize.y, m_CountY);
    k = AxisIndex((point.z - m_Box.m_Minimum.z) / m_CageSize.z, m_CountZ);
}

void CAquaVolume::MarkBox(const TAquaBox& box, bool bMark, bool bSolid, int owner)
{
    int i0 = 0, j0 = 0, k0 = 0, i1 = 0, j1 = 0, k1 = 0;
    CellIndex(box.m_Minimum, i0, j0, k0);
    CellIndex(box.m_Maximum, i1, j1, k1);
    std::vector<TCageInfo>& cells = *m_pCells;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j)
            for (int k = k0; k <= k1; ++k) {
                TCageInfo& cell = cells[Index(i, j, k)];
                if (cell.m_Count == SOLID)
                    continue;
                if (bMark && bSolid) {
                    cell.m_Count = SOLID;
                    continue;
                }
                // Another fish's reservation is never counted up or released.
                if (owner != 0 && cell.m_Owner != 0 && cell.m_Owner != owner)
                    continue;
                if (bMark) {
                    if (cell.m_Count < kMaxCount)
                        ++cell.m_Count;
                    cell.m_Owner = static_cast<std::uint8_t>(owner);
                } else {
                    if (cell.m_Count > 0)
                        --cell.m_Count;
                    cell.m_Owner = cell.m_Count > 0 ? static_cast<std::uint8_t>(owner) : 0;
                }
            }
}

void CAquaVolume::ClearOccupancy()
{
    for (TCageInfo& cell : *m_pCells) {
        if (cell.m_Count > 0) {
            cell.m_Count = 0;
            cell.m_Owner = 0;
        }
    }
}

bool CAquaVolume::TestBox(const TAquaBox& box, bool bTestSolid, bool bTestOccupied) const
{
    // Written so that a box with no number in it counts as outside.
    for (int axis = 0; axis < 3; ++axis) {
        if (!(box.m_Minimum[axis] >= m_Box.m_Minimum[axis]) || !(box.m_Maximum[axis] <= m_Box.m_Maximum[axis]))
            return true;
    }
    if (!bTestSolid && !bTestOccupied)
        return false;
    int i0 = 0, j0 = 0, k0 = 0, i1 = 0, j1 = 0, k1 = 0;
    CellIndex(box.m_Minimum, i0, j0, k0);
    CellIndex(box.m_Maximum, i1, j1, k1);
    const std::vector<TCageInfo>& cells = *m_pCells;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j)
            for (int k = k0; k <= k1; ++k) {
                const std::int8_t count = cells[Index(i, j, k)].m_Count;
                if ((bTestSolid && count == SOLID) || (bTestOccupied && count > 0))
                    return true;
            }
    return false;
}

float CAquaVolume::FreeDistance(const TAquaBox& box, const Ogre::Vector3& direction, float step, float maximum) const
{
    if (maximum < step)
        return maximum;
    // No step gets nowhere; a direction without length leaves the box where
    // the first test finds it. Any other direction leaves the volume.
    if (!(step > 0.0f))
        return 0.0f;
    if (direction.squaredLength() < 1e-12f)
        return TestBox(box, true, true) ? 0.0f : maximum;
    for (int n = 1;; ++n) {
        const float moved = step * static_cast<float>(n);
        if (moved > maximum)
            return maximum;
        const Ogre::Vector3 shift = direction * moved;
        if (TestBox({box.m_Minimum + shift, box.m_Maximum + shift}, true, true))
            return moved - step;
    }
}

float CAquaVolume::GetFreeHeight(float x, float y) const
{
    int i = 0, j = 0, k = 0;
    CellIndex(Ogre::Vector3(x, y, 0.0f), i, j, k);
    for (; k >= 0; --k) {
        if (GetCell(i, j, k).m_Count == SOLID)
            return (static_cast<float>(k) + 0.5f) * m_CageSize.z + m_Box.m_Minimum.z;
    }
    return m_Box.m_Minimum.z;
}

void CAquaVolume::GetBounds(Ogre::Vector3& minimum, Ogre::Vector3& maximum) const
{
    minimum = m_Box.m_Minimum;
    maximum = m_Box.m_Maximum;
}
