// The engine's generic scene manager under a type name of our own, and the
// factory that makes it. Opaque things of the scene's queues are drawn nearest
// first, so that hidden pixels fail the depth test before they are shaded.
#pragma once

#include <OgreSceneManager.h>

// Shared by the factory's metadata and the manager's own answer.
extern const Ogre::String g_CustomSceneManagerTypeName;

class CustomSceneManager : public Ogre::SceneManager
{
public:
    explicit CustomSceneManager(const Ogre::String& instanceName);
    const Ogre::String& getTypeName() const override { return g_CustomSceneManagerTypeName; }
};

class CustomSceneManagerFactory : public Ogre::SceneManagerFactory
{
public:
    Ogre::SceneManager* createInstance(const Ogre::String& instanceName) override;
    void destroyInstance(Ogre::SceneManager* pInstance) override;

protected:
    void initMetaData() const override;
};
