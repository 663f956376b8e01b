// The fish school without an engine, on a synthetic pond: plans and their
// phases, speeds, one fish's frame, and the school's binding and layering.
#include "pond/AquaSystem.h"
#include "pond/FishSettings.h"
#include "pond/StandInFishBody.h"
#include "platform/crand.h"

#include "Engine/TuningControl/TuningControl.h"
#include "FishLogLines.h"
#include "FishTestScene.h"
#include "ScriptedFrameClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Exercises the fish school without an engine, on the pond that MakeSyntheticPond builds. The
// fixture fills a volume of 20-unit cages around the first camera, marks the scene's solids in it
// and reads the default speed and trajectory tuning. Most tests make one fish on that volume, with
// a shared goal chooser set to a single goal kind. They then drive planning by hand through
// GetUnvisible, Start and Update, or move the scripted clock and call a fish, group or school
// Update for whole frames. CSRand seeds the random stream before each fish so that plans repeat,
// and captured log lines let tests check that a message appears only once.
constexpr float kAspect = 16.0f / 9.0f;
// Body extents handed to every fish and trajectory made here; each box that MakeBox builds from a
// pose is tested against the volume.
const Ogre::Vector3 kBody(60.0f, 20.4f, 40.4f);

// The scene camera's position, seeing nothing or everything.
class CFixedViewCamera : public IFishCamera
{
public:
    // Copies the wrapped camera's position once, so later moves of that camera are not followed.
    CFixedViewCamera(const IFishCamera& camera, bool bSees) : m_Position(camera.GetPosition()), m_Sees(bSees) {}
    Ogre::Vector3 GetPosition() const override { return m_Position; }
    // Ignores the point: the blind camera makes every plan look out of view and the seeing one
    // makes every point visible, so Validate can only fail on cells.
    bool IsVisible(const Ogre::Vector3&) const override { return m_Sees; }

private:
    Ogre::Vector3 m_Position;
    bool m_Sees;
};

// A body whose head stands where the test puts it.
class CScriptedBody : public IFishBody
{
public:
    void PrepareSwim() override {}
    bool HasSkin() const override { return true; }
    void Update(float) override {}
    void SetVisible(bool) override {}
    // Only z varies, so the group's layering compares the heights that the test writes into
    // m_Height.
    Ogre::Vector3 GetHeadPosition() const override { return Ogre::Vector3(0.0f, 0.0f, m_Height); }
    void SetCamera(const IFishCamera*) override {}
    // Recorded so the layering test can read the bias the group chose for this body.
    void SetDepthBias(float bias) override { m_DepthBias = bias; }
    // Counts the group's steps; the binding test reads this count for the first body after each
    // school Update.
    void UpdateDummies() override { ++m_Steps; }

    float m_Height = 0.0f;
    // Starts at -1 so a bias of 0 shows that the group really set it.
    float m_DepthBias = -1.0f;
    int m_Steps = 0;
};

// Gives probability 1 to the kind and 0 to the other two, plus five fixed research points. The
// kind must be 0, 1 or 2 because only three probabilities are set.
TFishGoalParameters OnlyGoal(int kind)
{
    TFishGoalParameters parameters;
    parameters.m_Probabilities = {0.0f, 0.0f, 0.0f};
    parameters.m_Probabilities[static_cast<size_t>(kind)] = 1.0f;
    parameters.m_ResearchPoints = {Ogre::Vector3(0.5f, 0.5f, 0.5f), Ogre::Vector3(0.7f, 0.5f, 0.5f),
        Ogre::Vector3(0.5f, 0.4f, 0.6f), Ogre::Vector3(0.3f, 0.4f, 0.6f), Ogre::Vector3(0.35f, 0.6f, 0.3f)};
    return parameters;
}

class FishSchoolTest : public testing::Test
{
protected:
    // Worked numbers: 450 * 16 / 9 = 800, so the volume spans 1600 by 900 around the camera in x
    // and y, and z runs from -500 to 15 (515 deep). These match the region the binding test passes
    // to CAquaSystem.
    FishSchoolTest()
    {
        // Defaults must be in the tuning before the reads below, or the speed and rectangle
        // parameters would come from empty values.
        SetDefaultFishValues(m_Tuning);
        Ogre::Vector3 minimum = m_pCamera->GetPosition() - Ogre::Vector3(450.0f * kAspect, 450.0f, 0.0f);
        Ogre::Vector3 maximum = m_pCamera->GetPosition() + Ogre::Vector3(450.0f * kAspect, 450.0f, 0.0f);
        minimum.z = -500.0f;
        maximum.z = 15.0f;
        // The cage size of 20 on every axis is the size the run-time checks compare against.
        m_Volume.Init({minimum, maximum}, Ogre::Vector3(20.0f));
        // Solids are marked before any fish exists, so every plan is searched against them.
        for (const TAquaBox& solid : m_Scene.m_Solids)
            m_Volume.MarkSolid(solid);
        m_Speed = ReadFishSpeedParameters(m_Tuning);
        // The visible rectangle depends on the aspect, so it must be read with the same kAspect as
        // the scene.
        m_Rectangle = ReadFishTrajectoryParameters(m_Tuning, kAspect);
    }

