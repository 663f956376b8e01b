// One fish's plan: a path from the border of the camera's view to its goal,
// a stay around the goal, and on until it leaves the view again; built one
// free-path search per planning step, checked against the other fish and the
// view, then reserved in the navigation volume while the fish swims it.
// Answers which goal and phase a distance along the plan belongs to.
#pragma once

#include "pond/FishGoals.h"
#include "pond/FishPath.h"

#include "pond/AquaVolume.h"

#include <cstdint>
#include <utility>
#include <vector>

class IFishCamera;

// The trajectory block of the fish settings, in the tuning tree's order.
struct TFishTrajectoryParameters
{
    float m_YawRange = 0.0f;   // degrees per segment
    float m_PitchRange = 0.0f; // degrees per segment
    float m_ShadowVisibleDisplX = 0.0f;
    float m_ShadowVisibleDisplY = 0.0f;
    float m_SizeFactor = 0.0f;
    // The visible rectangle's margins around the camera, scene units.
    std::int32_t m_Left = 0;
    std::int32_t m_Top = 0;
    std::int32_t m_Right = 0;
    std::int32_t m_Bottom = 0;
};

// "Error in Fish, line N": the fish's consistency checks.
void LogFishError(unsigned line);

class CFishTrajectory
{
public:
    CFishTrajectory(CAquaVolume* pVolume, std::vector<TFishGoal>& goals, const Ogre::Vector3& bodySize, int ownerId,
        float anchor, float maxPlanLength);

    // One planning step: at most one free-path search.
    void Update();
    // Checks a complete plan against solids, other fish's cells and the
    // view, and reserves its cells when it passes.
    bool Validate();
    void Reset();
    void MarkCells(bool bMark);
    // A start point on the border of the visible rectangle, clear of other
    // fish and of solids; false when none was found in a bounded number of
    // tries.
    bool GetUnvisible(Ogre::Vector3& point);
    bool IsGoalReached();
    Ogre::Vector3 PickGoalPoint();
    float GetLengthInPhase();
    void SetPhaseLength(float length);

    // Which goal a distance belongs to, with a weight: 0 in an approach, 1
    // (or, smooth, rising to 1 mid-way) in a stay.
    std::pair<const TFishGoal*, float> GetGoalAt(float t, bool bSmooth);
    // (goal index, stay) of the phase holding t.
    std::pair<int, bool> GetPhaseAt(float t);
    float GetPhaseFraction(float t, bool bIncludeApproach);
    // The path's pose with the goal's direction bias added.
    TFishPose GetPose(float t, bool bSmooth);
    // Strictly inside the rectangle around the camera.
    bool IsInsideVisibleRect(const Ogre::Vector3& point) const;

    void SetParameters(const TFishTrajectoryParameters& parameters) { m_Parameters = parameters; }
    void SetVolume(CAquaVolume* pVolume) { m_pVolume = pVolume; }
    void SetCamera(const IFishCamera* pCamera) { m_pCamera = pCamera; }
    const IFishCamera* GetCamera() const { return m_pCamera; }
    CAquaVolume* GetVolume() const { return m_pVolume; }
    bool IsComplete() const { return m_Complete; }
    CFishPath& GetPath() { return m_Path; }
    int GetGoalIndex() const { return m_GoalIndex; }
    bool IsInStay() const { return m_Stay; }
    const Ogre::Vector3& GetGoalPoint() const { return m_GoalPoint; }
    const std::vector<std::pair<float, float>>& GetPhaseLengths() const { return m_PhaseLengths; }
    TAquaBox MakeBox(const TFishPose& pose) const;

private:
    bool IsAfterGoals() const { return m_GoalIndex >= static_cast<int>(m_Goals.size()); }
    void Advance();
    // The phase lengths in visiting order; past the list, an error and 0.
    float RecordedLength(int goalIndex, bool bStay) const;

    TFishTrajectoryParameters m_Parameters;
    float m_Anchor;
    const IFishCamera* m_pCamera = nullptr;
    int m_GoalIndex = 0;
    bool m_Stay = false;
    std::vector<std::pair<float, float>> m_PhaseLengths;
    Ogre::Vector3 m_GoalPoint = Ogre::Vector3::ZERO;
    bool m_Complete = false;
    CFishPath m_Path;
    std::vector<TFishGoal>& m_Goals;
    CAquaVolume* m_pVolume;
    Ogre::Vector3 m_BodySize;
    float m_MaxPlanLength;
    int m_OwnerId;
    int m_SavedGoalKind = -1;
    Ogre::Vector3 m_SavedGoalPoint = Ogre::Vector3::ZERO;
    // The path's sample distances, kept so that checks allocate nothing.
    std::vector<float> m_SampleDistances;
};
