// A display mode smaller than the monitor, shown as a monitor shows a mode
// switch: the scene renders into a texture at the mode's size and one quad
// stretches that texture over the whole window. A quarter of the pixels costs
// a quarter of the fragment shading, which is what a slow machine needs.
#pragma once

#include <OgreMaterial.h>
#include <OgreTexture.h>

#include <vector>

namespace Ogre
{
class Rectangle2D;
}

class CDisplayModeScaler
{
public:
    CDisplayModeScaler() = default;
    CDisplayModeScaler(const CDisplayModeScaler&) = delete;
    CDisplayModeScaler& operator=(const CDisplayModeScaler&) = delete;
    ~CDisplayModeScaler();

    // The target the scene draws into instead of the window: a texture of the
    // mode's size, antialiased as the window would have been.
    Ogre::RenderTarget* AddWindow(Ogre::RenderWindow* pWindow, unsigned width, unsigned height, unsigned fsaa);
    // Once the resources are up (the quad's material comes from the archive):
    // each window shows its texture.
    void CreateQuads(Ogre::Root* pRoot);
    // Before the root goes: the engine objects and our handles on them.
    void Release();

    Ogre::SceneManager* GetSceneManager() const { return m_pSceneManager; }
    Ogre::Camera* GetCamera() const { return m_pCamera; }

private:
    struct CScaledWindow
    {
        Ogre::RenderWindow* m_pWindow = nullptr;
        Ogre::TexturePtr m_pTexture;
        Ogre::MaterialPtr m_pMaterial;
        Ogre::Rectangle2D* m_pQuad = nullptr;
    };

    std::vector<CScaledWindow> m_Windows;
    Ogre::Root* m_pRoot = nullptr;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    Ogre::Camera* m_pCamera = nullptr;
};
