// The navigation grid: which boxes fit, the cells points fall in, how far a
// body can move, who owns a cell, and sizes that are no sizes.
#include "FishLogLines.h"
#include "pond/AquaVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// 10 x 5 x 3 cells of 20.
const TAquaBox kVolumeBox{Ogre::Vector3(0, 0, 0), Ogre::Vector3(200, 100, 60)};

// With the defaults, a 200 × 100 × 60 box in cages of 20 gives 10, 5 and 3 cells.
CAquaVolume MakeVolume(const TAquaBox& box = kVolumeBox, const Ogre::Vector3& cage = Ogre::Vector3(20, 20, 20))
{
    CAquaVolume volume;
    volume.Init(box, cage);
    return volume;
}

TEST(AquaVolumeTest, BoxesOnTheFacesAreInsideAndAnyBitOutsideIsBlocked)
{
    const CAquaVolume volume = MakeVolume();
    // A box lying exactly on the volume's faces counts as inside and unblocked.
    EXPECT_FALSE(volume.TestBox(kVolumeBox, true, true));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int axis = 0; axis < 3; ++axis) {
        for (const bool bMaximum : {false, true}) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << (bMaximum ? " maximum" : " minimum"));
            TAquaBox box = kVolumeBox;
            Ogre::Vector3& corner = bMaximum ? box.m_Maximum : box.m_Minimum;
            const float face = corner[axis];
            // Moves one face outward by a single float step. The 1e9 only sets the direction of
            // nextafter, and even that step makes the box blocked.
            corner[axis] = std::nextafter(face, bMaximum ? 1e9f : -1e9f);
            EXPECT_TRUE(volume.TestBox(box, false, false));
            corner[axis] = nan;
            EXPECT_TRUE(volume.TestBox(box, false, false));
        }
    }
}

