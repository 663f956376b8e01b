// The free-path search: the pull towards the middle, the pitch window, the turn
// the short way round, and searches that must end.
#include "pond/AquaVolume.h"

#include "Engine/DirectionAngles.h"
#include "platform/crand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
const Ogre::Vector3 kFishBody(60.0f, 20.4f, 40.4f);
constexpr float kAnchor = 0.2f;
// Yaw and pitch ranges of the shipped values.
const Ogre::Vector2 kLimits(30.0f, 12.0f);

CAquaVolume OpenVolume()
{
    CAquaVolume volume;
    volume.Init({Ogre::Vector3(-1000, -1000, -500), Ogre::Vector3(1000, 1000, 15)}, Ogre::Vector3(20, 20, 20));
    return volume;
}

Ogre::Vector3 Heading(float yawDegrees, float pitchDegrees)
{
    return AnglesToDirection(yawDegrees * std::numbers::pi_v<float> / 180.0f, pitchDegrees * std::numbers::pi_v<float> / 180.0f);
}

// The turn about +z from one direction to another, in degrees.
float Turn(const Ogre::Vector3& from, const Ogre::Vector3& to)
{
    return std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y) * 180.0f / std::numbers::pi_v<float>;
}

float PitchDown(const Ogre::Vector3& direction)
{
    return -std::asin(direction.z) * 180.0f / std::numbers::pi_v<float>;
}

TEST(AquaVolumePlanTest, FarFromTheMiddleTheFishTurnsToItAndNearItSwimsOn)
{
    const CAquaVolume volume = OpenVolume();
    struct Case
    {
        float radius;
        float lowestTurn, highestTurn;
    };
    // Heading +y at (r, 0) the middle lies 90 degrees to the left; a full pull
    // turns by twice the yaw range at most.
    for (const Case& c : {Case{0, -12, 12}, Case{50, -12, 12}, Case{100, -12, 12}, Case{250, 40, 45},
             Case{400, 60, 60}, Case{900, 60, 60}}) {
        SCOPED_TRACE(c.radius);
        CSRand(11);
        const TFishPose start{Ogre::Vector3(c.radius, 0, -200), Ogre::Vector3::UNIT_Y};
        float sum = 0.0f;
        for (int n = 0; n < 200; ++n) {
            Ogre::Vector3 point, direction;
            ASSERT_TRUE(volume.PlanSegment(start, kFishBody, kAnchor, kLimits, Ogre::Vector2::ZERO, 1e25f, false, point, direction));
            const float turn = Turn(start.m_Direction, direction);
            ASSERT_GE(turn, c.lowestTurn - 1e-3f);
            ASSERT_LE(turn, c.highestTurn + 1e-3f);
            sum += turn;
            // The segment runs along the new direction, 1.76 body lengths long.
            EXPECT_NEAR((point - start.m_Position).length(), 1.76f * kFishBody.x, 1e-2f);
            EXPECT_TRUE((point - start.m_Position).normalisedCopy().positionEquals(direction, 1e-4f));
        }
        if (c.radius <= 100) {
            EXPECT_NEAR(sum / 200, 0.0f, 2.0f);
        }
    }
}

TEST(AquaVolumePlanTest, ThePitchChangesWithinItsRangeAndStaysWithin45Degrees)
{
    const CAquaVolume volume = OpenVolume();
    struct Case
    {
        float startPitch, biasPitch;
        float lowest, highest;
    };
    for (const Case& c : {Case{40, 12, 28, 45}, Case{-40, -12, -45, -28}, Case{0, 0, -12, 12}, Case{0, 30, -12, 12}}) {
        SCOPED_TRACE(testing::Message() << "start " << c.startPitch << " bias " << c.biasPitch);
        CSRand(12);
        const TFishPose start{Ogre::Vector3(0, 0, -200), Heading(90, c.startPitch)};
        float lowest = 90.0f, highest = -90.0f;
        for (int n = 0; n < 300; ++n) {
            Ogre::Vector3 point, direction;
            ASSERT_TRUE(volume.PlanSegment(start, kFishBody, kAnchor, kLimits, Ogre::Vector2(0, c.biasPitch), 1e25f, true, point, direction));
            lowest = std::min(lowest, PitchDown(direction));
            highest = std::max(highest, PitchDown(direction));
        }
        EXPECT_GE(lowest, c.lowest - 1e-2f);
        EXPECT_LE(highest, c.highest + 1e-2f);
        // A bias beyond the window reaches its edge.
        if (c.biasPitch != 0) {
            EXPECT_NEAR(c.biasPitch < 0 ? lowest : highest, c.biasPitch < 0 ? c.lowest : c.highest, 1e-2f);
        }
    }
}

