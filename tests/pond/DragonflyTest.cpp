// The dragonflies' flight on a scripted frame clock, without nodes or a
// camera: the timeline of one appearance, the turn's sign, the degenerate
// ranges and ten minutes of flight.
#include "pond/Dragonfly.h"

#include "Engine/FrameTimer.h"
#include "platform/crand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <cstdint>

namespace
{
class DragonflyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_pFrameTimer = new CFrameTimer([this] { return m_Now; });
        CSRand(7);
        m_Flight = std::make_unique<CDragonfly>();
        m_Forward.m_fMaxAngle = 60.0f * Ogre::Math::PI / 180.0f;
        m_Flight->AddDragonfly({});
        m_Flight->SetPointSelectionFunctor(&m_Forward);
        m_Flight->SetFlightArea({-400, -300, 200}, {400, 300, 200});
        m_Flight->SetSegmentLength(80, 200);
        m_Flight->SetMoveSpeed(120, 260);
        m_Flight->SetStayTime(0.5f, 2.5f);
        m_Flight->SetRotationSpeed(270.0f * Ogre::Math::PI / 180.0f);
        m_Flight->SetTimeToDisappear(1e9f);
        m_Flight->SetAppearTime(8, 25);
    }
    void TearDown() override
    {
        m_Flight.reset();
        delete g_pFrameTimer;
        g_pFrameTimer = nullptr;
    }
    // One frame of ms milliseconds.
    void Frame(std::uint64_t ms = 20)
    {
        m_Now += ms;
        g_pFrameTimer->Step();
        m_Flight->Update(nullptr);
    }
    bool OnEdge(const Ogre::Vector3& p) const
    {
        return p.x == -400 || p.x == 400 || p.y == -300 || p.y == 300;
    }

    std::uint64_t m_Now = 1000;
    CFlyForwardFunctor m_Forward;
    std::unique_ptr<CDragonfly> m_Flight;
};

