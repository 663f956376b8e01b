// Drawing a fish's goal, and the goal parameters from the tuning tree.
#include "pond/FishGoals.h"
#include "pond/FishRandom.h"

#include "Engine/TuningControl/TuningControl.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Every goal may take this long to approach.
constexpr float kApproachCap = 2000.0f;
// The kinds' names in the tuning keys, in kind order.
const char* const kKindNames[] = {"Air", "Bottom", "Research"};
} // namespace

// The kind order set here (Air, Bottom, Research) is the index order of the probabilities and of
// kKindNames. Until probabilities are set, ChooseGoal finds no kind and returns a goal of kind -1.
CFishGoals::CFishGoals()
    : m_Kinds{FISH_GOAL_AIR, FISH_GOAL_BOTTOM, FISH_GOAL_RESEARCH}
{
}

void CFishGoals::SetParameters(const TFishGoalParameters& parameters)
{
    m_KindValues = parameters.m_KindValues;
    m_ResearchPoints = parameters.m_ResearchPoints;
    SetProbabilities(parameters.m_Probabilities);
}

void CFishGoals::SetProbabilities(const std::vector<float>& probabilities)
{
    m_Probabilities = probabilities;
    // Missing entries are padded with 0 and extra ones dropped, so there is exactly one weight per
    // kind.
    m_Probabilities.resize(m_Kinds.size(), 0.0f);
    float sum = 0.0f;
    for (const float probability : m_Probabilities)
        sum += probability;
    // For example {2, 1, 1} sums to 4 and becomes {0.5, 0.25, 0.25}. A NaN sum also fails this
    // test.
    if (sum > 0.0f) {
        for (float& probability : m_Probabilities)
            probability /= sum;
        return;
    }
    // With a sum of 0 or less, the weights are kept undivided and only logged.
    std::string entries;
    for (const float probability : m_Probabilities)
        entries += FormatString(" %02f", probability);
    EngineLog(FormatString("Error: Bad sum of fish goal probabilities %f [probs: %s]", sum, entries.c_str()));
}

TFishGoal CFishGoals::ChooseGoal() const
{
    // The draw is matched against the running sum of the weights. With {0.5, 0.25, 0.25} and u =
    // 0.6, the sum reaches 0.5 (below u) and then 0.75, so Bottom is chosen.
    const float u = RandomFraction();
    int chosen = -1;
    float sum = 0.0f;
    for (size_t n = 0; n < m_Kinds.size() && n < m_Probabilities.size(); ++n) {
        sum += m_Probabilities[n];
        if (sum >= u) {
            chosen = static_cast<int>(n);
            break;
        }
    }
    // The normalised sum may round to just below a draw of 1.
    for (size_t n = m_Probabilities.size(); chosen < 0 && n-- > 0;) {
        // Scanning from the end, this takes the last kind with a positive weight.
        if (m_Probabilities[n] > 0.0f && n < m_Kinds.size())
            chosen = static_cast<int>(n);
    }

    TFishGoal goal;
    // A kind of -1 falls to the default branch, which logs and returns a goal with all-zero
    // fields.
    goal.m_Kind = chosen >= 0 ? m_Kinds[static_cast<size_t>(chosen)] : -1;
    switch (goal.m_Kind) {
    case FISH_GOAL_AIR:
        goal.m_Centre = Ogre::Vector3(0.5f, 0.5f, 1.0f);
        goal.m_Spread = Ogre::Vector3(0.5f, 0.5f, 0.1f);
        goal.m_Tolerance = Ogre::Vector3(1.0f, 1.0f, 0.2f);
        goal.m_DirectionBias = Ogre::Vector3(0.0f, 0.0f, 3.5f);
        goal.m_ApproachCap = kApproachCap;
        // A draw of 0.5 gives (0.11 + 0.1) * 1000 = 210.
        goal.m_StayLength = (0.11f + 0.2f * RandomFraction()) * 1000.0f;
        break;
    case FISH_GOAL_BOTTOM:
        goal.m_Centre = Ogre::Vector3(0.5f, 0.5f, 0.0f);
        goal.m_Spread = Ogre::Vector3(0.5f, 0.5f, 0.06f);
        goal.m_Tolerance = Ogre::Vector3(1.0f, 1.0f, 0.48f);
        goal.m_DirectionBias = Ogre::Vector3(0.0f, 0.0f, -0.5f);
        goal.m_ApproachCap = kApproachCap;
        goal.m_StayLength = 900.0f;
        break;
    // Research sets no direction bias, so the heading is left untilted while staying.
    case FISH_GOAL_RESEARCH:
        // Without research points the middle of the volume is the spot.
        goal.m_Centre = m_ResearchPoints.empty()
            ? Ogre::Vector3(0.5f, 0.5f, 0.5f)
            : m_ResearchPoints[static_cast<size_t>(CRand()) % m_ResearchPoints.size()];
        goal.m_Spread = Ogre::Vector3(0.05f, 0.05f, 0.05f);
        goal.m_Tolerance = Ogre::Vector3(0.1f, 0.1f, 0.1f);
        goal.m_ApproachCap = kApproachCap;
        goal.m_StayLength = 1200.0f;
        break;
    default:
        EngineLog("Unknown fish goal type\n");
        break;
    }
    return goal;
}

TFishGoalParameters ReadFishGoalParameters(TuningControl& tuning)
{
    TFishGoalParameters parameters;
    // These five points are what SetParameters copies into the goal set for Research goals.
    parameters.m_ResearchPoints = {Ogre::Vector3(0.5f, 0.5f, 0.5f), Ogre::Vector3(0.7f, 0.5f, 0.5f),
        Ogre::Vector3(0.5f, 0.4f, 0.6f), Ogre::Vector3(0.3f, 0.4f, 0.6f), Ogre::Vector3(0.35f, 0.6f, 0.3f)};
    for (const char* pName : kKindNames) {
        const std::string key = std::string("Fish.Goals.Probabilities.") + pName;
        float probability = tuning.GetParameter(key).Get();
        // Every kind keeps a small chance, and the sum stays a number.
        if (!std::isfinite(probability)) {
            EngineLog(FormatString("Fish goals: %s %f is no probability, 0.01 taken", key.c_str(), probability));
            probability = 0.01f;
        }
        // NaN was replaced above because std::max(NaN, 0.01f) returns NaN. Here a weight of -3
        // becomes 0.01.
        parameters.m_Probabilities.push_back(std::max(probability, 0.01f));
    }
    // The kind index 0 to 2 keys m_KindValues in kKindNames order; ChooseGoal reads none of these
    // values.
    for (int kind = 0; kind < 3; ++kind) {
        const std::string name = kKindNames[kind];
        parameters.m_KindValues[kind] = {tuning.GetParameter("Fish.Goals.MaxAttain." + name).Get(),
            tuning.GetParameter("Fish.Goals.Lengths." + name).Get()};
    }
    return parameters;
}
