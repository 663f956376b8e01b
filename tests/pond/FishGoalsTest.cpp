// The goal draw: kinds by their weights, what each kind sets, and the weights
// as the tuning tree gives them.
#include "FishLogLines.h"
#include "pond/FishGoals.h"

#include "Engine/TuningControl/TuningControl.h"
#include "platform/crand.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <set>
#include <string>

namespace
{
// Each draw adds 1 / kDraws to its kind's share, so 100000 draws make a sampling error far below
// the 0.01 the tests allow.
constexpr int kDraws = 100000;

// A kind outside 0 to 2 fails the test and adds to no share.
std::array<double, 3> KindShares(const CFishGoals& goals)
{
    std::array<double, 3> shares{};
    for (int n = 0; n < kDraws; ++n) {
        const int kind = goals.ChooseGoal().m_Kind;
        EXPECT_TRUE(kind >= 0 && kind < 3) << kind;
        if (kind >= 0 && kind < 3)
            shares[static_cast<size_t>(kind)] += 1.0 / kDraws;
    }
    return shares;
}

// The weights are normalised: {2, 1, 1} gives 0.5, 0.25 and 0.25, and {0, 0, 4} puts every draw on
// the third kind.
TEST(FishGoalsTest, KindsAreDrawnByTheirWeights)
{
    struct Case
    {
        std::vector<float> weights;
        std::array<double, 3> shares;
    };
    for (const Case& c : {Case{{2, 1, 1}, {0.5, 0.25, 0.25}}, Case{{0.3f, 0.2f, 0.5f}, {0.3, 0.2, 0.5}},
             // Missing weights count 0.
             Case{{1}, {1, 0, 0}}, Case{{0, 0, 4}, {0, 0, 1}}}) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.weights));
        // Each case reseeds, so its shares do not depend on the draws of the cases before it.
        CSRand(16);
        CFishGoals goals;
        goals.SetProbabilities(c.weights);
        const std::array<double, 3> shares = KindShares(goals);
        for (size_t kind = 0; kind < 3; ++kind)
            EXPECT_NEAR(shares[kind], c.shares[kind], 0.01) << kind;
    }
}

// Weights whose normalised float sum is 0.99999994: a draw of exactly 1 (the
// first number after seed 30091 is 32767) passes them all.
TEST(FishGoalsTest, ADrawOfOneStillGivesTheLastLikelyKind)
{
    CFishLogLines log;
    CFishGoals goals;
    // These normalise to 1/12, 10/12 and 1/12. In float they add up to just under 1, as the
    // comment above says.
    goals.SetProbabilities({1, 10, 1});
    CSRand(30091);
    // A draw of 1 is above every cumulative weight, yet it must still land on the last kind with a
    // weight, not on an unknown one.
    EXPECT_EQ(goals.ChooseGoal().m_Kind, FISH_GOAL_RESEARCH);
    EXPECT_FALSE(log.Contains("Unknown fish goal type"));
    // No weights at all: nothing to draw, and the log says so.
    CFishGoals empty;
    // Goals never given probabilities have nothing to draw. They return kind -1 and log.
    EXPECT_EQ(empty.ChooseGoal().m_Kind, -1);
    EXPECT_TRUE(log.Contains("Unknown fish goal type"));
    // All-zero weights cannot be normalised. The log line shows their sum and each weight with six
    // decimals.
    empty.SetProbabilities({0, 0, 0});
    EXPECT_TRUE(log.Contains("Error: Bad sum of fish goal probabilities 0.000000 [probs:  0.000000 0.000000 0.000000]"));
}