bool Finite(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

TEST_F(DragonflyTest, AppearsOnTheEdgeTurnsFliesHoversAndTurnsOnFromWhereItStopped)
{
    const float delay = m_Flight->GetAppearDelay();
    ASSERT_GE(delay, 8.0f);
    ASSERT_LE(delay, 25.0f);
    // Hidden until the delay has passed.
    while (static_cast<float>(m_Now - 1000) / 1000.0f < delay - 0.05f) {
        Frame();
        ASSERT_FALSE(m_Flight->IsVisible());
    }
    for (int i = 0; i < 10 && !m_Flight->IsVisible(); ++i)
        Frame();
    ASSERT_TRUE(m_Flight->IsVisible());
    EXPECT_EQ(m_Flight->GetState(), "FlyRotate");
    EXPECT_FALSE(m_Flight->IsFlying());
    EXPECT_TRUE(OnEdge(m_Flight->GetSegmentStart())) << m_Flight->GetSegmentStart();
    EXPECT_EQ(m_Flight->GetCurrentPosition(), m_Flight->GetSegmentStart());
    EXPECT_NEAR(m_Flight->GetTurnDuration(), std::fabs(m_Flight->GetTurnAngle()) / (1.5f * Ogre::Math::PI), 1e-5f);

    // The turn, then the flight along the segment.
    while (!m_Flight->IsFlying())
        Frame();
    const Ogre::Vector3 start = m_Flight->GetSegmentStart();
    const Ogre::Vector3 end = m_Flight->GetSegmentEnd();
    const float length = start.distance(end);
    EXPECT_GE(length, 79.9f);
    EXPECT_LE(length, 200.1f);
    const float duration = m_Flight->GetStateDuration();
    EXPECT_GE(duration, length / 260.0f - 1e-4f);
    EXPECT_LE(duration, length / 120.0f + 1e-4f);
    Frame(100);
    const Ogre::Vector3 along = m_Flight->GetCurrentPosition() - start;
    EXPECT_NEAR(along.normalisedCopy().dotProduct((end - start).normalisedCopy()), 1.0f, 1e-4f);
    while (m_Flight->GetState() == "FlyRotate")
        Frame();
    // Hovering where the flight stopped, for the drawn time.
    EXPECT_EQ(m_Flight->GetState(), "Stay");
    const Ogre::Vector3 stop = m_Flight->GetCurrentPosition();
    EXPECT_LT(stop.distance(end), 260.0f * 0.021f);
    const float stay = m_Flight->GetStateDuration();
    EXPECT_GE(stay, 0.5f);
    EXPECT_LE(stay, 2.5f);
    int frames = 0;
    while (m_Flight->GetState() == "Stay") {
        Frame();
        ++frames;
        ASSERT_EQ(m_Flight->GetCurrentPosition(), stop);
    }
    EXPECT_NEAR(frames * 0.02f, stay, 0.021f);
    // The next turn starts where it stopped, heading on from the last flight.
    EXPECT_EQ(m_Flight->GetState(), "FlyRotate");
    EXPECT_EQ(m_Flight->GetSegmentStart(), stop);
    EXPECT_FALSE(m_Flight->IsFlying());
}

// Facing +y (no node turned yet), a target to the left (-x) turns it
// anticlockwise about +z (a positive angle), one to the right clockwise, by
// the angle between the heading and the target.
TEST_F(DragonflyTest, TurnsTowardsTargetsOnEitherSide)
{
    int left = 0, right = 0;
    for (int i = 0; i < 40; ++i) {
        m_Flight->SetAppearTime(0, 0);
        Frame();
        ASSERT_TRUE(m_Flight->IsVisible());
        const Ogre::Vector3 d = (m_Flight->GetSegmentEnd() - m_Flight->GetSegmentStart()).normalisedCopy();
        const float angle = m_Flight->GetTurnAngle();
        EXPECT_NEAR(std::fabs(angle), std::acos(std::clamp(d.y, -1.0f, 1.0f)), 1e-4f);
        if (d.x < -1e-3f) {
            EXPECT_GT(angle, 0.0f) << d;
            ++left;
        } else if (d.x > 1e-3f) {
            EXPECT_LT(angle, 0.0f) << d;
            ++right;
        }
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

TEST_F(DragonflyTest, DegenerateRangesGiveNoNaNAndTheFlightGoesOn)
{
    const struct
    {
        float m_Length, m_Speed, m_Rotation;
    } cases[] = {{0, 200, 4}, {100, 0, 4}, {0, 0, 0}, {100, 200, 0}};
    for (const auto& c : cases) {
        m_Flight->SetSegmentLength(c.m_Length, c.m_Length);
        m_Flight->SetMoveSpeed(c.m_Speed, c.m_Speed);
        m_Flight->SetRotationSpeed(c.m_Rotation);
        m_Flight->SetAppearTime(0, 0);
        int stays = 0;
        for (int i = 0; i < 500; ++i) {
            Frame();
            ASSERT_TRUE(Finite(m_Flight->GetCurrentPosition())) << c.m_Length << " " << c.m_Speed;
            ASSERT_TRUE(Finite(m_Flight->GetSegmentEnd()));
            ASSERT_TRUE(std::isfinite(m_Flight->GetTurnAngle()));
            stays += m_Flight->GetState() == "Stay";
        }
        // Only a turn that can never end (rotation speed 0) keeps it from hovering.
        if (c.m_Rotation > 0.0f || m_Flight->GetTurnAngle() == 0.0f) {
            EXPECT_GT(stays, 0) << c.m_Length << " " << c.m_Speed;
        }
    }
}

// Each flight takes a new segment from where the last one ended, whatever the
// length drawn: a negative one (the pond holds its keys at 0, a caller may
// not) must not fly the same segment again for ever.
TEST_F(DragonflyTest, EveryFlightTakesANewSegmentWhateverItsLength)
{
    for (const float length : {120.0f, -30.0f, -120.0f}) {
        m_Flight->SetSegmentLength(length, length);
        m_Flight->SetAppearTime(0, 0);
        std::vector<Ogre::Vector3> ends;
        for (int i = 0; i < 3000; ++i) {
            Frame();
            const Ogre::Vector3 end = m_Flight->GetSegmentEnd();
            if (ends.empty() || ends.back() != end) {
                ASSERT_TRUE(ends.empty() || std::find(ends.begin(), ends.end(), end) == ends.end())
                    << length << ": " << end << " flown again";
                ends.push_back(end);
            }
        }
        EXPECT_GE(ends.size(), 5u) << length;
    }
}

// Heading straight at its target, a turn takes no time even at a turning
// speed of 0 (not 0 / 0), and the flight starts on the next frame.
TEST_F(DragonflyTest, ATurnOfNoAngleTakesNoTimeEvenAtSpeedZero)
{
    // A line of an area along y: the first target lies straight ahead or behind.
    m_Flight->SetFlightArea({0, -300, 200}, {0, 300, 200});
    m_Forward.m_fMaxAngle = 0.0f;
    m_Flight->SetRotationSpeed(0.0f);
    int straight = 0;
    for (int i = 0; i < 20; ++i) {
        m_Flight->SetAppearTime(0, 0);
        Frame();
        ASSERT_TRUE(m_Flight->IsVisible());
        if (m_Flight->GetTurnAngle() != 0.0f)
            continue;
        ++straight;
        EXPECT_EQ(m_Flight->GetTurnDuration(), 0.0f);
        Frame();
        EXPECT_TRUE(m_Flight->IsFlying());
        EXPECT_TRUE(std::isfinite(m_Flight->GetStateDuration()));
    }
    EXPECT_GT(straight, 0);
}

TEST_F(DragonflyTest, OutOfViewLongerThanTheLimitHidesItMidFlight)
{
    m_Flight->SetTimeToDisappear(0.5f);
    m_Flight->SetAppearTime(0, 0);
    Frame();
    ASSERT_TRUE(m_Flight->IsVisible());
    // No camera sees it: gone once the limit has passed, whatever it was doing.
    int frames = 1;
    while (m_Flight->IsVisible()) {
        Frame();
        ++frames;
        ASSERT_LT(frames, 100);
    }
    EXPECT_NEAR(frames * 0.02f, 0.52f, 0.03f);
}

TEST_F(DragonflyTest, NoDragonfliesNoWork)
{
    CDragonfly empty;
    empty.SetAppearTime(0, 0);
    for (int i = 0; i < 10; ++i) {
        m_Now += 20;
        g_pFrameTimer->Step();
        empty.Update(nullptr);
    }
    EXPECT_FALSE(empty.IsVisible());
    EXPECT_EQ(empty.GetCurrent(), nullptr);
}

TEST(DragonflyWingSound, VolumeFallsOffFromTheAreasMiddle)
{
    const struct
    {
        float m_Distance, m_Factor;
    } cases[] = {{0, 1}, {199.9f, 1}, {200, 1}, {275, 1 - std::sin(Ogre::Math::PI / 4)}, {349.9f, 0}, {350, 0}, {1000, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(CDragonfly::WingVolumeFactor(c.m_Distance), c.m_Factor, 2e-3f) << c.m_Distance;
}

// Ten minutes at 50 frames a second: at most one in the air (there is one
// controller), always inside the area widened by its reach or coming in from
// the edge, appearances at gaps within the appear range plus the time out of
// view, and never a NaN.
TEST_F(DragonflyTest, TenMinutesOfFlight)
{
    m_Flight->SetTimeToDisappear(3.0f);
    m_Flight->SetAppearTime(8, 25);
    std::vector<double> gaps;
    double hiddenSince = 0.0;
    bool bWasVisible = false;
    // A segment ends at most its longest length out of the area.
    const float reach = 200.0f;
    for (int i = 0; i < 10 * 60 * 50; ++i) {
        Frame();
        const double now = static_cast<double>(m_Now - 1000) / 1000.0;
        const Ogre::Vector3 p = m_Flight->GetCurrentPosition();
        ASSERT_TRUE(Finite(p));
        if (m_Flight->IsVisible()) {
            EXPECT_GE(p.x, -400 - reach);
            EXPECT_LE(p.x, 400 + reach);
            EXPECT_GE(p.y, -300 - reach);
            EXPECT_LE(p.y, 300 + reach);
            EXPECT_FLOAT_EQ(p.z, 200.0f);
            if (!bWasVisible && i > 0)
                gaps.push_back(now - hiddenSince);
        } else if (bWasVisible) {
            hiddenSince = now;
        }
        bWasVisible = m_Flight->IsVisible();
    }
    // Out of view always (no camera): each flight lasts just past 3 s.
    ASSERT_GE(gaps.size(), 15u);
    for (double gap : gaps) {
        EXPECT_GE(gap, 8.0 - 0.05);
        EXPECT_LE(gap, 25.0 + 0.05);
    }
}