    // A fish of the given goal kind on the volume, seeing through the camera.
    std::unique_ptr<CMirelFish> MakeFish(int kind, int number = 1)
    {
        // m_Goals is shared: making a fish resets the goals of any fish made earlier in the same
        // test, so the last kind wins.
        m_Goals.SetParameters(OnlyGoal(kind));
        // Each fish number takes three contacts starting at 3 * (number - 1); with 24 contacts,
        // numbers 1 to 8 fit, and a number below 1 would index before the array.
        auto pFish = std::make_unique<CMirelFish>(&m_Volume, &m_Goals, kBody, number, CStandInFishBody::Factory(),
            &m_Contacts[static_cast<size_t>(3 * (number - 1))]);
        pFish->ApplyParameters(m_Speed, m_Rectangle);
        pFish->SetCamera(m_pCamera);
        return pFish;
    }

    // Plans until the plan is complete (not yet validated); false when no
    // plan completes within the steps.
    static bool PlanToCompletion(CMirelFish& fish, int maxFrames = 2000)
    {
        CFishTrajectory& trajectory = fish.GetTrajectory();
        // Allows ten steps per frame. An empty path is started at a point GetUnvisible finds, and
        // a failed search leaves the path empty so the next step tries again. Otherwise the plan
        // advances one step.
        for (int i = 0; i < maxFrames * 10 && !trajectory.IsComplete(); ++i) {
            Ogre::Vector3 start;
            if (trajectory.GetPath().IsEmpty()) {
                if (trajectory.GetUnvisible(start))
                    trajectory.GetPath().Start(start);
            } else {
                trajectory.Update();
            }
        }
        return trajectory.IsComplete();
    }

    CFishLogLines m_Log;
    CScriptedFrameClock m_Clock;
    TuningControl m_Tuning;
    CFishScene m_Scene = MakeSyntheticPond(kAspect);
    // Depends on m_Scene being declared before it, and on the scene having at least one camera,
    // since front() is read.
    const IFishCamera* m_pCamera = m_Scene.m_Cameras.front().get();
    CAquaVolume m_Volume;
    CFishGoals m_Goals;
    // Three contacts per fish number, enough for eight fish.
    TFishContact m_Contacts[24];
    TFishSpeedParameters m_Speed;
    TFishTrajectoryParameters m_Rectangle;
};

TEST_F(FishSchoolTest, EveryPlanApproachesStaysThenWandersOutOfView)
{
    // Nine runs: every goal kind with three seeds.
    for (const int kind : {FISH_GOAL_AIR, FISH_GOAL_BOTTOM, FISH_GOAL_RESEARCH})
        for (const unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", seed " << seed);
            CSRand(seed);
            auto pFish = MakeFish(kind);
            CFishTrajectory& trajectory = pFish->GetTrajectory();
            // The phases of the plan being built, in the order they were entered.
            std::vector<int> phases;
            Ogre::Vector3 start;
            for (int step = 0; step < 20000 && !trajectory.IsComplete(); ++step) {
                if (trajectory.GetPath().IsEmpty()) {
                    // An empty path means the plan was dropped or not yet begun, so the phase
                    // record starts over at approach 0.
                    phases.assign(1, 0);
                    if (trajectory.GetUnvisible(start))
                        trajectory.GetPath().Start(start);
                    continue;
                }
                trajectory.Update();
                // Encodes goal index and stay: goal 0 approaching is 0, goal 0 staying is 1, and
                // goal 1 (after the only goal) is 2.
                const int phase = 2 * trajectory.GetGoalIndex() + (trajectory.IsInStay() ? 1 : 0);
                if (phase != phases.back())
                    phases.push_back(phase);
            }
            ASSERT_TRUE(trajectory.IsComplete());
            // An approach over its cap would skip the stay: (0, 2).
            EXPECT_TRUE(phases == std::vector<int>({0, 1, 2}) || phases == std::vector<int>({0, 2}));
            const auto& lengths = trajectory.GetPhaseLengths().at(0);
            // Both phase lengths must be finite and not absurdly large.
            EXPECT_LT(lengths.first, 1e24f);
            EXPECT_LT(lengths.second, 1e24f);
            // A plan must end outside the visible rectangle, so a finished fish leaves the view.
            EXPECT_FALSE(trajectory.IsInsideVisibleRect(trajectory.GetPath().GetEnd().m_Position));
        }
}