// The seed is fixed, and 3000 draws at equal weights give about 1000 of each kind. That is enough
// to reach both research spots and both ends of the air stay's range.
TEST(FishGoalsTest, EachKindLiesWhereItBelongsAndResearchVisitsEverySpot)
{
    CSRand(5);
    CFishGoals goals;
    TFishGoalParameters parameters;
    parameters.m_Probabilities = {1, 1, 1};
    parameters.m_ResearchPoints = {Ogre::Vector3(0.5f, 0.5f, 0.5f), Ogre::Vector3(0.7f, 0.5f, 0.5f)};
    goals.SetParameters(parameters);
    std::set<float> researchX;
    float shortestAir = 1e9f, longestAir = 0.0f;
    for (int n = 0; n < 3000; ++n) {
        const TFishGoal goal = goals.ChooseGoal();
        EXPECT_EQ(goal.m_ApproachCap, 2000.0f);
        switch (goal.m_Kind) {
        case FISH_GOAL_AIR:
            // Up at the surface, head up while there.
            EXPECT_FLOAT_EQ(goal.m_Centre.z - goal.m_Spread.z, 0.9f);
            EXPECT_GT(goal.m_DirectionBias.z, 0.0f);
            shortestAir = std::min(shortestAir, goal.m_StayLength);
            longestAir = std::max(longestAir, goal.m_StayLength);
            break;
        case FISH_GOAL_BOTTOM:
            EXPECT_EQ(goal.m_Centre.z, 0.0f);
            EXPECT_LT(goal.m_DirectionBias.z, 0.0f);
            EXPECT_EQ(goal.m_StayLength, 900.0f);
            break;
        case FISH_GOAL_RESEARCH:
            researchX.insert(goal.m_Centre.x);
            EXPECT_EQ(goal.m_StayLength, 1200.0f);
            break;
        default:
            ADD_FAILURE() << goal.m_Kind;
        }
    }
    EXPECT_EQ(researchX, (std::set<float>{0.5f, 0.7f}));
    // The air stay lengths must reach close to both 110 and 310, showing they are drawn across
    // that range.
    EXPECT_GE(shortestAir, 110.0f);
    EXPECT_LT(shortestAir, 115.0f);
    EXPECT_LE(longestAir, 310.0f);
    EXPECT_GT(longestAir, 305.0f);
}

TEST(FishGoalsTest, TuningWeightsBelowOnePercentCountAsOnePercent)
{
    CFishLogLines log;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::array<float, 3> values;
        std::array<float, 3> shares;
        bool bLogged;
    };
    // Each value below 0.01, including zero and negatives, counts as 0.01 before normalising. So
    // {-4, 0.001, 0.01} becomes three equal shares. Infinity and NaN are logged and also count as
    // 0.01: 0.01, 0.01 and 0.02 out of 0.04 give 0.25, 0.25 and 0.5.
    for (const Case& c : {Case{{0, 0, 0}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}, false},
             Case{{-4, 0.001f, 0.01f}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}, false},
             Case{{0.3f, 0.2f, 0.5f}, {0.3f, 0.2f, 0.5f}, false}, Case{{0.98f, 0, 0}, {0.98f, 0.01f, 0.01f}, false},
             Case{{inf, nan, 0.02f}, {0.25f, 0.25f, 0.5f}, true}}) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.values));
        // Clearing per case makes the logging check apply to this case's values alone.
        log.Clear();
        TuningControl tuning;
        const char* const names[] = {"Air", "Bottom", "Research"};
        for (size_t kind = 0; kind < 3; ++kind)
            tuning.GetParameter(std::string("Fish.Goals.Probabilities.") + names[kind]).Assign(c.values[kind], false);
        tuning.GetParameter("Fish.Goals.Lengths.Bottom").Assign(7, false);
        const TFishGoalParameters parameters = ReadFishGoalParameters(tuning);
        // The tree sets no research points here, and five are still expected.
        EXPECT_EQ(parameters.m_ResearchPoints.size(), 5u);
        // The Bottom length assigned in the tree comes through as the second value of that kind's
        // entry.
        EXPECT_EQ(parameters.m_KindValues.at(FISH_GOAL_BOTTOM).second, 7.0f);
        CFishGoals goals;
        goals.SetParameters(parameters);
        for (size_t kind = 0; kind < 3; ++kind)
            EXPECT_NEAR(goals.GetProbabilities()[kind], c.shares[kind], 1e-6f) << kind;
        EXPECT_EQ(log.Contains("is no probability"), c.bLogged);
    }
}
} // namespace
