#include "pond/FishGroup.h"

#include <algorithm>
#include <cmath>

namespace
{
// Every fish of the school has the same body: length, width, height.
const Ogre::Vector3 kBodySize(60.0f, 20.4f, 40.4f);
} // namespace

CFishGroup::CFishGroup(
    CAquaVolume* pVolume, const TFishGoalParameters& goals, int fishCount, const FishBodyFactory& makeBody)
    : m_pVolume(pVolume), m_Contacts(static_cast<size_t>(3 * std::max(fishCount, 0)))
{
    m_Goals.SetParameters(goals);
    for (size_t i = 0; i < m_Contacts.size(); ++i)
        m_Contacts[i].m_Kind = static_cast<std::int32_t>(i % 3);
    for (int n = 1; n <= fishCount; ++n)
        m_Fish.push_back(std::make_unique<CMirelFish>(
            pVolume, &m_Goals, kBodySize, n, makeBody, &m_Contacts[static_cast<size_t>(3 * (n - 1))]));
    m_Heights.reserve(m_Fish.size());
}

void CFishGroup::Update()
{
    m_Heights.clear();
    for (size_t i = 0; i < m_Fish.size(); ++i) {
        m_Fish[i]->Update();
        const float height = m_Fish[i]->GetHeadPosition().z;
        // A height that cannot be ordered keeps its old bias.
        if (!std::isnan(height))
            m_Heights.emplace_back(height, i);
    }
    // Highest first; of equal heights the first fish in the list ranks and
    // the others keep the bias they had. (A plain sort with the list order as
    // tie-break: a stable sort would allocate every frame.)
    std::sort(m_Heights.begin(), m_Heights.end(),
        [](const std::pair<float, size_t>& a, const std::pair<float, size_t>& b) {
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        });
    int layer = 0;
    for (size_t i = 0; i < m_Heights.size(); ++i) {
        if (i > 0 && m_Heights[i].first == m_Heights[i - 1].first)
            continue;
        m_Fish[m_Heights[i].second]->SetDepthBias(static_cast<float>(layer) * m_DepthStep);
        ++layer;
    }
}
