/*
 * Stands in for a fish body: it follows the trajectory's path by distance with no scene objects
 * and switches its three contacts off, so pContacts must hold at least three.
 */
#include "pond/StandInFishBody.h"

#include "pond/FishContact.h"
#include "pond/FishTrajectory.h"

CStandInFishBody::CStandInFishBody(CFishTrajectory& trajectory, TFishContact* pContacts)
    : m_Functor(&trajectory.GetPath()), m_pContacts(pContacts)
{
}

void CStandInFishBody::Update(float distance)
{
    m_Functor.SetDistance(distance);
    // Offset 0 along the path at this distance is the head.
    m_HeadPosition = m_Functor.GetPosition(0.0f);
}

void CStandInFishBody::UpdateDummies()
{
    for (int i = 0; i < 3; ++i)
        m_pContacts[i].m_Active = false;
}

FishBodyFactory CStandInFishBody::Factory()
{
    return [](int, CFishTrajectory& trajectory, CFishSpeedProfile&, TFishContact* pContacts) {
        return std::make_unique<CStandInFishBody>(trajectory, pContacts);
    };
}
