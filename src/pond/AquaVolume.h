// The space one camera's fish swim in: an axis-aligned box around the camera cut
// into a grid of cells (cages). The scene's volume solids mark cells solid once;
// each fish reserves the cells its accepted plan passes through and releases
// them behind it. The free-path search (AquaVolumePlan.cpp) finds the next
// segment of a plan through free cells. Copies share the cells. Main thread only.
#pragma once

#include "pond/FishPose.h"

#include <OgreVector.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// An axis-aligned box by its minimum and maximum corners.
struct TAquaBox
{
    Ogre::Vector3 m_Minimum = Ogre::Vector3::ZERO;
    Ogre::Vector3 m_Maximum = Ogre::Vector3::ZERO;
};

// The box round a fish body lying along the pose: the fraction anchor of the
// length L lies in front of the pose's position; widened by W/2 on x and y and
// by H/2 on z. bodySize is (L, W, H).
TAquaBox MakeBodyBox(const TFishPose& pose, const Ogre::Vector3& bodySize, float anchor);

class CAquaVolume
{
public:
    struct TCageInfo
    {
        // The fish that last reserved the cell, 0 for none.
        std::uint8_t m_Owner = 0;
        // Reservations; SOLID marks a solid cell.
        std::int8_t m_Count = 0;
    };
    static constexpr std::int8_t SOLID = -1;

    // What the school takes for a region or cage size that is no size.
    static constexpr float DEFAULT_REGION_SIZE = 900.0f;
    // Wider regions make grids of millions of cells that are slow to mark.
    static constexpr float MAX_REGION_SIZE = 5000.0f;
    static constexpr float DEFAULT_CAGE_SIZE = 20.0f;
    // Smaller cages make grids of millions of cells that are slow to mark;
    // larger ones fill the volume with a few cells that a solid blocks whole.
    static constexpr float MIN_CAGE_SIZE = 5.0f;
    static constexpr float MAX_CAGE_SIZE = 200.0f;
    // size when it is a finite size above 0 within [minimum, maximum];
    // otherwise logs the refusal under the name and returns the default.
    static float SizeOrDefault(const char* pName, float size, float defaultSize, float minimum = 0.0f,
        float maximum = std::numeric_limits<float>::max());

    // Cells of box, each cageSize large (an axis shorter than one cage gets one
    // cell); replaces the earlier cells, all free.
    void Init(const TAquaBox& box, const Ogre::Vector3& cageSize);

    // Marks (bMark) or releases the cells from the box's minimum corner to its
    // maximum. Solid cells never change; a cell reserved by another fish (both
    // owners non-zero) is left alone.
    void MarkBox(const TAquaBox& box, bool bMark, bool bSolid, int owner);
    void MarkSolid(const TAquaBox& box) { MarkBox(box, true, true, 0); }
    // Frees every reserved cell; solid ones stay.
    void ClearOccupancy();

    // True (blocked) when the box reaches outside the volume (faces on the
    // volume's faces are inside), or touches a solid cell (bTestSolid) or a
    // reserved one (bTestOccupied), whoever reserved it.
    bool TestBox(const TAquaBox& box, bool bTestSolid, bool bTestOccupied) const;
    // How far the box moves along direction in steps of step before it is
    // blocked: the last free distance, or maximum when it never is. The start
    // is not tested.
    float FreeDistance(const TAquaBox& box, const Ogre::Vector3& direction, float step, float maximum) const;
    // The centre height of the first solid cell down the column under (x, y),
    // from z = 0; the volume's bottom when the column has none.
    float GetFreeHeight(float x, float y) const;
    void GetBounds(Ogre::Vector3& minimum, Ogre::Vector3& maximum) const;

    // The next segment of a plan from start: a random turn near bias (yaw,
    // pitch in degrees) within limits (yaw range, pitch range in degrees),
    // pulled towards the pond's centre unless bNoCentrePull, at most maxLength
    // long. False when nothing free is found; else the segment's end point and
    // direction.
    bool PlanSegment(const TFishPose& start, const Ogre::Vector3& bodySize, float anchor, const Ogre::Vector2& limits,
        const Ogre::Vector2& bias, float maxLength, bool bNoCentrePull, Ogre::Vector3& point,
        Ogre::Vector3& direction) const;
    // The nearest free heading within angles.x degrees of yaw either side of
    // start's, pitched by angles.y degrees, for a segment of segmentLength
    // tested in steps of step; ZERO when none is free.
    Ogre::Vector3 FindOpenDirection(const TFishPose& start, const Ogre::Vector2& angles, const Ogre::Vector3& bodySize,
        float step, float segmentLength, float anchor) const;

    // The cell of a point, each index clamped into the grid.
    void CellIndex(const Ogre::Vector3& point, int& i, int& j, int& k) const;
    const TCageInfo& GetCell(int i, int j, int k) const { return (*m_pCells)[Index(i, j, k)]; }
    int GetCountX() const { return m_CountX; }
    int GetCountY() const { return m_CountY; }
    int GetCountZ() const { return m_CountZ; }
    const Ogre::Vector3& GetCageSize() const { return m_CageSize; }

private:
    size_t Index(int i, int j, int k) const
    {
        return (static_cast<size_t>(i) * static_cast<size_t>(m_CountY) + static_cast<size_t>(j)) *
            static_cast<size_t>(m_CountZ) + static_cast<size_t>(k);
    }

    // Standard deviations, in degrees, of the random turns PlanSegment tries.
    float m_YawSpread = 1.5f;
    float m_PitchSpread = 5.0f;
    TAquaBox m_Box;
    std::shared_ptr<std::vector<TCageInfo>> m_pCells = std::make_shared<std::vector<TCageInfo>>(1);
    int m_CountX = 1;
    int m_CountY = 1;
    int m_CountZ = 1;
    // dx, dy, dz.
    Ogre::Vector3 m_CageSize = Ogre::Vector3::UNIT_SCALE;
};