TEST(AquaVolumeTest, PointsOutsideFallInTheNearestCell)
{
    const CAquaVolume volume = MakeVolume();
    ASSERT_EQ(volume.GetCountX(), 10);
    ASSERT_EQ(volume.GetCountY(), 5);
    ASSERT_EQ(volume.GetCountZ(), 3);
    struct Case
    {
        Ogre::Vector3 point;
        int i, j, k;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Outside points clamp to the nearest cell. The maximum corner (200, 100, 60) falls in the
    // last cell (9, 4, 2), not one past it. 19.9 → 0, 20 → 1 and 59.9 → 2 give (0, 1, 2). A NaN
    // point lands in (0, 0, 0).
    for (const Case& c : {Case{{-500, -0.5f, -1e30f}, 0, 0, 0}, Case{{500, 100.5f, 1e30f}, 9, 4, 2},
             Case{{0, 0, 0}, 0, 0, 0}, Case{{200, 100, 60}, 9, 4, 2}, Case{{19.9f, 20, 59.9f}, 0, 1, 2},
             Case{{nan, nan, nan}, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.point);
        int i = -1, j = -1, k = -1;
        volume.CellIndex(c.point, i, j, k);
        EXPECT_EQ(i, c.i);
        EXPECT_EQ(j, c.j);
        EXPECT_EQ(k, c.k);
    }
}

TEST(AquaVolumeTest, FreeDistanceStopsShortOfTheFirstBlockedStep)
{
    // A corridor along x; the body's box is 60 long and starts at x = 10.
    const TAquaBox corridor{Ogre::Vector3(0, 0, 0), Ogre::Vector3(1000, 40, 40)};
    const TAquaBox body{Ogre::Vector3(10, 10, 10), Ogre::Vector3(70, 30, 30)};
    constexpr float L = 60.0f;
    struct Case
    {
        float wallX; // 0: no wall
        float expected;
    };
    // The body ends at x = 70 and moves in steps of 60. A wall at 100 blocks the first step to
    // 130, giving 0. A wall at 160 allows that step but blocks the next, to 190, giving 60. With
    // no wall the result is the maximum, 132.
    for (const Case& c : {Case{100, 0}, Case{160, L}, Case{0, 2.2f * L}}) {
        SCOPED_TRACE(c.wallX);
        CAquaVolume volume = MakeVolume(corridor, Ogre::Vector3(10, 10, 10));
        if (c.wallX > 0)
            volume.MarkSolid({Ogre::Vector3(c.wallX, 0, 0), Ogre::Vector3(c.wallX + 5, 40, 40)});
        EXPECT_FLOAT_EQ(volume.FreeDistance(body, Ogre::Vector3::UNIT_X, L, 2.2f * L), c.expected);
    }
    // A maximum below the step is returned untested, even where all is solid.
    CAquaVolume solid = MakeVolume(corridor, Ogre::Vector3(10, 10, 10));
    solid.MarkSolid(corridor);
    EXPECT_FLOAT_EQ(solid.FreeDistance(body, Ogre::Vector3::UNIT_X, L, 50.0f), 50.0f);
    // The same solid corridor with a maximum of 132 tests the first 60 step, finds it blocked and
    // returns 0.
    EXPECT_FLOAT_EQ(solid.FreeDistance(body, Ogre::Vector3::UNIT_X, L, 2.2f * L), 0.0f);
}

TEST(AquaVolumeTest, OnlyTheOwnerCountsItsCellsAndSolidCellsNeverChange)
{
    // The box lies wholly inside cell (1, 1, 1), which holds 20 to 40 on each axis.
    const TAquaBox cell{Ogre::Vector3(25, 25, 25), Ogre::Vector3(35, 35, 35)};
    const TAquaBox other{Ogre::Vector3(65, 25, 25), Ogre::Vector3(75, 35, 35)};
    CAquaVolume volume = MakeVolume();
    const CAquaVolume::TCageInfo& info = volume.GetCell(1, 1, 1);
    volume.MarkBox(cell, true, false, 3);
    // Owner 5's reservation of a cell held by owner 3 is ignored, and so is its release below.
    volume.MarkBox(cell, true, false, 5);
    EXPECT_EQ(info.m_Count, 1);
    EXPECT_EQ(info.m_Owner, 3);
    volume.MarkBox(cell, false, false, 5);
    EXPECT_EQ(info.m_Count, 1);
    volume.MarkBox(cell, true, false, 3);
    EXPECT_EQ(info.m_Count, 2);
    volume.MarkBox(cell, false, false, 3);
    EXPECT_EQ(info.m_Count, 1);
    EXPECT_EQ(info.m_Owner, 3);
    // The two flag settings of TestBox read a reservation differently: it counts in one and not in
    // the other.
    EXPECT_TRUE(volume.TestBox(cell, false, true));
    EXPECT_FALSE(volume.TestBox(cell, true, false));
    volume.MarkBox(cell, false, false, 3);
    EXPECT_EQ(info.m_Count, 0);
    // Releasing the last reservation also clears the owner to 0.
    EXPECT_EQ(info.m_Owner, 0);

    // Solid over a reservation; no release, whoever asks, frees it.
    volume.MarkBox(cell, true, false, 3);
    volume.MarkSolid(cell);
    // MarkSolid overwrites a reservation count with the SOLID value. No release changes it
    // afterwards.
    EXPECT_EQ(info.m_Count, CAquaVolume::SOLID);
    for (const int owner : {3, 0, 5})
        volume.MarkBox(cell, false, false, owner);
    EXPECT_EQ(info.m_Count, CAquaVolume::SOLID);
    EXPECT_TRUE(volume.TestBox(cell, true, false));
    EXPECT_FALSE(volume.TestBox(cell, false, true));

    // Copies share the cells; clearing frees reservations and keeps solids.
    CAquaVolume copy = volume;
    copy.MarkBox(other, true, false, 7);
    // Box `other` falls in cell (3, 1, 1). The reservation made through the copy shows up in the
    // original.
    EXPECT_EQ(volume.GetCell(3, 1, 1).m_Count, 1);
    volume.ClearOccupancy();
    EXPECT_EQ(copy.GetCell(3, 1, 1).m_Count, 0);
    EXPECT_EQ(copy.GetCell(3, 1, 1).m_Owner, 0);
    EXPECT_EQ(copy.GetCell(1, 1, 1).m_Count, CAquaVolume::SOLID);
}

TEST(AquaVolumeTest, ReservationsStopCountingInsteadOfTurningSolid)
{
    const TAquaBox cell{Ogre::Vector3(25, 25, 25), Ogre::Vector3(35, 35, 35)};
    CAquaVolume volume = MakeVolume();
    for (int n = 0; n < 300; ++n)
        volume.MarkBox(cell, true, false, 2);
    // The count stops at 127 and never reaches SOLID, so the cell still reads as reserved.
    EXPECT_EQ(volume.GetCell(1, 1, 1).m_Count, 127);
    EXPECT_TRUE(volume.TestBox(cell, false, true));
    EXPECT_FALSE(volume.TestBox(cell, true, false));
}

TEST(AquaVolumeTest, FreeHeightIsTheFirstSolidCellDownTheColumnOrTheBottom)
{
    // z from -100 to 60 in cells of 20: k = 2 is centred at -50.
    CAquaVolume volume = MakeVolume({Ogre::Vector3(0, 0, -100), Ogre::Vector3(100, 100, 60)});
    volume.MarkSolid({Ogre::Vector3(0, 0, -100), Ogre::Vector3(39, 100, -45)});
    // Solid above the water does not count: the walk starts in the cell of z = 0.
    volume.MarkSolid({Ogre::Vector3(0, 0, 25), Ogre::Vector3(39, 100, 60)});
    // Column x = 10 lies in cell i = 0. Walking down from the cell of z = 0, the first solid cell
    // is k = 2, whose centre is returned.
    EXPECT_FLOAT_EQ(volume.GetFreeHeight(10, 50), -50.0f);
    // An x outside the volume clamps to column 0.
    EXPECT_FLOAT_EQ(volume.GetFreeHeight(-500, 50), -50.0f);
    // Column x = 90 has no solid cell, so the bottom of the volume is returned.
    EXPECT_FLOAT_EQ(volume.GetFreeHeight(90, 50), -100.0f);
}

TEST(AquaVolumeTest, SizesThatAreNoSizesTakeTheDefaultAndEveryAxisGetsACell)
{
    CFishLogLines log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        TAquaBox box;
        Ogre::Vector3 cage;
        int nx, ny, nz;
        bool bLogged;
    };
    const TAquaBox pond{Ogre::Vector3(-800, -450, -500), Ogre::Vector3(800, 450, 15)};
    const TAquaBox flat{Ogre::Vector3(0, 0, 0), Ogre::Vector3(100, 100, 5)};
    // Counts round down: 515 / 20 gives 25. Any axis shorter than a cage, like the 5 of `flat`,
    // still gets one cell. Cages of zero, negative, NaN, infinite, too small or too large are
    // replaced and logged. The accepted cage of 5 would give 320 × 180 × 103 cells, so it grows
    // instead.
    for (const Case& c : {Case{pond, {20, 20, 20}, 80, 45, 25, false}, Case{pond, {0, 0, 0}, 80, 45, 25, true},
             Case{pond, {-5, nan, inf}, 80, 45, 25, true}, Case{flat, {20, 20, 20}, 5, 5, 1, false},
             Case{{Ogre::Vector3::ZERO, Ogre::Vector3::ZERO}, {20, 20, 20}, 1, 1, 1, false},
             // Cages this small make millions of cells, this large one cell: refused.
             Case{pond, {0.01f, 0.01f, 0.01f}, 80, 45, 25, true}, Case{pond, {4.9f, 20, 20}, 80, 45, 25, true},
             Case{pond, {20, 20, 1e30f}, 80, 45, 25, true},
             // Still too many cells, or counts beyond an int: the cage grows.
             Case{pond, {5, 5, 5}, 0, 0, 0, true},
             Case{{Ogre::Vector3(-1e30f, -1e30f, -500), Ogre::Vector3(1e30f, 1e30f, 15)}, {20, 20, 20}, 0, 0, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.cage << " in " << c.box.m_Maximum - c.box.m_Minimum);
        log.Clear();
        CAquaVolume volume;
        volume.Init(c.box, c.cage);
        if (c.nx > 0) {
            EXPECT_EQ(volume.GetCountX(), c.nx);
            EXPECT_EQ(volume.GetCountY(), c.ny);
            EXPECT_EQ(volume.GetCountZ(), c.nz);
        } else {
            const double cells = static_cast<double>(volume.GetCountX()) * volume.GetCountY() * volume.GetCountZ();
            // The grown cage leaves between one million and 4194304 cells.
            EXPECT_LE(cells, 4194304.0);
            EXPECT_GT(cells, 1e6);
        }
        // The log line appears only when a cage was replaced or grown.
        EXPECT_EQ(log.Contains("Fish volume:"), c.bLogged);
        // Every cell of the grid can be marked and tested.
        volume.MarkSolid(c.box);
        EXPECT_TRUE(volume.TestBox(c.box, true, false));
    }
    // A size of 0 takes the default, 900, and logs a line naming the size. A positive size is kept
    // as it is.
    EXPECT_EQ(CAquaVolume::SizeOrDefault("region size", 0.0f, CAquaVolume::DEFAULT_REGION_SIZE), 900.0f);
    EXPECT_TRUE(log.Contains("region size"));
    EXPECT_EQ(CAquaVolume::SizeOrDefault("region size", 450.0f, CAquaVolume::DEFAULT_REGION_SIZE), 450.0f);
}

TEST(AquaVolumeTest, BodyBoxLiesAlongThePoseAroundItsAnchor)
{
    const Ogre::Vector3 body(60.0f, 20.4f, 40.4f);
    // Heading +x: 12 in front of the pose point, 48 behind it, then widened.
    const TAquaBox box = MakeBodyBox({Ogre::Vector3(100, 0, -50), Ogre::Vector3(2, 0, 0)}, body, 0.2f);
    EXPECT_TRUE(box.m_Minimum.positionEquals(Ogre::Vector3(41.8f, -10.2f, -70.2f), 1e-4f)) << box.m_Minimum;
    EXPECT_TRUE(box.m_Maximum.positionEquals(Ogre::Vector3(122.2f, 10.2f, -29.8f), 1e-4f)) << box.m_Maximum;
    // Heading straight down: the length lies along z.
    const TAquaBox down = MakeBodyBox({Ogre::Vector3(0, 0, 0), Ogre::Vector3(0, 0, -1)}, body, 0.2f);
    // Facing −z, the 12 in front lies below the pose point and the 48 behind lies above it. Each
    // end is widened by 20.2 along z.
    EXPECT_FLOAT_EQ(down.m_Minimum.z, -12.0f - 20.2f);
    EXPECT_FLOAT_EQ(down.m_Maximum.z, 48.0f + 20.2f);
}
} // namespace
