// The fish that share one goal set and one navigation volume. Each step moves
// every fish, then layers them by height: the highest gets no depth bias and
// each lower one a step more, so fish drawn over one another sort the same
// way every frame.
#pragma once

#include "pond/FishContact.h"
#include "pond/FishGoals.h"
#include "pond/IFishBody.h"
#include "pond/MirelFish.h"

#include <memory>
#include <utility>
#include <vector>

class CAquaVolume;

class CFishGroup
{
public:
    CFishGroup(CAquaVolume* pVolume, const TFishGoalParameters& goals, int fishCount, const FishBodyFactory& makeBody);

    void Update();

    void SetVolume(CAquaVolume* pVolume) { m_pVolume = pVolume; }
    CAquaVolume* GetVolume() const { return m_pVolume; }
    CFishGoals& GetGoals() { return m_Goals; }
    const std::vector<std::unique_ptr<CMirelFish>>& GetFish() const { return m_Fish; }
    std::vector<TFishContact>& GetContacts() { return m_Contacts; }
    void SetDepthStep(float step) { m_DepthStep = step; }

private:
    CAquaVolume* m_pVolume;
    CFishGoals m_Goals;
    // Three per fish, sized once so that their addresses stay fixed.
    std::vector<TFishContact> m_Contacts;
    std::vector<std::unique_ptr<CMirelFish>> m_Fish;
    float m_DepthStep = 0.00005f;
    // (height, fish index), reused every step.
    std::vector<std::pair<float, size_t>> m_Heights;
};
