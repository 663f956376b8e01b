// The pond's fish school: one navigation volume per scene camera, built round
// it with the scene's volume solids marked, and one group of fish. The first
// step binds the fish to the volume of the camera in use and warms them up, so
// they are spread out and swimming when the pond is first shown; later camera
// cuts leave them where they are. Needs no engine: cameras come as
// IFishCamera, solids as boxes, bodies from a factory.
#pragma once

#include "pond/AquaVolume.h"
#include "pond/FishAnimation.h"
#include "pond/FishGroup.h"
#include "pond/FishMaterialParameters.h"
#include "pond/FishSkins.h"

#include <memory>
#include <string>
#include <vector>

class IFishCamera;

class CAquaSystem
{
public:
    // A region or cage size that is no size is logged and replaced by its default.
    CAquaSystem(float lowestZ, float highestZ, const std::vector<const IFishCamera*>& cameras,
        const std::vector<TAquaBox>& solids, const Ogre::Vector2& regionSize, const Ogre::Vector3& cageSize,
        const TFishGoalParameters& goals, int fishCount, const FishBodyFactory& makeBody);

    // One volume per camera, the solids marked in each; the next Update binds.
    void CreateVolumes(const std::vector<const IFishCamera*>& cameras, const std::vector<TAquaBox>& solids);
    // One step with the scene camera in use; an index without a volume skips
    // the step (logged once).
    void Update(int cameraIndex);
    void SetBiasPerLayer(float step);
    void ApplyParameters(const TFishSpeedParameters& speed, const TFishAnimationParameters& animation,
        const TFishTrajectoryParameters& trajectory, const TFishGoalParameters& goals,
        const TFishMaterialParameters& material);
    // Skin index + 1 from the scene's fish materials, worn by at most capacity
    // fish at once.
    void AddFishSkin(int index, int capacity);
    void SetEnvironmentMap(const std::string& name);
    CFishSkins& GetSkins() { return m_Skins; }
    // The contact records of the school's fish, three per fish.
    std::vector<TFishContact>& GetActiveFish() { return m_pGroup->GetContacts(); }

    CFishGroup& GetGroup() { return *m_pGroup; }
    const std::vector<CAquaVolume>& GetVolumes() const { return m_Volumes; }
    bool IsBound() const { return m_Bound; }
    int GetBoundVolumeIndex() const { return m_BoundVolumeIndex; }

private:
    // Before the group: the fish's bodies keep its address.
    CFishSkins m_Skins;
    std::vector<CAquaVolume> m_Volumes;
    // Where the fish are made when there is no camera to build a volume round.
    CAquaVolume m_NoVolume;
    // The camera each volume was built round.
    std::vector<const IFishCamera*> m_VolumeCameras;
    std::unique_ptr<CFishGroup> m_pGroup;
    int m_BoundVolumeIndex = -1;
    bool m_Bound = false;
    bool m_BadCameraLogged = false;
    float m_LowestZ;
    float m_HighestZ;
    Ogre::Vector2 m_RegionSize;
    Ogre::Vector3 m_CageSize;
};
