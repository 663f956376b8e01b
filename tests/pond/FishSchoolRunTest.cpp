// The fish school on the volume solids and cameras of the shipped pond, read
// from the built archive with its tuning values: ten simulated minutes at 60
// frames a second, watched frame by frame, and the same seed giving the same
// school; a swimming school allocates nothing.
#include "pond/AquaSystem.h"
#include "pond/StandInFishBody.h"

#include "AllocationCounter.h"
#include "FishLogLines.h"
#include "FishTestScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
const std::string kArchive = std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat";

bool IsFinite(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The cells a box covers, each index clamped into the grid.
template <typename Visit>
void ForEachCell(const CAquaVolume& volume, const TAquaBox& box, Visit visit)
{
    int i0, j0, k0, i1, j1, k1;
    volume.CellIndex(box.m_Minimum, i0, j0, k0);
    volume.CellIndex(box.m_Maximum, i1, j1, k1);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j)
            for (int k = k0; k <= k1; ++k)
                visit(volume.GetCell(i, j, k));
}

void RunTenMinutes(bool bShipped)
{
    CFishLogLines log;
    CFishSchoolRun run(kArchive, bShipped, 1);
    EXPECT_TRUE(run.HasValues());
    ASSERT_FALSE(run.Scene().m_Cameras.empty());
    ASSERT_FALSE(run.Scene().m_Solids.empty());
    CAquaSystem& school = run.School();
    const auto& fish = school.GetGroup().GetFish();

    run.Frame();
    const CAquaVolume& volume = school.GetVolumes().at(0);
    int swimming = 0;
    for (const auto& pFish : fish)
        swimming += pFish->GetTrajectory().IsComplete();
    EXPECT_GE(swimming, 6) << "fish swimming after the warm-up";

    Ogre::Vector3 minimum, maximum;
    volume.GetBounds(minimum, maximum);
    std::vector<bool> wasComplete(fish.size());
    for (size_t n = 0; n < fish.size(); ++n)
        wasComplete[n] = fish[n]->GetTrajectory().IsComplete();
    std::vector<int> swims(fish.size());
    // Goals drawn for each plan begun from a new start point, and the kinds
    // of the swims accepted and whether they reached their stay.
    std::array<int, 3> drawn{}, begun{}, reachedStay{};
    std::vector<bool> wasPlanning(fish.size());
    int badGoalPoints = 0, overlaps = 0, ownedAfterRestart = 0, outgrown = 0, notNumbers = 0;
    int shownInSolidCells = 0, shownFrames = 0;
    float beyondVolume = 0.0f, intoSolid = 0.0f;
    std::vector<float> distances;
    constexpr int kFrames = 36000;
    for (int frame = 0; frame < kFrames; ++frame) {
        run.Frame();
        for (size_t n = 0; n < fish.size(); ++n) {
            CMirelFish& f = *fish[n];
            CFishTrajectory& trajectory = f.GetTrajectory();
            const int owner = static_cast<int>(n) + 1;
            const bool bComplete = trajectory.IsComplete();
            const bool bPlanning = !trajectory.GetPath().IsEmpty() && !bComplete;
            if (bPlanning && !wasPlanning[n] && trajectory.GetPath().GetSegmentCount() >= 1) {
                const int kind = f.GetGoals().at(0).m_Kind;
                ASSERT_TRUE(kind >= 0 && kind < 3);
                ++drawn[static_cast<size_t>(kind)];
            }
            wasPlanning[n] = bPlanning;
            if (bComplete && !wasComplete[n]) {
                // A swim begins: its goal, its point, and no cell of another
                // fish in the boxes it reserves.
                const TFishGoal& goal = f.GetGoals().at(0);
                const int kind = goal.m_Kind;
                ASSERT_TRUE(kind >= 0 && kind < 3);
                ++begun[static_cast<size_t>(kind)];
                reachedStay[static_cast<size_t>(kind)] += trajectory.GetPhaseLengths().at(0).second > 0.0f;
                const float z = (goal.m_ChosenPoint.z - minimum.z) / (maximum.z - minimum.z);
                if ((kind == FISH_GOAL_AIR && (z < 0.9f || z > 1.0f)) ||
                    (kind == FISH_GOAL_BOTTOM && (z < 0.0f || z > 0.06f)))
                    ++badGoalPoints;
                trajectory.GetPath().GetSampleDistances(0.0f, distances);
                for (const float t : distances)
                    ForEachCell(volume, trajectory.MakeBox(trajectory.GetPose(t, false)),
                        [&](const CAquaVolume::TCageInfo& cell) {
                            overlaps += cell.m_Count > 0 && cell.m_Owner != 0 && cell.m_Owner != owner;
                        });
            }
            if (!bComplete && wasComplete[n]) {
                ++swims[n];
                for (int i = 0; i < volume.GetCountX(); ++i)
                    for (int j = 0; j < volume.GetCountY(); ++j)
                        for (int k = 0; k < volume.GetCountZ(); ++k)
                            ownedAfterRestart += volume.GetCell(i, j, k).m_Owner == owner;
            }
            wasComplete[n] = bComplete;
            const auto& body = static_cast<const CStandInFishBody&>(f.GetBody());
            if (!body.IsVisible())
                continue;
            ++shownFrames;
            const TFishPose pose = trajectory.GetPath().GetPose(f.GetDistance());
            const float speed = f.GetSpeedProfile().GetSpeed(f.GetDistance());
            notNumbers += !IsFinite(pose.m_Position) || !IsFinite(pose.m_Direction) || !std::isfinite(speed) ||
                !IsFinite(f.GetHeadPosition());
            // The plan keeps its tested boxes free; the curve between them
            // may graze a cell that a solid only partly fills.
            const TAquaBox box = trajectory.MakeBox(pose);
            shownInSolidCells += volume.TestBox(box, true, false) && !volume.TestBox(box, false, false);
            for (int axis = 0; axis < 3; ++axis)
                beyondVolume = std::max({beyondVolume, minimum[axis] - box.m_Minimum[axis],
                    box.m_Maximum[axis] - maximum[axis]});
            for (const TAquaBox& solid : run.Scene().m_Solids) {
                float overlap = std::numeric_limits<float>::max();
                for (int axis = 0; axis < 3; ++axis)
                    overlap = std::min({overlap, box.m_Maximum[axis] - solid.m_Minimum[axis],
                        solid.m_Maximum[axis] - box.m_Minimum[axis]});
                intoSolid = std::max(intoSolid, overlap);
            }
        }
        // What is reserved never outgrows what the accepted plans reserved.
        if (frame % 600 == 0) {
            long reserved = 0, planned = 0;
            for (int i = 0; i < volume.GetCountX(); ++i)
                for (int j = 0; j < volume.GetCountY(); ++j)
                    for (int k = 0; k < volume.GetCountZ(); ++k)
                        reserved += std::max<int>(0, volume.GetCell(i, j, k).m_Count);
            for (const auto& pFish : fish) {
                CFishTrajectory& trajectory = pFish->GetTrajectory();
                if (!trajectory.IsComplete())
                    continue;
                trajectory.GetPath().GetSampleDistances(0.0f, distances);
                for (const float t : distances)
                    ForEachCell(volume, trajectory.MakeBox(trajectory.GetPose(t, false)),
                        [&](const CAquaVolume::TCageInfo&) { ++planned; });
            }
            outgrown += reserved > planned;
        }
    }

    EXPECT_GT(shownFrames, kFrames * 2);
    EXPECT_EQ(notNumbers, 0);
    // Within one cage of the volume and of the solids, and touching a solid
    // cell in at most 2 % of the frames shown.
    const float cage = volume.GetCageSize().x;
    EXPECT_LE(beyondVolume, cage);
    EXPECT_LE(intoSolid, cage);
    EXPECT_LE(shownInSolidCells, shownFrames / 50);
    EXPECT_EQ(ownedAfterRestart, 0);
    EXPECT_EQ(outgrown, 0);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(badGoalPoints, 0);
    for (size_t n = 0; n < fish.size(); ++n)
        EXPECT_GE(swims[n], 5) << "fish " << n + 1;

    // Every plan begun draws its kind by the weights (chi-square, two degrees
    // of freedom, 0.1 %: 13.82); kinds whose plans fail more often (long
    // stays in crowded water) are fewer among the swims accepted.
    const std::vector<float>& weights = school.GetGroup().GetGoals().GetProbabilities();
    const int total = drawn[0] + drawn[1] + drawn[2];
    double chiSquare = 0.0;
    for (size_t kind = 0; kind < 3; ++kind) {
        const double expected = total * static_cast<double>(weights.at(kind));
        chiSquare += (drawn[kind] - expected) * (drawn[kind] - expected) / expected;
        EXPECT_GE(reachedStay[kind], begun[kind] * 8 / 10) << "kind " << kind;
        EXPECT_GT(begun[kind], 0) << "kind " << kind;
    }
    EXPECT_LT(chiSquare, 13.82) << drawn[0] << " " << drawn[1] << " " << drawn[2];
    std::printf("fish swimming after the warm-up %d of %zu; plans begun (Air, Bottom, Research): %d %d %d, chi-square "
                "%.2f; swims accepted %d %d %d, reached their stay %d %d %d\n"
                "shown fish frames %d, touching a solid cell %d; deepest into a solid %.1f, beyond the volume %.1f\n",
        swimming, fish.size(), drawn[0], drawn[1], drawn[2], chiSquare, begun[0], begun[1], begun[2], reachedStay[0], reachedStay[1],
        reachedStay[2], shownFrames, shownInSolidCells, static_cast<double>(intoSolid),
        static_cast<double>(beyondVolume));
}

