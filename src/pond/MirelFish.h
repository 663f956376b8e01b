// One fish of the school: plans while hidden (at most ten planning steps a
// frame), then swims its accepted plan at its profile's speed, releasing the
// navigation cells behind its tail, and starts again with a new goal near the
// plan's end. Its body is reached through IFishBody.
#pragma once

#include "pond/FishGoals.h"
#include "pond/FishSpeedProfile.h"
#include "pond/FishTrajectory.h"
#include "pond/IFishBody.h"

#include <memory>
#include <vector>

class CAquaVolume;

class CMirelFish
{
public:
    // bodySize is (L, W, H); pContacts the fish's three contact records.
    CMirelFish(CAquaVolume* pVolume, CFishGoals* pGoals, const Ogre::Vector3& bodySize, int number,
        const FishBodyFactory& makeBody, TFishContact* pContacts);

    void Update();
    void Restart();
    void ChooseNewGoal();
    void SetVolume(CAquaVolume* pVolume) { m_Trajectory.SetVolume(pVolume); }
    void SetCamera(const IFishCamera* pCamera);
    void SetDepthBias(float bias) { m_pBody->SetDepthBias(bias); }
    Ogre::Vector3 GetHeadPosition() const { return m_pBody->GetHeadPosition(); }
    void ApplyParameters(const TFishSpeedParameters& speed, const TFishTrajectoryParameters& trajectory);

    CFishTrajectory& GetTrajectory() { return m_Trajectory; }
    CFishSpeedProfile& GetSpeedProfile() { return m_SpeedProfile; }
    IFishBody& GetBody() { return *m_pBody; }
    const std::vector<TFishGoal>& GetGoals() const { return m_Goals; }
    float GetDistance() const { return m_Distance; }
    int GetNumber() const { return m_Number; }

private:
    // Declared before the trajectory, which keeps a reference to it.
    std::vector<TFishGoal> m_Goals;
    CFishTrajectory m_Trajectory;
    CFishSpeedProfile m_SpeedProfile;
    float m_SpeedScale = 1.0f;
    CFishGoals* m_pGoals;
    float m_Distance = 0.0f;
    std::unique_ptr<IFishBody> m_pBody;
    Ogre::Vector3 m_BodySize;
    int m_Number;
    bool m_BadDistanceLogged = false;
};