TEST_F(FishSchoolTest, ApproachOverItsCapRecordsAStayOfNothing)
{
    CSRand(4);
    // A chosen research goal is altered by hand below: an approach cap of 1 and no tolerance.
    m_Goals.SetParameters(OnlyGoal(FISH_GOAL_RESEARCH));
    std::vector<TFishGoal> goals(1, m_Goals.ChooseGoal());
    goals[0].m_ApproachCap = 1.0f;
    goals[0].m_Tolerance = Ogre::Vector3::ZERO;
    CFishTrajectory trajectory(&m_Volume, goals, kBody, 1, 0.2f, 5000.0f);
    trajectory.SetParameters(m_Rectangle);
    trajectory.SetCamera(m_pCamera);
    // Reset comes after the parameters and camera are set, before the first start point is drawn.
    trajectory.Reset();
    Ogre::Vector3 start;
    ASSERT_TRUE(trajectory.GetUnvisible(start));
    trajectory.GetPath().Start(start);
    // At most 50 steps, stopping as soon as the path has two segments: the approach and whatever
    // follows it.
    for (int i = 0; i < 50 && trajectory.GetPath().GetSegmentCount() < 2; ++i) {
        if (trajectory.GetPath().IsEmpty() && trajectory.GetUnvisible(start))
            trajectory.GetPath().Start(start);
        else
            trajectory.Update();
    }
    // Exactly two segments means the plan went straight from the approach to goal index 1 with no
    // stay segment between them.
    ASSERT_EQ(trajectory.GetPath().GetSegmentCount(), 2u);
    EXPECT_EQ(trajectory.GetGoalIndex(), 1);
    EXPECT_FALSE(trajectory.IsInStay());
    EXPECT_GT(trajectory.GetPhaseLengths()[0].first, 1.0f);
    // The stay is recorded as exactly zero rather than being left unset.
    EXPECT_EQ(trajectory.GetPhaseLengths()[0].second, 0.0f);
    EXPECT_EQ(trajectory.GetGoalPoint(), Ogre::Vector3::ZERO);
}

TEST_F(FishSchoolTest, PlanMostlyOutOfViewIsRejectedAndOneInViewReservesItsCells)
{
    // Two views of the same camera position, differing only in what they report as visible.
    const CFixedViewCamera blind(*m_pCamera, false);
    const CFixedViewCamera seeing(*m_pCamera, true);
    // The blind pass runs first, so cells owned in the seeing pass cannot be left over from it.
    for (const bool bSees : {false, true}) {
        CSRand(5);
        // Number 3 makes the owner value 3 that the cell count below looks for.
        auto pFish = MakeFish(FISH_GOAL_RESEARCH, 3);
        ASSERT_TRUE(PlanToCompletion(*pFish));
        CFishTrajectory& trajectory = pFish->GetTrajectory();
        trajectory.SetCamera(bSees ? &seeing : &blind);
        // Validate's result decides everything checked after it: a rejected plan clears its path
        // and reserves nothing, and an accepted one stays complete and owns cells.
        EXPECT_EQ(trajectory.Validate(), bSees);
        EXPECT_EQ(trajectory.IsComplete(), bSees);
        EXPECT_EQ(trajectory.GetPath().IsEmpty(), !bSees);
        int owned = 0;
        for (int i = 0; i < m_Volume.GetCountX(); ++i)
            for (int j = 0; j < m_Volume.GetCountY(); ++j)
                for (int k = 0; k < m_Volume.GetCountZ(); ++k)
                    owned += m_Volume.GetCell(i, j, k).m_Owner == 3;
        EXPECT_EQ(owned > 0, bSees);
        // Restart drops the plan before the next pass makes a new fish.
        pFish->Restart();
    }
}

TEST_F(FishSchoolTest, TakenBorderGivesUpAfter64StartPointsAndTheFishTriesAgainNextFrame)
{
    Ogre::Vector3 minimum, maximum;
    m_Volume.GetBounds(minimum, maximum);
    // Owner 99 matches no fish, so every start point in the volume is taken.
    m_Volume.MarkBox({minimum, maximum}, true, false, 99);
    CSRand(6);
    auto pFish = MakeFish(FISH_GOAL_RESEARCH);
    // Four draws a try: 64 tries and no more.
    CSRand(7);
    Ogre::Vector3 start;
    EXPECT_FALSE(pFish->GetTrajectory().GetUnvisible(start));
    const int next = CRand();
    CSRand(7);
    for (int i = 0; i < 64 * 4; ++i)
        CRand();
    EXPECT_EQ(next, CRand());

    // A full frame meets the same failure: the fish logs it and keeps an empty path.
    m_Clock.Advance(16);
    pFish->Update();
    EXPECT_TRUE(m_Log.Contains("GetUnvisible should not fail!"));
    EXPECT_TRUE(pFish->GetTrajectory().GetPath().IsEmpty());
    // Once the marks are cleared, the very next frame finds a start point and begins a path.
    m_Volume.ClearOccupancy();
    m_Clock.Advance(16);
    pFish->Update();
    EXPECT_FALSE(pFish->GetTrajectory().GetPath().IsEmpty());
}