// Open water with four stones near the sides: the school itself.
TEST(FishSchoolRunTest, TenMinutesInASyntheticPond)
{
    RunTenMinutes(false);
}

// The shipped pond: deep water over the rectangle and round it, banks beyond.
TEST(FishSchoolRunTest, TenMinutesInTheShippedPond)
{
    RunTenMinutes(true);
}

TEST(FishSchoolRunTest, SwimmingSchoolAllocatesNothing)
{
    CFishSchoolRun run(kArchive, true, 3);
    for (int frame = 0; frame < 3600; ++frame)
        run.Frame();
    const std::size_t before = AllocationsOnThisThread();
    for (int frame = 0; frame < 3600; ++frame)
        run.Frame();
    // A plan longer than any before may still grow a list once.
    EXPECT_LE(AllocationsOnThisThread() - before, 8u);
}

TEST(FishSchoolRunTest, SameSeedSameSchool)
{
    std::vector<Ogre::Vector3> heads[2];
    for (auto& positions : heads) {
        CFishSchoolRun run(kArchive, true, 42);
        for (int frame = 0; frame < 10000; ++frame)
            run.Frame();
        for (const auto& pFish : run.School().GetGroup().GetFish())
            positions.push_back(pFish->GetHeadPosition());
    }
    ASSERT_EQ(heads[0].size(), 8u);
    EXPECT_EQ(std::memcmp(heads[0].data(), heads[1].data(), heads[0].size() * sizeof(Ogre::Vector3)), 0);
}
} // namespace
