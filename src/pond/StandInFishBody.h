// A fish body with no scene objects: always has a skin, poses nothing and
// touches no surface; its head is where the path puts it. The school swims
// with it in tests, benchmarks and fuzzers that have no scene.
#pragma once

#include "pond/FishTrajectoryFunctor.h"
#include "pond/IFishBody.h"

class CStandInFishBody : public IFishBody
{
public:
    CStandInFishBody(CFishTrajectory& trajectory, TFishContact* pContacts);

    void PrepareSwim() override {}
    bool HasSkin() const override { return true; }
    void Update(float distance) override;
    void SetVisible(bool bVisible) override { m_Visible = bVisible; }
    Ogre::Vector3 GetHeadPosition() const override { return m_HeadPosition; }
    void SetCamera(const IFishCamera*) override {}
    void SetDepthBias(float bias) override { m_DepthBias = bias; }
    void UpdateDummies() override;

    bool IsVisible() const { return m_Visible; }
    float GetDepthBias() const { return m_DepthBias; }

    static FishBodyFactory Factory();

private:
    CFishTrajectoryFunctor m_Functor;
    TFishContact* m_pContacts;
    // Far away until the first pose, as a hidden body is.
    Ogre::Vector3 m_HeadPosition{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    bool m_Visible = false;
    float m_DepthBias = 0.0f;
};