TEST(AquaVolumePlanTest, TheFishTurnsTowardsTheMiddleTheShortWayRound)
{
    const CAquaVolume volume = OpenVolume();
    struct Case
    {
        Ogre::Vector3 position;
        Ogre::Vector3 heading;
    };
    // Yaws run from -90 to 270 degrees: the last two headings read 270 degrees
    // away from the middle's yaw, which is a short turn the other way.
    for (const Case& c : {Case{{-300, 0, -200}, {0, 1, 0}}, Case{{0, 300, -200}, {1, 0, 0}},
             Case{{300, 0, -200}, {0, -1, 0}}, Case{{-300, 0, -200}, {-0.01f, -1, 0}}}) {
        SCOPED_TRACE(testing::Message() << c.position << " heading " << c.heading);
        CSRand(13);
        const TFishPose start{c.position, c.heading.normalisedCopy()};
        const Ogre::Vector3 toMiddle = Ogre::Vector3(-c.position.x, -c.position.y, 0).normalisedCopy();
        for (int n = 0; n < 20; ++n) {
            Ogre::Vector3 point, direction;
            ASSERT_TRUE(volume.PlanSegment(start, kFishBody, kAnchor, kLimits, Ogre::Vector2::ZERO, 1e25f, false, point, direction));
            // Pulled by two thirds at 300: the full turn of 50 degrees.
            EXPECT_NEAR(std::fabs(Turn(start.m_Direction, direction)), 50.0f, 1e-2f);
            EXPECT_GT(direction.dotProduct(toMiddle), start.m_Direction.dotProduct(toMiddle) + 0.5f);
        }
    }
}

TEST(AquaVolumePlanTest, SearchesInABlockedVolumeEndAtOnce)
{
    CAquaVolume volume = OpenVolume();
    Ogre::Vector3 minimum, maximum;
    volume.GetBounds(minimum, maximum);
    volume.MarkSolid({minimum, maximum});
    const TFishPose start{Ogre::Vector3(0, 0, -200), Ogre::Vector3::UNIT_X};
    Ogre::Vector3 point, direction;
    // A yaw range beyond a half turn tries nothing more.
    for (const Ogre::Vector2& limits : {kLimits, Ogre::Vector2(1e30f, 1e30f), Ogre::Vector2(-30, -12)}) {
        SCOPED_TRACE(testing::Message() << limits);
        EXPECT_FALSE(volume.PlanSegment(start, kFishBody, kAnchor, limits, Ogre::Vector2::ZERO, 1e25f, false, point, direction));
        EXPECT_EQ(volume.FindOpenDirection(start, limits, kFishBody, kFishBody.x, 2.0f * kFishBody.x, kAnchor), Ogre::Vector3::ZERO);
    }
}

// A segment far longer than the body is wide fans by a turn that rounds to 0:
// only straight on is tried.
TEST(AquaVolumePlanTest, AFanWithoutATurnTriesOnlyStraightOn)
{
    constexpr float kLong = 1e6f;
    // 30 degrees either side, level.
    const Ogre::Vector2 kFan(30.0f, 0.0f);
    CAquaVolume volume;
    volume.Init({Ogre::Vector3(0, -1000, -500), Ogre::Vector3(3e6f, 1000, 15)}, Ogre::Vector3(1000, 1000, 1000));
    const TFishPose start{Ogre::Vector3(100, 0, -200), Ogre::Vector3::UNIT_X};
    EXPECT_TRUE(volume.FindOpenDirection(start, kFan, kFishBody, kFishBody.x, kLong, kAnchor).positionEquals(Ogre::Vector3::UNIT_X));
    volume.MarkSolid({Ogre::Vector3(5000, -1000, -500), Ogre::Vector3(5001, 1000, 15)});
    EXPECT_EQ(volume.FindOpenDirection(start, kFan, kFishBody, kFishBody.x, kLong, kAnchor), Ogre::Vector3::ZERO);
    // Segments shorter than the body is wide (no turn at all): straight on.
    for (const float length : {0.0f, 10.0f}) {
        EXPECT_TRUE(volume.FindOpenDirection(start, kFan, kFishBody, kFishBody.x, length, kAnchor).positionEquals(Ogre::Vector3::UNIT_X));
    }
}
} // namespace
