// What a fish swims for on each new plan: a goal kind drawn by weighted chance
// ("Air": up to the surface, head up; "Bottom": down to the bed, head slightly
// down; "Research": one of a few fixed spots in mid-water), each with fixed
// places, spreads and lengths. One goal set serves the whole school.
#pragma once

#include <OgreVector.h>

#include <map>
#include <utility>
#include <vector>

class TuningControl;

enum EFishGoalKind
{
    FISH_GOAL_AIR = 0,
    FISH_GOAL_BOTTOM = 1,
    FISH_GOAL_RESEARCH = 2,
};

struct TFishGoal
{
    // An EFishGoalKind; -1 when no kind could be drawn.
    int m_Kind = -1;
    // In normalised volume coordinates (0 to 1 along each axis of the volume).
    Ogre::Vector3 m_Centre = Ogre::Vector3::ZERO;
    // Goal points are drawn in centre +- spread.
    Ogre::Vector3 m_Spread = Ogre::Vector3::ZERO;
    // Fractions of the volume's extent within which a goal point is reached.
    Ogre::Vector3 m_Tolerance = Ogre::Vector3::ZERO;
    // Added to the fish's heading while it stays.
    Ogre::Vector3 m_DirectionBias = Ogre::Vector3::ZERO;
    // The last goal point drawn, in world coordinates (the trajectory writes it).
    Ogre::Vector3 m_ChosenPoint = Ogre::Vector3::ZERO;
    // The longest path the approach may take.
    float m_ApproachCap = 0.0f;
    // The path length of the stay.
    float m_StayLength = 0.0f;
};

struct TFishGoalParameters
{
    // Kind -> (max attain, length) as read; nothing uses them.
    std::map<int, std::pair<float, float>> m_KindValues;
    // Air, Bottom, Research.
    std::vector<float> m_Probabilities;
    // Normalised volume coordinates.
    std::vector<Ogre::Vector3> m_ResearchPoints;
};

class CFishGoals
{
public:
    CFishGoals();

    // Copies the parameters and normalises the probabilities.
    void SetParameters(const TFishGoalParameters& parameters);
    // One entry per kind (missing ones 0), divided by their sum; a sum of 0 or
    // less is logged and nothing is divided.
    void SetProbabilities(const std::vector<float>& probabilities);
    // Draws a kind by the probabilities and fills its goal.
    TFishGoal ChooseGoal() const;

    const std::vector<float>& GetProbabilities() const { return m_Probabilities; }

private:
    // Air, Bottom, Research: the order of the probabilities.
    std::vector<int> m_Kinds;
    std::map<int, std::pair<float, float>> m_KindValues;
    std::vector<float> m_Probabilities;
    std::vector<Ogre::Vector3> m_ResearchPoints;
};

// The goal parameters from the tuning values "Fish.Goals..."; a probability
// below 0.01 counts as 0.01.
TFishGoalParameters ReadFishGoalParameters(TuningControl& tuning);
