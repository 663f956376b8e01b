#include "CustomSceneManager.h"

const Ogre::String g_CustomSceneManagerTypeName = "CustomSceneManager";

Ogre::SceneManager* CustomSceneManagerFactory::createInstance(const Ogre::String& instanceName)
{
    return new CustomSceneManager(instanceName);
}

void CustomSceneManagerFactory::destroyInstance(Ogre::SceneManager* pInstance)
{
    delete pInstance;
}

void CustomSceneManagerFactory::initMetaData() const
{
    mMetaData.typeName = g_CustomSceneManagerTypeName;
    mMetaData.worldGeometrySupported = false;
}