// At the surface the body stands upright, and that upright box is what the
// plan reserves: another fish's cell there rejects the plan even when the
// level body along the path would miss it.
TEST_F(FishSchoolTest, ValidationTestsTheUprightBoxesAPlanReserves)
{
    CSRand(9);
    auto pFish = MakeFish(FISH_GOAL_AIR, 1);
    CFishTrajectory& trajectory = pFish->GetTrajectory();
    std::vector<float> distances;
    // Whether a level body along the path touches a reserved cell.
    const auto levelTouches = [&] {
        for (const float t : distances)
            if (m_Volume.TestBox(trajectory.MakeBox(trajectory.GetPath().GetPose(t)), false, true))
                return true;
        return false;
    };
    bool bTaken = false;
    TAquaBox taken{};
    // Up to 20 fresh plans are searched for a single point on an upright box corner that no level
    // box along the path touches.
    for (int attempt = 0; attempt < 20 && !bTaken; ++attempt) {
        pFish->Restart();
        ASSERT_TRUE(PlanToCompletion(*pFish));
        trajectory.GetPath().GetSampleDistances(0.0f, distances);
        for (size_t n = 0; n < distances.size() && !bTaken; ++n) {
            const TAquaBox upright = trajectory.MakeBox(trajectory.GetPose(distances[n], false));
            for (const Ogre::Vector3& corner : {upright.m_Minimum, upright.m_Maximum}) {
                taken = {corner, corner};
                // Owner 2 differs from fish 1, so the point counts as another fish's cell. It is
                // unmarked again if a level box also touches it, since such a point would prove
                // nothing.
                m_Volume.MarkBox(taken, true, false, 2);
                bTaken = !levelTouches();
                if (bTaken)
                    break;
                m_Volume.MarkBox(taken, false, false, 2);
            }
        }
    }
    // Validation is run with a camera that sees everything, so only the reserved point can reject
    // the plan.
    ASSERT_TRUE(bTaken);
    const CFixedViewCamera seeing(*m_pCamera, true);
    trajectory.SetCamera(&seeing);
    EXPECT_FALSE(trajectory.Validate());
}

// The search tests each segment along its chord; at a joint the body lies
// along the curve instead, and a solid cell its box touches there rejects
// the plan.
TEST_F(FishSchoolTest, ValidationRejectsAPlanWhoseBodyTouchesASolidCell)
{
    // A camera that sees everything keeps visibility from rejecting the plan, leaving only the
    // solid cell.
    const CFixedViewCamera seeing(*m_pCamera, true);
    CSRand(10);
    auto pFish = MakeFish(FISH_GOAL_RESEARCH, 1);
    CFishTrajectory& trajectory = pFish->GetTrajectory();
    ASSERT_TRUE(PlanToCompletion(*pFish));
    trajectory.SetCamera(&seeing);
    std::vector<float> distances;
    trajectory.GetPath().GetSampleDistances(0.0f, distances);
    // The middle sample distance is taken as the joint; the solid is a single point at its box's
    // maximum corner.
    const TFishPose joint = trajectory.GetPath().GetPose(distances.at(distances.size() / 2));
    const Ogre::Vector3 corner = trajectory.MakeBox(joint).m_Maximum;
    m_Volume.MarkSolid({corner, corner});
    EXPECT_FALSE(trajectory.Validate());
}

// A bank just beyond the right border: a start there heading for the centre
// would have its tail in it, and no plan tests where it starts.
TEST_F(FishSchoolTest, StartPointsKeepTheBodyOutOfSolids)
{
    Ogre::Vector3 minimum, maximum;
    m_Volume.GetBounds(minimum, maximum);
    // The border lies at the camera x plus the rectangle's right value. The bank starts 20 units
    // (one cage) beyond it and runs to the far corner of the volume.
    const float border = m_pCamera->GetPosition().x + static_cast<float>(m_Rectangle.m_Right);
    m_Volume.MarkSolid({Ogre::Vector3(border + 20.0f, minimum.y, minimum.z), maximum});
    CSRand(8);
    auto pFish = MakeFish(FISH_GOAL_RESEARCH);
    CFishTrajectory& trajectory = pFish->GetTrajectory();
    for (int i = 0; i < 200; ++i) {
        Ogre::Vector3 start;
        ASSERT_TRUE(trajectory.GetUnvisible(start));
        // The pose points from the start toward the origin in the horizontal plane, the heading a
        // fish would take toward the centre.
        const TFishPose pose{start, Ogre::Vector3(-start.x, -start.y, 0.0f).normalisedCopy()};
        // Repeated for 200 start points: no body box at a start may meet a solid cell.
        EXPECT_FALSE(m_Volume.TestBox(trajectory.MakeBox(pose), true, false)) << start;
    }
}

