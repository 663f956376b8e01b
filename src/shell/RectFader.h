// A flat colour over the whole picture whose alpha the shell animates: the
// black that the still pond opens from. Drawn after the scene and its texts.
#pragma once

#include "Engine/ElapsedTimer.h"

#include <OgreMaterial.h>

namespace Ogre
{
class ManualObject;
class SceneManager;
class SceneNode;
} // namespace Ogre

class RectFader
{
public:
    RectFader(Ogre::SceneManager* pSceneManager, float red, float green, float blue, float alpha, float fadeTime);
    // The node stays in the scene graph, empty.
    ~RectFader();
    RectFader(const RectFader&) = delete;
    RectFader& operator=(const RectFader&) = delete;

    // The rectangle, its own material and its node.
    void Create();
    // The colour's alpha, as the material's "color".
    void SetColour(float alpha);

    // 1 at the start of the fade, 0 at its end: a cosine ease.
    static float FadeAlpha(float elapsed, float fadeTime);

    Ogre::SceneNode* GetNode() const { return m_pNode; }
    float GetFadeTime() const { return m_fFadeTime; }
    float GetAlpha() const { return m_Colour[3]; }
    CElapsedTimer& GetTimer() { return m_Timer; }
    const Ogre::MaterialPtr& GetMaterial() const { return m_pMaterial; }

private:
    float m_fFadeTime = 2.0f;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    Ogre::SceneNode* m_pNode = nullptr;
    Ogre::MaterialPtr m_pMaterial;
    Ogre::ManualObject* m_pRectangle = nullptr;
    float m_Colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    CElapsedTimer m_Timer;
};
