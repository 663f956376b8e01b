// The visible body of one fish: the scene pack's nodes, skinned body, eyes and
// bones for fish number n, found by name. Each swimming frame it places the
// fish on its path, rolls it during a stay at the surface, sets the playback
// rates of jaw, gills and fins from its speed and acceleration, bends the body
// bones along the path with a swimming wave and lets the eyes dart. It owns the
// fish's three material clones and the skin it wears.
#pragma once

#include "Engine/Object.h"
#include "pond/FishAnimation.h"
#include "pond/FishBodyModifier.h"
#include "pond/FishMaterialParameters.h"
#include "pond/FishTrajectoryFunctor.h"
#include "pond/RandomRotationModifier.h"

#include <OgreGpuProgramParams.h>
#include <OgreMaterial.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Ogre
{
class Bone;
class Entity;
class SceneManager;
class SceneNode;
} // namespace Ogre
class CFishSkins;
class CFishSpeedProfile;
class CFishTrajectory;

class CFishObjectControl
{
public:
    // A missing node, entity or bone throws the engine's not-found exception.
    // The fish starts hidden and far away. pSkins may come later.
    CFishObjectControl(Ogre::SceneManager* pSceneManager, int number, CFishTrajectory& trajectory,
        CFishSpeedProfile& speedProfile, CFishSkins* pSkins);
    ~CFishObjectControl();
    CFishObjectControl(const CFishObjectControl&) = delete;
    CFishObjectControl& operator=(const CFishObjectControl&) = delete;

    // Poses the fish at distance d along its path.
    void Update(float d);
    void SetVisible(bool bVisible);
    // A new swim: a skin and new roll targets, when a skin is free.
    void PrepareSwim();
    bool HasSkin() const { return !m_Skin.empty(); }

    // Materials and skins (FishObjectMaterials.cpp).
    void CreateMaterials(const std::string& base);
    bool AssignSkin();
    void UpdateMaterial();
    // An empty name leaves the units as they are.
    void SetEnvironmentMap(const std::string& name);
    // Layers fish drawn over one another, through the programs that take it.
    void SetDepthBias(float bias);

    void SetSkinTable(CFishSkins* pSkins) { m_pSkins = pSkins; }
    void SetAnimationParameters(const TFishAnimationParameters& parameters) { m_Animation = parameters; }
    void SetMaterialParameters(const TFishMaterialParameters& parameters) { m_Material = parameters; }

    const Ogre::Vector3& GetHeadPosition() const { return m_HeadPosition; }
    bool IsAirTriggered() const { return m_Roll.IsAirTriggered(); }
    const std::string& GetSkin() const { return m_Skin; }
    Ogre::SceneNode* GetTopNode() const { return m_pTopNode; }
    Ogre::SceneNode* GetAnchorNode() const { return m_pAnchorNode; }
    Ogre::Entity* GetBodyEntity() const { return m_pBodyEntity; }
    const std::vector<Ogre::Bone*>& GetBodyBones() const { return m_BodyBones; }
    const CFishBodyModifier& GetBodyModifier() const { return *m_pBodyModifier; }
    const CFishRoll& GetRoll() const { return m_Roll; }
    const Ogre::MaterialPtr& GetMainMaterial() const { return m_pMainMaterial; }
    const Ogre::MaterialPtr& GetSecondMaterial() const { return m_pSecondMaterial; }
    const Ogre::MaterialPtr& GetEyeMaterial() const { return m_pEyeMaterial; }

private:
    struct TDepthBiasTarget
    {
        Ogre::GpuProgramParametersSharedPtr m_pParameters;
        bool m_bDeclared = false;
    };

    void CreateBones();
    // Plays the bone's "<bone>_anim" looping, into the list.
    void AddPlayer(const std::string& bone, std::vector<std::unique_ptr<Object>>& players);
    std::array<Ogre::MaterialPtr*, 3> Materials() { return {&m_pMainMaterial, &m_pSecondMaterial, &m_pEyeMaterial}; }

    float m_TimeScale = 1.0f;
    CFishRoll m_Roll;
    CFishSkins* m_pSkins;
    Ogre::SceneManager* m_pSceneManager;
    int m_Number;
    TFishAnimationParameters m_Animation;
    CFishTrajectory& m_Trajectory;
    CFishSpeedProfile& m_SpeedProfile;
    Ogre::SceneNode* m_pTopNode = nullptr;
    Ogre::SceneNode* m_pAnchorNode = nullptr;
    Ogre::Entity* m_pBodyEntity = nullptr;
    Ogre::MaterialPtr m_pMainMaterial;
    Ogre::MaterialPtr m_pSecondMaterial;
    Ogre::MaterialPtr m_pEyeMaterial;
    CFishTrajectoryFunctor m_Functor;
    std::unique_ptr<CFishBodyModifier> m_pBodyModifier;
    CRandomRotationModifier m_EyeModifier;
    std::vector<std::unique_ptr<Object>> m_JawPlayers;
    std::vector<std::unique_ptr<Object>> m_GillPlayers;
    std::vector<std::unique_ptr<Object>> m_RearFinPlayers;
    std::vector<std::unique_ptr<Object>> m_FrontFinPlayers;
    std::vector<Ogre::Bone*> m_BodyBones;
    // Every bone that has bones below it, each after its parent.
    std::vector<Ogre::Bone*> m_ParentBones;
    Ogre::Vector3 m_RootOffset = Ogre::Vector3::ZERO;
    std::array<Ogre::SceneNode*, 2> m_EyeNodes{};
    Ogre::Vector3 m_HeadPosition{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    // The side the fish's frame keeps when it heads straight up or down.
    Ogre::Vector3 m_Side = Ogre::Vector3::UNIT_X;
    std::array<TDepthBiasTarget, 3> m_DepthBiasTargets;
    TFishMaterialParameters m_Material;
    std::string m_Skin;
    // The fins' texture of the skin worn; kept to reuse its buffer.
    std::string m_SecondSkin;
};

// The fish's base orientation heading along F (unit or zero): local y along
// F, z up as far as F allows, x to the fish's right. side holds the last
// right-hand side, kept when F points straight up or down.
Ogre::Quaternion FishHeadingOrientation(const Ogre::Vector3& heading, Ogre::Vector3& side);