TEST_F(FishSchoolTest, PathPosesLookTheirTenthAheadAcrossSegmentEndsAndStartOverTheCentre)
{
    struct TCase
    {
        Ogre::Vector3 m_Start;
        Ogre::Vector3 m_Heading;
    };
    // Three starts, heading along +x, -x and +y.
    for (const TCase& c : {TCase{{0, 0, -200}, Ogre::Vector3::UNIT_X}, TCase{{300, 0, -200}, -Ogre::Vector3::UNIT_X},
             TCase{{0, -300, -200}, Ogre::Vector3::UNIT_Y}}) {
        SCOPED_TRACE(testing::Message() << "from " << c.m_Start);
        CFishPath path;
        path.Start(c.m_Start);
        EXPECT_TRUE(path.GetPose(0.0f).m_Direction.positionEquals(c.m_Heading, 1e-3f));
        const Ogre::Vector3 side = c.m_Heading.crossProduct(Ogre::Vector3::UNIT_Z);
        // Four points 60 forward each, alternating 25 to either side and rising 10 per point, give
        // a zigzag with real curvature at every joint.
        for (int i = 1; i <= 4; ++i)
            path.AddPoint(c.m_Start + c.m_Heading * 60.0f * static_cast<float>(i) +
                side * (i % 2 ? 25.0f : -25.0f) + Ogre::Vector3(0.0f, 0.0f, 10.0f * static_cast<float>(i)));
        std::vector<float> distances;
        path.GetSampleDistances(0.0f, distances);
        // Just short of every segment's end, where the tenth ahead lies in the next one.
        const size_t starts = distances.size() - 1;
        for (size_t i = 1; i < starts; ++i)
            for (const float before : {0.01f, 0.03f, 0.05f, 0.09f})
                distances.push_back(distances[i] - before);
        for (const float d : distances) {
            const TFishPose pose = path.GetPose(d);
            ASSERT_TRUE(std::isfinite(pose.m_Position.x + pose.m_Position.y + pose.m_Position.z)) << d;
            // The look-ahead is clamped to the length, so the last poses compare against the end
            // point instead of running past it.
            const Ogre::Vector3 ahead = path.GetPose(std::min(d + 0.1f, path.GetLength())).m_Position;
            const Ogre::Vector3 expected = (ahead - pose.m_Position).normalisedCopy();
            // A dot product above 0.9999 allows about 0.81 degrees between the pose direction and
            // the chord a tenth ahead.
            EXPECT_GT(pose.m_Direction.dotProduct(expected), 0.9999f) << d;
        }
    }
}

TEST_F(FishSchoolTest, OutsideTheRectangleTheFishSwimsAtTheOutOfViewSpeed)
{
    CSRand(8);
    auto pFish = MakeFish(FISH_GOAL_RESEARCH);
    ASSERT_TRUE(PlanToCompletion(*pFish));
    CFishTrajectory& trajectory = pFish->GetTrajectory();
    int outside = 0;
    // Steps of 5 stop 10 short of the end.
    for (float d = 0.0f; d < trajectory.GetPath().GetLength() - 10.0f; d += 5.0f) {
        const float speed = pFish->GetSpeedProfile().GetSpeed(d);
        if (!trajectory.IsInsideVisibleRect(trajectory.GetPose(d, false).m_Position)) {
            // The expected values are the default tuning speeds: exactly 100 out of view, and from
            // 25 to 80 inside the rectangle.
            EXPECT_EQ(speed, 100.0f) << d;
            ++outside;
        } else {
            EXPECT_GE(speed, 25.0f) << d;
            EXPECT_LE(speed, 80.0f) << d;
        }
    }
    // Plans start and end on the rectangle's border.
    EXPECT_GT(outside, 0);
}

