// The pond's scene manager: the engine's generic one (drawing opaque things
// nearest first, as the engine base's does) with a cheaper scene render. Every
// view of the small pond chooses what it draws by visibility masks, so nothing
// walks the scene graph or culls against the camera; the engine's shadows,
// skies and auto-tracking are left out (the pond makes its own soft shadows).
#pragma once

#include "Engine/CustomSceneManager.h"

// Shared by the factory's metadata and the manager's own answer.
extern const Ogre::String g_MirelSceneManagerTypeName;

class MirelSceneManager : public CustomSceneManager
{
public:
    explicit MirelSceneManager(const Ogre::String& instanceName);
    ~MirelSceneManager() override;

    const Ogre::String& getTypeName() const override { return g_MirelSceneManagerTypeName; }
    // Queues every visible object whose flags share a bit with the viewport's mask.
    void _findVisibleObjects(Ogre::Camera* pCamera, Ogre::VisibleObjectsBoundsInfo* pVisibleBounds,
        bool bOnlyShadowCasters) override;
    void _renderScene(Ogre::Camera* pCamera, Ogre::Viewport* pViewport, bool bIncludeOverlays) override;

    // The target whose render applies the scene's animations besides the
    // primary window: the main window's picture when it is made in a texture
    // (a display mode smaller than the window).
    void SetMainTarget(Ogre::RenderTarget* pTarget) { m_pMainTarget = pTarget; }

private:
    Ogre::RenderTarget* m_pMainTarget = nullptr;
};

class MirelSceneManagerFactory : public Ogre::SceneManagerFactory
{
public:
    Ogre::SceneManager* createInstance(const Ogre::String& instanceName) override;
    void destroyInstance(Ogre::SceneManager* pInstance) override;

protected:
    void initMetaData() const override;
};
