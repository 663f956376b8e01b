// A fish's body in the scene: its object control and its surface dummies,
// built from the scene pack's rig for fish number n.
#pragma once

#include "pond/FishDummies.h"
#include "pond/FishObjectControl.h"
#include "pond/IFishBody.h"

class CFishBody : public IFishBody
{
public:
    CFishBody(Ogre::SceneManager* pSceneManager, int number, CFishTrajectory& trajectory,
        CFishSpeedProfile& speedProfile, TFishContact* pContacts);

    void PrepareSwim() override { m_ObjectControl.PrepareSwim(); }
    bool HasSkin() const override { return m_ObjectControl.HasSkin(); }
    void Update(float distance) override { m_ObjectControl.Update(distance); }
    void SetVisible(bool bVisible) override { m_ObjectControl.SetVisible(bVisible); }
    Ogre::Vector3 GetHeadPosition() const override { return m_ObjectControl.GetHeadPosition(); }
    void SetCamera(const IFishCamera*) override {}
    void SetDepthBias(float bias) override { m_ObjectControl.SetDepthBias(bias); }
    void UpdateDummies() override { m_Dummies.Update(); }
    void SetSkinTable(CFishSkins* pSkins) override { m_ObjectControl.SetSkinTable(pSkins); }
    void ApplyParameters(const TFishAnimationParameters& animation, const TFishMaterialParameters& material) override;
    void SetEnvironmentMap(const std::string& name) override { m_ObjectControl.SetEnvironmentMap(name); }

    CFishObjectControl& GetObjectControl() { return m_ObjectControl; }

    // Bodies from the scene manager's rigs.
    static FishBodyFactory Factory(Ogre::SceneManager* pSceneManager);

private:
    CFishObjectControl m_ObjectControl;
    CFishDummies m_Dummies;
};