TEST_F(FishSchoolTest, SpeedFactorStaysWithinZeroAndOneForAnySettings)
{
    struct TCase
    {
        float m_Pre, m_Min, m_Accelerate, m_NoiseScale, m_NoiseFactor, m_BottomMin, m_Down, m_Up;
    };
    // The cases run from plain values to signs flipped, zeros and magnitudes of 1e30, all applied
    // to the same completed plan.
    const TCase cases[] = {
        {0.6f, 0.2f, 1.6f, 150.0f, 0.8f, 0.3f, 1.3f, 0.7f},
        {5.0f, -3.0f, 9.0f, 0.0f, 40.0f, -8.0f, -5.0f, 9.0f},
        {-1e30f, 1e30f, -1e30f, 1e-30f, 1e30f, 1e30f, 1e30f, -1e30f},
        {0.0f, 0.0f, 0.0f, -150.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const int kind : {FISH_GOAL_AIR, FISH_GOAL_BOTTOM, FISH_GOAL_RESEARCH}) {
        // The same seed for each kind.
        CSRand(9);
        auto pFish = MakeFish(kind);
        ASSERT_TRUE(PlanToCompletion(*pFish));
        for (const TCase& c : cases) {
            // Starting from m_Speed each time keeps one case's values from leaking into the next.
            TFishSpeedParameters speed = m_Speed;
            speed.m_AirPreFactor = c.m_Pre;
            speed.m_AirMinFactor = c.m_Min;
            speed.m_AirAccelerateFactor = c.m_Accelerate;
            speed.m_ResearchNoiseScale = c.m_NoiseScale;
            speed.m_ResearchNoiseFactor = c.m_NoiseFactor;
            speed.m_BottomMinFactor = c.m_BottomMin;
            speed.m_LiftingFactorDown = c.m_Down;
            speed.m_LiftingFactorUp = c.m_Up;
            // Only the speed profile changes; the plan stays as it was, so the factor is sampled
            // every 3 units along one fixed path.
            pFish->GetSpeedProfile().SetParameters(speed);
            const float length = pFish->GetTrajectory().GetPath().GetLength();
            for (float d = 0.0f; d <= length; d += 3.0f) {
                const float factor = pFish->GetSpeedProfile().GetSpeedFactor(d);
                ASSERT_GE(factor, 0.0f) << "kind " << kind << " at " << d;
                ASSERT_LE(factor, 1.0f) << "kind " << kind << " at " << d;
            }
        }
    }
}

TEST_F(FishSchoolTest, AirSpeedRunsOnWithoutStepsThroughTheStay)
{
    for (const unsigned seed : {10u, 11u, 12u}) {
        CSRand(seed);
        auto pFish = MakeFish(FISH_GOAL_AIR);
        ASSERT_TRUE(PlanToCompletion(*pFish));
        // Plans with no stay are skipped, since there is nothing to sample inside it.
        const auto lengths = pFish->GetTrajectory().GetPhaseLengths().at(0);
        if (lengths.second <= 0.0f)
            continue;
        for (const float s : {0.3f, 0.75f}) {
            // Sampled 30 % and 75 % of the way into the stay, a thousandth on either side of each
            // point.
            const float d = lengths.first + s * lengths.second;
            const float before = pFish->GetSpeedProfile().GetSpeedFactor(d - 1e-3f);
            const float after = pFish->GetSpeedProfile().GetSpeedFactor(d + 1e-3f);
            EXPECT_NEAR(before, after, 1e-3f) << "seed " << seed << ", stay fraction " << s;
        }
    }
}

TEST_F(FishSchoolTest, ExploringWithANoiseScaleOfNothingSwimsWithoutNoise)
{
    CSRand(13);
    auto pFish = MakeFish(FISH_GOAL_RESEARCH);
    ASSERT_TRUE(PlanToCompletion(*pFish));
    TFishSpeedParameters speed = m_Speed;
    const float length = pFish->GetTrajectory().GetPath().GetLength();
    // Zero, a tiny value and negative zero; the factor must stay finite at every 7 units for each
    // of them.
    for (const float scale : {0.0f, 1e-9f, -0.0f}) {
        speed.m_ResearchNoiseScale = scale;
        pFish->GetSpeedProfile().SetParameters(speed);
        for (float d = 0.0f; d <= length; d += 7.0f)
            ASSERT_TRUE(std::isfinite(pFish->GetSpeedProfile().GetSpeedFactor(d))) << scale << " at " << d;
    }
}

TEST_F(FishSchoolTest, SpeedThatIsNoNumberStandsTheFishStillLoggedOnce)
{
    CSRand(14);
    auto pFish = MakeFish(FISH_GOAL_BOTTOM);
    ASSERT_TRUE(PlanToCompletion(*pFish));
    TFishSpeedParameters speed = m_Speed;
    // Infinite maximum, negative infinite minimum and NaN out-of-view speed together yield a speed
    // that is no number.
    speed.m_MaxSpeed = std::numeric_limits<float>::infinity();
    speed.m_MinSpeed = -std::numeric_limits<float>::infinity();
    speed.m_UnvisibleSpeed = std::numeric_limits<float>::quiet_NaN();
    pFish->GetSpeedProfile().SetParameters(speed);
    // Such a speed is reported as 0 at the start and at mid-path, which stands the fish still.
    EXPECT_EQ(pFish->GetSpeedProfile().GetSpeed(0.0f), 0.0f);
    EXPECT_EQ(pFish->GetSpeedProfile().GetSpeed(pFish->GetTrajectory().GetPath().GetLength() / 2.0f), 0.0f);
    EXPECT_TRUE(m_Log.Contains("Fish speed is not a number"));
    // After the log is cleared, a further bad speed logs nothing, so the message is written only
    // once.
    m_Log.Clear();
    pFish->GetSpeedProfile().GetSpeed(1.0f);
    EXPECT_FALSE(m_Log.Contains("Fish speed is not a number"));
}

TEST_F(FishSchoolTest, DistanceThatIsNoNumberRestartsTheFish)
{
    CSRand(15);
    auto pFish = MakeFish(FISH_GOAL_RESEARCH);
    // Frames run until a plan is accepted, giving up after 200.
    for (int frame = 0; frame < 200 && !pFish->GetTrajectory().IsComplete(); ++frame) {
        m_Clock.Advance(16);
        pFish->Update();
    }
    ASSERT_TRUE(pFish->GetTrajectory().IsComplete());
    // A NaN delta makes the next distance no number; the fish must log, drop its plan and go back
    // to distance 0.
    g_pFrameTimer->SetDelta(std::numeric_limits<float>::quiet_NaN());
    pFish->Update();
    EXPECT_TRUE(m_Log.Contains("starts again"));
    EXPECT_FALSE(pFish->GetTrajectory().IsComplete());
    EXPECT_EQ(pFish->GetDistance(), 0.0f);
}

TEST_F(FishSchoolTest, NewPlanSpendsItsFirstFrameHiddenAndRestartsJustBeforeItsEnd)
{
    CSRand(16);
    auto pFish = MakeFish(FISH_GOAL_RESEARCH);
    auto& body = static_cast<CStandInFishBody&>(pFish->GetBody());
    CFishTrajectory& trajectory = pFish->GetTrajectory();
    int restarts = 0;
    bool bWasComplete = false;
    for (int frame = 0; frame < 20000 && restarts < 3; ++frame) {
        m_Clock.Advance(16);
        // The length is read before Update because a restart replaces the path.
        const float length = trajectory.GetPath().GetLength();
        // Computed before Update from the last frame's distance and speed. For example, at
        // distance 488 with speed 100 and delta 0.03, expected is 491; against a length of 500,
        // 491 + 10 exceeds 500, so that frame must restart.
        const float expected = bWasComplete
            ? pFish->GetDistance() + pFish->GetSpeedProfile().GetSpeed(pFish->GetDistance()) * g_pFrameTimer->GetDelta()
            : 0.0f;
        pFish->Update();
        if (!bWasComplete) {
            // Planning, even when the plan was accepted in this frame.
            EXPECT_FALSE(body.IsVisible());
        } else if (expected + 10.0f > length) {
            EXPECT_FALSE(body.IsVisible());
            EXPECT_FALSE(trajectory.IsComplete());
            ++restarts;
        } else {
            EXPECT_TRUE(body.IsVisible());
            EXPECT_FLOAT_EQ(pFish->GetDistance(), expected);
        }
        bWasComplete = trajectory.IsComplete();
    }
    EXPECT_EQ(restarts, 3);
}

TEST_F(FishSchoolTest, EveryNewSwimHeadsForAPointOfItsOwnGoal)
{
    TFishGoalParameters parameters = OnlyGoal(FISH_GOAL_AIR);
    // Air and bottom are equally likely and research is never drawn, so each seed tests one of the
    // two depth bands.
    parameters.m_Probabilities = {0.5f, 0.5f, 0.0f};
    Ogre::Vector3 minimum, maximum;
    m_Volume.GetBounds(minimum, maximum);
    int checked = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        CSRand(seed);
        m_Goals.SetParameters(parameters);
        // This fish gets no camera.
        CMirelFish fish(&m_Volume, &m_Goals, kBody, 1, CStandInFishBody::Factory(), m_Contacts);
        fish.ApplyParameters(m_Speed, m_Rectangle);
        m_Clock.Advance(16);
        // The frame draws the goal the plan is made for; without a camera
        // no plan starts that could pick another point.
        fish.Update();
        const TFishGoal& goal = fish.GetGoals().at(0);
        // The goal point's height as a fraction of the volume depth. With z from -500 to 15, 0.9
        // means z of -36.5 or more, and 0.06 means z of -469.1 or less.
        const float z = (fish.GetTrajectory().GetGoalPoint().z - minimum.z) / (maximum.z - minimum.z);
        if (goal.m_Kind == FISH_GOAL_AIR)
            EXPECT_GE(z, 0.9f) << seed;
        else
            EXPECT_LE(z, 0.06f) << seed;
        ++checked;
    }
    EXPECT_EQ(checked, 40);
}

