#include "CustomSceneManager.h"

#include <OgreRenderQueue.h>

const Ogre::String g_CustomSceneManagerTypeName = "CustomSceneManager";

CustomSceneManager::CustomSceneManager(const Ogre::String& instanceName) : Ogre::SceneManager(instanceName)
{
    // The engine groups opaque things by pass, in no order of depth. On a
    // software rasteriser every hidden pixel shaded is lost time; a few dozen
    // objects cost little to sort. Overlays and skies keep the engine's order.
    Ogre::RenderQueue* pQueue = getRenderQueue();
    for (int id = Ogre::RENDER_QUEUE_1; id <= Ogre::RENDER_QUEUE_9; ++id) {
        Ogre::RenderQueueGroup* pGroup = pQueue->getQueueGroup(static_cast<Ogre::uint8>(id));
        pGroup->resetOrganisationModes();
        pGroup->addOrganisationMode(Ogre::QueuedRenderableCollection::OM_SORT_ASCENDING);
    }
}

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
