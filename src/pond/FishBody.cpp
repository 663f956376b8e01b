/*
 * Builds a fish body from the scene manager's rig: the object control is constructed first and the
 * dummies keep a reference to it, which relies on m_ObjectControl being declared before m_Dummies.
 */
#include "pond/FishBody.h"

CFishBody::CFishBody(Ogre::SceneManager* pSceneManager, int number, CFishTrajectory& trajectory,
    CFishSpeedProfile& speedProfile, TFishContact* pContacts)
    : m_ObjectControl(pSceneManager, number, trajectory, speedProfile, nullptr),
      m_Dummies(pSceneManager, number, pContacts, trajectory, m_ObjectControl)
{
}

void CFishBody::ApplyParameters(const TFishAnimationParameters& animation, const TFishMaterialParameters& material)
{
    m_ObjectControl.SetAnimationParameters(animation);
    m_ObjectControl.SetMaterialParameters(material);
    // Runs after both setters so the material is rebuilt from the new parameters.
    m_ObjectControl.UpdateMaterial();
}

FishBodyFactory CFishBody::Factory(Ogre::SceneManager* pSceneManager)
{
    return [pSceneManager](int number, CFishTrajectory& trajectory, CFishSpeedProfile& speedProfile,
               TFishContact* pContacts) {
        return std::make_unique<CFishBody>(pSceneManager, number, trajectory, speedProfile, pContacts);
    };
}