TEST_F(FishSchoolTest, FirstUpdateBindsAndWarmsUpThenOneStepAFrameAndCutsKeepTheBinding)
{
    CFishScene scene = MakeSyntheticPond(kAspect);
    Ogre::Matrix4 aside = Ogre::Matrix4::IDENTITY;
    aside.setTrans(Ogre::Vector3(300.0f, 0.0f, 800.0f));
    scene.m_Cameras.push_back(
        std::make_unique<CFrustumFishCamera>(aside, Ogre::Math::DegreesToRadians(45.0f), kAspect, 10.0f, 1500.0f));
    std::vector<CScriptedBody*> bodies;
    // The factory collects raw pointers; the school owns the bodies, so the pointers are valid
    // only while it lives.
    const FishBodyFactory makeBody = [&bodies](int, CFishTrajectory&, CFishSpeedProfile&, TFishContact*) {
        auto pBody = std::make_unique<CScriptedBody>();
        bodies.push_back(pBody.get());
        return pBody;
    };
    // Depth -500 to 15, a region of 1600 by 900, cages of 20 and two fish, all on research goals.
    CAquaSystem school(-500.0f, 15.0f, scene.Cameras(), scene.m_Solids, Ogre::Vector2(1600.0f, 900.0f),
        Ogre::Vector3(20.0f), OnlyGoal(FISH_GOAL_RESEARCH), 2, makeBody);
    ASSERT_EQ(bodies.size(), 2u);
    m_Clock.Advance(16);
    // The first Update, for camera 1, binds the volume and camera with that index and warms up.
    // The step count and frame delta are read right after it.
    school.Update(1);
    EXPECT_EQ(bodies[0]->m_Steps, 451);
    EXPECT_EQ(g_pFrameTimer->GetDelta(), 0.03f);
    const CAquaVolume* pBound = &school.GetVolumes()[1];
    for (const auto& pFish : school.GetGroup().GetFish()) {
        EXPECT_EQ(pFish->GetTrajectory().GetVolume(), pBound);
        EXPECT_EQ(pFish->GetTrajectory().GetCamera(), scene.m_Cameras[1].get());
    }
    m_Clock.Advance(16);
    // A later Update for camera 0 takes one step and keeps the binding it already has.
    school.Update(0);
    EXPECT_EQ(bodies[0]->m_Steps, 452);
    EXPECT_EQ(school.GetBoundVolumeIndex(), 1);
    for (const auto& pFish : school.GetGroup().GetFish()) {
        EXPECT_EQ(pFish->GetTrajectory().GetVolume(), pBound);
        EXPECT_EQ(pFish->GetTrajectory().GetCamera(), scene.m_Cameras[1].get());
    }
}

