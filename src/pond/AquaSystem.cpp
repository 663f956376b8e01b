/*
 * Builds and steps the pond's fish school. The constructor checks the region and cage sizes, then
 * builds one volume per camera through CreateVolumes. It makes the group in the first volume, or
 * in m_NoVolume when there are no cameras. Update is called once per frame: its first call after
 * CreateVolumes binds the group and every fish to the active camera's volume and warms them up,
 * and later calls only step the group. The remaining methods pass settings on to every fish, its
 * body or the group's goals.
 */
#include "pond/AquaSystem.h"

#include "Engine/FrameTimer.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "pond/IFishCamera.h"

#include <algorithm>

namespace
{
// The warm-up after binding: this many more group steps at this delta.
constexpr int kWarmUpSteps = 450;
// With 450 steps at 0.03 the warm-up simulates 450 × 0.03 = 13.5 seconds of swimming in one call.
constexpr float kWarmUpDelta = 0.03f;
} // namespace

CAquaSystem::CAquaSystem(float lowestZ, float highestZ, const std::vector<const IFishCamera*>& cameras,
    const std::vector<TAquaBox>& solids, const Ogre::Vector2& regionSize, const Ogre::Vector3& cageSize,
    const TFishGoalParameters& goals, int fishCount, const FishBodyFactory& makeBody)
    : m_LowestZ(lowestZ), m_HighestZ(highestZ)
{
    // A region axis only has to be a finite size above 0, while a cage axis must also lie within
    // [MIN_CAGE_SIZE, MAX_CAGE_SIZE], so a cage axis of 2 becomes 20.
    const char* pRegion = "Fish.AquaSystem.STATIC.RegionSizeY";
    const char* pCage = "Fish.AquaSystem.STATIC.CageSize";
    m_RegionSize.x = CAquaVolume::SizeOrDefault(pRegion, regionSize.x, CAquaVolume::DEFAULT_REGION_SIZE);
    m_RegionSize.y = CAquaVolume::SizeOrDefault(pRegion, regionSize.y, CAquaVolume::DEFAULT_REGION_SIZE);
    for (int axis = 0; axis < 3; ++axis)
        m_CageSize[axis] =
            CAquaVolume::SizeOrDefault(pCage, cageSize[axis], CAquaVolume::DEFAULT_CAGE_SIZE,
            CAquaVolume::MIN_CAGE_SIZE, CAquaVolume::MAX_CAGE_SIZE);
    CreateVolumes(cameras, solids);
    // The group needs some volume when it is made; with no cameras it gets m_NoVolume, and Update
    // then finds no volume for any index and the fish wait.
    CAquaVolume* pFirst = m_Volumes.empty() ? &m_NoVolume : &m_Volumes.front();
    m_pGroup = std::make_unique<CFishGroup>(pFirst, goals, fishCount, makeBody);
    // Every body keeps the address of m_Skins, which is why m_Skins is declared before the group.
    for (const std::unique_ptr<CMirelFish>& pFish : m_pGroup->GetFish())
        pFish->GetBody().SetSkinTable(&m_Skins);
}

void CAquaSystem::CreateVolumes(const std::vector<const IFishCamera*>& cameras, const std::vector<TAquaBox>& solids)
{
    // Init below replaces each volume's cells, so calling this again leaves no old reservations
    // behind.
    m_Volumes.resize(cameras.size());
    m_VolumeCameras = cameras;
    for (size_t d = 0; d < cameras.size(); ++d) {
        const Ogre::Vector3 c = cameras[d]->GetPosition();
        // The box is centred on the camera in x and y and spans m_LowestZ to m_HighestZ whatever
        // the camera's height; a camera at (100, 0) with a region of 900 gives x from -350 to 550.
        // The min and max also order z when lowestZ lies above highestZ.
        const Ogre::Vector3 a(c.x - m_RegionSize.x / 2.0f, c.y - m_RegionSize.y / 2.0f, m_LowestZ);
        const Ogre::Vector3 b(c.x + m_RegionSize.x / 2.0f, c.y + m_RegionSize.y / 2.0f, m_HighestZ);
        TAquaBox box;
        box.m_Minimum = Ogre::Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
        box.m_Maximum = Ogre::Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
        m_Volumes[d].Init(box, m_CageSize);
        for (const TAquaBox& solid : solids)
            m_Volumes[d].MarkSolid(solid);
    }
    // The next Update binds the fish to one of the new volumes.
    m_Bound = false;
}

void CAquaSystem::Update(int cameraIndex)
{
    // Out of range, nothing is bound and the group is not stepped; the message is logged once for
    // the life of the system.
    if (cameraIndex < 0 || cameraIndex >= static_cast<int>(m_Volumes.size())) {
        if (!m_BadCameraLogged)
            EngineLog(FormatString("Fish school: no volume for camera %i of %zu; the fish wait", cameraIndex,
                m_Volumes.size()));
        m_BadCameraLogged = true;
        return;
    }
    // Taken before the step so that the warm-up follows the very step that bound.
    const bool bBind = !m_Bound;
    if (bBind) {
        m_BoundVolumeIndex = cameraIndex;
        CAquaVolume* pVolume = &m_Volumes[static_cast<size_t>(cameraIndex)];
        // The group and every fish share the one volume, each fish restarts in it, and each
        // follows the camera it was built round.
        m_pGroup->SetVolume(pVolume);
        for (const std::unique_ptr<CMirelFish>& pFish : m_pGroup->GetFish()) {
            pFish->SetVolume(pVolume);
            pFish->Restart();
            pFish->SetCamera(m_VolumeCameras[static_cast<size_t>(cameraIndex)]);
        }
    }
    m_pGroup->Update();
    if (bBind) {
        // The fish are spread out and swimming by the first picture; the
        // next frame's clock step replaces the delta.
        g_pFrameTimer->SetDelta(kWarmUpDelta);
        for (int i = 0; i < kWarmUpSteps; ++i)
            m_pGroup->Update();
        // Set only after the warm-up, so later calls, even with another camera index, just step
        // the group in the bound volume.
        m_Bound = true;
    }
}

void CAquaSystem::SetBiasPerLayer(float step)
{
    m_pGroup->SetDepthStep(step);
}

void CAquaSystem::ApplyParameters(const TFishSpeedParameters& speed, const TFishAnimationParameters& animation,
    const TFishTrajectoryParameters& trajectory, const TFishGoalParameters& goals,
    const TFishMaterialParameters& material)
{
    for (const std::unique_ptr<CMirelFish>& pFish : m_pGroup->GetFish()) {
        pFish->ApplyParameters(speed, trajectory);
        pFish->GetBody().ApplyParameters(animation, material);
    }
    // Goals are held by the group, not by each fish.
    m_pGroup->GetGoals().SetParameters(goals);
}

void CAquaSystem::AddFishSkin(int index, int capacity)
{
    AddFishSkinFromMaterials(m_Skins, index, capacity);
}

void CAquaSystem::SetEnvironmentMap(const std::string& name)
{
    for (const std::unique_ptr<CMirelFish>& pFish : m_pGroup->GetFish())
        pFish->GetBody().SetEnvironmentMap(name);
}
