// The fish-made waves on a fake water and a scripted clock: when a contact
// bumps the water, how hard, and when a body splashes.
#include "pond/FishWaves.h"

#include "Engine/TuningControl/TuningControl.h"
#include "platform/crand.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class CFakeWater : public IFishWaveTarget
{
public:
    void AddDisturbance(const Ogre::Vector3& position, float strength) override { m_Bumps.push_back({position, strength}); }
    void Splash() override { ++m_Splashes; }

    struct TBump
    {
        Ogre::Vector3 m_Position;
        float m_Strength;
    };
    std::vector<TBump> m_Bumps;
    int m_Splashes = 0;
};

class FishWavesTest : public testing::Test
{
protected:
    void SetUp() override { CSRand(7); }

    // The ranges: strengths a..b, intervals c..d, per kind.
    void Ranges(const char* pKind, float strengthFrom, float strengthTo, float timeFrom, float timeTo)
    {
        const std::string prefix = std::string("FishWave") + pKind;
        m_Tuning.GetParameter(prefix + "WeightFrom").Set(strengthFrom);
        m_Tuning.GetParameter(prefix + "WeightTo").Set(strengthTo);
        m_Tuning.GetParameter(prefix + "TimeFrom").Set(timeFrom);
        m_Tuning.GetParameter(prefix + "TimeTo").Set(timeTo);
    }
    // The shipped ranges.
    void ShippedRanges()
    {
        Ranges("Emerge", 0.2f, 0.5f, 0.3f, 0.8f);
        Ranges("Dive", 1.0f, 1.5f, 0.0f, 0.0f);
        Ranges("Touch", 0.1f, 0.3f, 0.5f, 1.5f);
    }
    // Eight fish, three contacts each, all below the surface.
    void School()
    {
        m_Contacts.assign(24, TFishContact{});
        for (size_t i = 0; i < m_Contacts.size(); ++i) {
            m_Contacts[i].m_Kind = static_cast<int>(i % 3);
            m_Contacts[i].m_Position = Ogre::Vector3(static_cast<float>(i) * 10.0f, 5.0f, 0.0f);
        }
    }
    // One frame at time t; the bumps it made.
    size_t Frame(double t)
    {
        if (!m_Waves.IsStarted())
            m_Waves.Start(m_Tuning, m_Contacts.size());
        const size_t before = m_Water.m_Bumps.size();
        m_Waves.Update(m_Contacts, t, m_Water);
        return m_Water.m_Bumps.size() - before;
    }

    TuningControl m_Tuning;
    CFishWaves m_Waves;
    CFakeWater m_Water;
    std::vector<TFishContact> m_Contacts;
};
} // namespace

TEST_F(FishWavesTest, RangesAreReadOnceAtTheStart)
{
    ShippedRanges();
    School();
    Frame(0.0);
    EXPECT_EQ(m_Waves.GetTimers().size(), 24u);
    EXPECT_FLOAT_EQ(m_Waves.GetRanges()[0].m_IntervalTo, 0.8f);
    EXPECT_FLOAT_EQ(m_Waves.GetRanges()[1].m_StrengthTo, 1.5f);
    EXPECT_FLOAT_EQ(m_Waves.GetRanges()[2].m_StrengthFrom, 0.1f);
    // A later change of the values reaches nothing.
    Ranges("Touch", 9.0f, 9.0f, 9.0f, 9.0f);
    m_Contacts[2].m_Active = true;
    ASSERT_EQ(Frame(1.0), 1u);
    EXPECT_GE(m_Water.m_Bumps[0].m_Strength, 0.1f);
    EXPECT_LE(m_Water.m_Bumps[0].m_Strength, 0.3f);
    EXPECT_LE(m_Waves.GetTimers()[2].m_Countdown, 1.5f);
}

