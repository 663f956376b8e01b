// Catmull-Rom segments walked by arc length, and direction <-> yaw/pitch.
#include "Engine/CatmullRomSegment.h"
#include "Engine/DirectionAngles.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CatmullRomSegmentTest, RunsThroughItsControlPointsByArcLength)
{
    CCatmullRomSegment segment;
    const Ogre::Vector3 p0(-1, 0, 0), p1(0, 0, 0), p2(4, 3, 0), p3(5, 5, 1);
    segment.SetPoints(p0, p1, p2, p3);
    EXPECT_EQ(segment.GetPoint(2), p2);
    EXPECT_EQ(segment.GetPoint(7), p0);
    EXPECT_GT(segment.GetLength(), 5.0f * 0.99f); // at least about the chord

    bool bFound = false;
    EXPECT_TRUE(segment.Evaluate(0.0f, &bFound).positionEquals(p1, 1e-5f));
    EXPECT_TRUE(bFound);
    EXPECT_TRUE(segment.Evaluate(1.0f, &bFound).positionEquals(p2, 1e-4f));
    EXPECT_TRUE(bFound);
    EXPECT_EQ(segment.Evaluate(1.5f, &bFound), p2);
    EXPECT_FALSE(bFound);

    // Equal steps of arc length are nearly equal distances along the curve, and
    // the direction is the unit tangent of travel.
    Ogre::Vector3 previous = segment.Evaluate(0.0f);
    for (int i = 1; i <= 20; ++i) {
        const Ogre::Vector3 point = segment.Evaluate(i / 20.0f);
        EXPECT_NEAR(previous.distance(point), segment.GetLength() / 20.0f, segment.GetLength() * 0.01f) << i;
        EXPECT_NEAR(segment.GetDirection().length(), 1.0f, 1e-5f);
        EXPECT_GT(segment.GetDirection().dotProduct(point - previous), 0.0f);
        previous = point;
    }
}

TEST(CatmullRomSegmentTest, CoincidentPointsGiveTheStartPoint)
{
    CCatmullRomSegment segment;
    // At the origin every distance is exactly 0; elsewhere only rounding is left.
    for (const Ogre::Vector3& p : {Ogre::Vector3::ZERO, Ogre::Vector3(2, 3, 4)}) {
        segment.SetPoints(p, p, p, p);
        EXPECT_FALSE(std::isnan(segment.GetLength()));
        for (float d : {0.0f, 0.3f, 1.0f}) {
            bool bFound = false;
            const Ogre::Vector3 point = segment.Evaluate(d, &bFound);
            EXPECT_TRUE(point.positionEquals(p, 1e-5f)) << p << " at " << d << ": " << point;
            EXPECT_TRUE(bFound);
            EXPECT_FALSE(segment.GetDirection().isNaN());
        }
    }
}

TEST(DirectionAnglesTest, AnglesOfDirectionsAndBack)
{
    float yaw = 123.0f;
    float pitch = 456.0f;
    DirectionToAngles(Ogre::Vector3(0, 0, 1), yaw, pitch);
    EXPECT_EQ(yaw, 123.0f); // straight up: nothing written
    EXPECT_EQ(pitch, 456.0f);

    struct SCase
    {
        Ogre::Vector3 m_Direction;
        float m_Yaw;
        float m_Pitch;
    };
    const float pi = static_cast<float>(M_PI);
    const SCase cases[] = {
        {Ogre::Vector3(-1, 0, 0), pi, 0.0f},
        {Ogre::Vector3(0, 1, 0), pi / 2, 0.0f},
        {Ogre::Vector3(1, 0, 0), 0.0f, 0.0f},
        {Ogre::Vector3(0.5f, 0.5f, -std::sqrt(0.5f)), pi / 4, pi / 4},
    };
    for (const SCase& c : cases) {
        DirectionToAngles(c.m_Direction, yaw, pitch);
        EXPECT_NEAR(yaw, c.m_Yaw, 1e-5f) << c.m_Direction;
        EXPECT_NEAR(pitch, c.m_Pitch, 1e-5f) << c.m_Direction;
        EXPECT_TRUE(AnglesToDirection(yaw, pitch).positionEquals(c.m_Direction, 1e-5f)) << c.m_Direction;
    }
    EXPECT_TRUE(AnglesToDirection(pi / 2, 0.0f).positionEquals(Ogre::Vector3(0, 1, 0), 1e-6f));

    // A unit vector a rounding step long gives angles, not NaN.
    DirectionToAngles(Ogre::Vector3(1e-4f, 0, 1.0000001f), yaw, pitch);
    EXPECT_FALSE(std::isnan(pitch));
}