TEST_F(FishSchoolTest, HigherFishLayerInFrontAndEqualHeightsKeepTheirBias)
{
    std::vector<CScriptedBody*> bodies;
    const FishBodyFactory makeBody = [&bodies](int, CFishTrajectory&, CFishSpeedProfile&, TFishContact*) {
        auto pBody = std::make_unique<CScriptedBody>();
        bodies.push_back(pBody.get());
        return pBody;
    };
    // Three fish, so each case below sets three heights and checks three biases.
    CFishGroup group(&m_Volume, OnlyGoal(FISH_GOAL_RESEARCH), 3, makeBody);
    const float s = 0.25f;
    // Biases are whole multiples of this step, with 0 given to the highest fish.
    group.SetDepthStep(s);
    struct TCase
    {
        float m_Heights[3];
        float m_Biases[3];
    };
    // Run in order: the equal height keeps the bias of the row before.
    const TCase cases[] = {
        {{3, 1, 2}, {0, 2 * s, s}},
        {{1, 2, 3}, {2 * s, s, 0}},
        {{5, 5, 4}, {0, s, s}},
        {{-1, 7, 7}, {s, 0, s}},
    };
    for (const TCase& c : cases) {
        for (int i = 0; i < 3; ++i)
            bodies[static_cast<size_t>(i)]->m_Height = c.m_Heights[i];
        m_Clock.Advance(16);
        // The group reads each head height and sets the biases during this Update.
        group.Update();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bodies[static_cast<size_t>(i)]->m_DepthBias, c.m_Biases[i])
                << "fish " << i << " at " << c.m_Heights[0] << " " << c.m_Heights[1] << " " << c.m_Heights[2];
    }
}

TEST_F(FishSchoolTest, CameraWithoutAVolumeSkipsTheStepAndIsLoggedOnce)
{
    struct TCase
    {
        size_t m_Cameras;
        int m_Index;
    };
    // No cameras, an index past the only camera, and a negative index: none of them has a volume.
    for (const TCase& c : {TCase{0, 0}, TCase{1, 1}, TCase{1, -1}}) {
        CFishScene scene = MakeSyntheticPond(kAspect);
        scene.m_Cameras.resize(c.m_Cameras);
        // A fresh school for each case, so the logged-once rule is tested anew for every case.
        auto pSchool = MakeFishSchool(scene, m_Tuning, kAspect);
        m_Log.Clear();
        m_Clock.Advance(16);
        pSchool->Update(c.m_Index);
        EXPECT_TRUE(m_Log.Contains("no volume for camera"));
        EXPECT_FALSE(pSchool->IsBound());
        m_Log.Clear();
        pSchool->Update(c.m_Index);
        // The second Update with the same bad index must stay silent.
        EXPECT_FALSE(m_Log.Contains("no volume for camera"));
    }
}
} // namespace

namespace
{
TEST_F(FishSchoolTest, RefusedSettingsAreLoggedAndTheSchoolStillSwims)
{
    struct TCase
    {
        const char* m_pKey;
        float m_Value;
        const char* m_pLogged;
    };
    const TCase cases[] = {
        {"Fish.AquaSystem.STATIC.RegionSizeY", 0.0f, "Fish.AquaSystem.STATIC.RegionSizeY 0.000000 is no size"},
        {"Fish.AquaSystem.STATIC.RegionSizeY", 1e30f, "RegionSizeY 1000000015047466219876688855040.000000 is no size"},
        {"Fish.AquaSystem.STATIC.CageSize", -5.0f, "is no size"},
        {"Fish.AquaSystem.STATIC.CageSize", 1e30f, "is no size"},
        {"Fish.Speed.Acts.Research.NoiseScale", 0.0f, "NoiseScale 0.000000 is no scale"},
        {"Fish.Trajectory.VisibleRect.left", 1e30f, "Fish.Trajectory.VisibleRect.left gives a margin"},
    };
    // Each case changes one tuning key from the defaults.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.m_pKey);
        // A fresh tuning for each case keeps a refused value from reaching the next case.
        TuningControl tuning;
        SetDefaultFishValues(tuning);
        SetTuningValue(tuning, c.m_pKey, c.m_Value);
        m_Log.Clear();
        // The seed is set before the school is made, so each case plans from the same random
        // stream.
        CSRand(17);
        auto pSchool = MakeFishSchool(m_Scene, tuning, kAspect);
        EXPECT_TRUE(m_Log.Contains(c.m_pLogged));
        int swimming = 0;
        // 600 frames must leave at least one fish visible, showing the school still swims with the
        // value refused.
        for (int frame = 0; frame < 600; ++frame) {
            m_Clock.Advance(16);
            pSchool->Update(0);
        }
        for (const auto& pFish : pSchool->GetGroup().GetFish())
            swimming += static_cast<const CStandInFishBody&>(pFish->GetBody()).IsVisible();
        EXPECT_GT(swimming, 0);
    }
}
} // namespace