// Each contact kind at the shipped ranges, frame by frame over a scripted clock.
TEST_F(FishWavesTest, ContactsBumpTheWaterAtTheirPlaceWithinTheirRanges)
{
    ShippedRanges();
    School();
    Frame(0.0);
    // The face of fish 2 comes up: it bumps the water in that same frame, at
    // its place, within the emerge strengths, then waits 0.3 to 0.8 s.
    m_Contacts[3].m_Active = true;
    ASSERT_EQ(Frame(0.5), 1u);
    EXPECT_EQ(m_Water.m_Bumps[0].m_Position, m_Contacts[3].m_Position);
    EXPECT_GE(m_Water.m_Bumps[0].m_Strength, 0.2f);
    EXPECT_LE(m_Water.m_Bumps[0].m_Strength, 0.5f);
    const float wait = m_Waves.GetTimers()[3].m_Countdown;
    EXPECT_GE(wait, 0.3f);
    EXPECT_LE(wait, 0.8f);
    EXPECT_EQ(Frame(0.5 + wait * 0.5), 0u);
    EXPECT_EQ(Frame(0.5 + wait + 0.01), 1u);
    // Inactive contacts have touched neither the water nor their timers.
    for (size_t i = 0; i < 24; ++i) {
        if (i != 3) {
            EXPECT_FALSE(m_Waves.GetTimers()[i].m_bStarted) << i;
        }
    }
    EXPECT_EQ(m_Water.m_Splashes, 0);
}

// Intervals of 0 (the shipped dive): a bump and a splash in every frame the
// body is at the surface, none while it is under.
TEST_F(FishWavesTest, DiveContactDisturbsAndSplashesInEveryActiveFrame)
{
    ShippedRanges();
    School();
    const bool active[] = {false, true, true, true, false, false};
    int bumps = 0;
    double t = 0.0;
    for (const bool bActive : active) {
        m_Contacts[4].m_Active = bActive;
        bumps += static_cast<int>(Frame(t));
        t += 0.016;
    }
    EXPECT_EQ(bumps, 3);
    EXPECT_EQ(m_Water.m_Splashes, 3);
    for (const CFakeWater::TBump& bump : m_Water.m_Bumps) {
        EXPECT_GE(bump.m_Strength, 1.0f);
        EXPECT_LE(bump.m_Strength, 1.5f);
    }
    // Times 0 / 0 for a face too: every frame.
    Ranges("Emerge", 0.2f, 0.5f, 0.0f, 0.0f);
    CFishWaves fresh;
    fresh.Start(m_Tuning, m_Contacts.size());
    m_Contacts[4].m_Active = false;
    m_Contacts[0].m_Active = true;
    for (int i = 0; i < 5; ++i)
        fresh.Update(m_Contacts, 10.0 + 0.016 * i, m_Water);
    EXPECT_EQ(m_Water.m_Bumps.size(), 8u);
}

// The timer keeps the time of its last update while its contact is under, so
// a contact back after a longer gap than its interval fires at once; back
// sooner, it waits out the rest.
TEST_F(FishWavesTest, ContactBackAfterAGapCountsTheGap)
{
    Ranges("Touch", 0.1f, 0.3f, 1.0f, 1.0f);
    School();
    const struct
    {
        double m_Back;
        size_t m_Bumps;
    } cases[] = {{0.6, 0u}, {1.0, 1u}, {5.0, 1u}, {3600.0, 1u}};
    for (const auto& c : cases) {
        CFishWaves waves;
        waves.Start(m_Tuning, m_Contacts.size());
        m_Contacts[5].m_Active = true;
        waves.Update(m_Contacts, 100.0, m_Water);
        m_Contacts[5].m_Active = false;
        waves.Update(m_Contacts, 100.3, m_Water);
        m_Contacts[5].m_Active = true;
        const size_t before = m_Water.m_Bumps.size();
        waves.Update(m_Contacts, 100.0 + c.m_Back, m_Water);
        EXPECT_EQ(m_Water.m_Bumps.size() - before, c.m_Bumps) << c.m_Back;
    }
}

// A list that grows after the first frame (the timers sized then) and a
// contact of no known kind.
TEST_F(FishWavesTest, ContactsBeyondTheTimersOrOfUnknownKindAreSafe)
{
    ShippedRanges();
    Frame(0.0);
    EXPECT_TRUE(m_Waves.GetTimers().empty());
    School();
    m_Contacts[22].m_Active = true;
    EXPECT_EQ(Frame(0.1), 1u);
    EXPECT_EQ(m_Waves.GetTimers().size(), 24u);
    m_Contacts[22].m_Active = false;
    m_Contacts[9].m_Kind = 3;
    m_Contacts[9].m_Active = true;
    m_Contacts[10].m_Kind = -1;
    m_Contacts[10].m_Active = true;
    EXPECT_EQ(Frame(0.2), 0u);
}
