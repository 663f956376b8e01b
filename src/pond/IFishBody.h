// What a fish needs of its visible body: the object control that poses its
// nodes and materials, and the dummies that report its surface contacts. The
// renderer's fish have their scene bodies (CFishBody); tests without an
// engine swim with a stand-in (CStandInFishBody).
#pragma once

#include <OgreVector.h>

#include <functional>
#include <memory>
#include <string>

class CFishSkins;
class CFishSpeedProfile;
class CFishTrajectory;
class IFishCamera;
struct TFishAnimationParameters;
struct TFishContact;
struct TFishMaterialParameters;

class IFishBody
{
public:
    virtual ~IFishBody() = default;

    // A new swim begins: takes a skin and new roll targets when one is free.
    virtual void PrepareSwim() = 0;
    // A fish without a skin does not swim.
    virtual bool HasSkin() const = 0;
    // Poses the fish at the distance along its plan.
    virtual void Update(float distance) = 0;
    virtual void SetVisible(bool bVisible) = 0;
    virtual Ogre::Vector3 GetHeadPosition() const = 0;
    virtual void SetCamera(const IFishCamera* pCamera) = 0;
    // Layers fish drawn over one another.
    virtual void SetDepthBias(float bias) = 0;
    // Refreshes the fish's three surface contacts.
    virtual void UpdateDummies() = 0;

    // What a body without materials or animation leaves alone:
    // the school's skins, which the body draws from on each new swim;
    virtual void SetSkinTable(CFishSkins*) {}
    // the animation and look every fish shares;
    virtual void ApplyParameters(const TFishAnimationParameters&, const TFishMaterialParameters&) {}
    // the scene's cube map of the surroundings.
    virtual void SetEnvironmentMap(const std::string&) {}
};

// Makes fish number n's body (n from 1) on its planner, speed profile and
// three contact records (face, body, fin).
using FishBodyFactory = std::function<std::unique_ptr<IFishBody>(
    int number, CFishTrajectory&, CFishSpeedProfile&, TFishContact* pContacts)>;
