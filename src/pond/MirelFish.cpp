#include "pond/MirelFish.h"

#include "Engine/FrameTimer.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "pond/AquaVolume.h"

#include <algorithm>
#include <cmath>

namespace
{
// Planning steps a fish may take in one frame.
constexpr int kPlanningSteps = 10;
// The fish starts again this far before its plan's end.
constexpr float kEndMargin = 10.0f;
} // namespace

CMirelFish::CMirelFish(CAquaVolume* pVolume, CFishGoals* pGoals, const Ogre::Vector3& bodySize, int number,
    const FishBodyFactory& makeBody, TFishContact* pContacts)
    : m_Goals(1), m_Trajectory(pVolume, m_Goals, bodySize, number, 0.2f, 5000.0f),
      m_SpeedProfile(&m_Trajectory, bodySize.x / 2.0f), m_pGoals(pGoals),
      m_pBody(makeBody(number, m_Trajectory, m_SpeedProfile, pContacts)), m_BodySize(bodySize), m_Number(number)
{
    m_Trajectory.MarkCells(false);
    ChooseNewGoal();
    m_Distance = 0.0f;
    m_Trajectory.Reset();
    m_pBody->PrepareSwim();
}

void CMirelFish::Restart()
{
    m_Trajectory.MarkCells(false);
    ChooseNewGoal();
    m_Distance = 0.0f;
    m_Trajectory.Reset();
    m_pBody->PrepareSwim();
}

void CMirelFish::ChooseNewGoal()
{
    m_Goals.assign(1, m_pGoals->ChooseGoal());
}

void CMirelFish::SetCamera(const IFishCamera* pCamera)
{
    m_Trajectory.SetCamera(pCamera);
    m_pBody->SetCamera(pCamera);
}

void CMirelFish::ApplyParameters(const TFishSpeedParameters& speed, const TFishTrajectoryParameters& trajectory)
{
    m_SpeedProfile.SetParameters(speed);
    m_Trajectory.SetParameters(trajectory);
}

void CMirelFish::Update()
{
    CFishPath& path = m_Trajectory.GetPath();
    if (path.IsEmpty()) {
        ChooseNewGoal();
        // The new goal heads for a point of its own: the old goal's point
        // would send an Air swim towards the bottom.
        m_Trajectory.Reset();
    }

    if (m_Trajectory.IsComplete()) {
        if (!m_pBody->HasSkin()) {
            m_pBody->PrepareSwim();
        } else {
            m_Distance += m_SpeedProfile.GetSpeed(m_Distance) * m_SpeedScale * g_pFrameTimer->GetDelta();
            if (!std::isfinite(m_Distance)) {
                if (!m_BadDistanceLogged)
                    EngineLog(FormatString("Fish %i went no distance that is a number: it starts again", m_Number));
                m_BadDistanceLogged = true;
                m_Distance = 0.0f;
                m_pBody->SetVisible(false);
                Restart();
            } else if (m_Distance + kEndMargin > path.GetLength()) {
                m_pBody->SetVisible(false);
                Restart();
            } else {
                // Behind the tail the plan's cells are free again.
                const float tail = std::max(m_Distance - m_BodySize.x, 0.0001f);
                const TFishPose pose = m_Trajectory.GetPose(path.GetSegmentStart(tail), false);
                m_Trajectory.GetVolume()->MarkBox(m_Trajectory.MakeBox(pose), false, false, m_Number);
                m_pBody->Update(m_Distance);
                m_pBody->SetVisible(true);
            }
        }
    } else {
        m_pBody->SetVisible(false);
        // Planning finished in this frame is validated here; the swim starts
        // with the next frame.
        bool bValidated = false;
        for (int i = 0; i < kPlanningSteps && !bValidated; ++i) {
            if (m_Trajectory.IsComplete()) {
                m_Trajectory.Validate();
                bValidated = true;
            } else if (!path.IsEmpty()) {
                m_Trajectory.Update();
            } else {
                Ogre::Vector3 start;
                if (!m_Trajectory.GetUnvisible(start)) {
                    // The border is taken: the next frame tries again.
                    EngineLog("GetUnvisible should not fail!");
                    break;
                }
                path.Start(start);
            }
        }
        if (!bValidated && m_Trajectory.IsComplete())
            m_Trajectory.Validate();
    }
    m_pBody->UpdateDummies();
}
