// The scene render is the engine's own (1.12.10) without what the pond never
// uses; each left-out part is named where it would have come.
#include "pond/MirelSceneManager.h"

#include <OgreControllerManager.h>
#include <OgreRenderQueue.h>
#include <OgreRenderSystem.h>
#include <OgreRenderTarget.h>
#include <OgreRoot.h>
#include <OgreViewport.h>

const Ogre::String g_MirelSceneManagerTypeName = "MirelSceneManager";

MirelSceneManager::MirelSceneManager(const Ogre::String& instanceName) : CustomSceneManager(instanceName)
{
}

MirelSceneManager::~MirelSceneManager() = default;

void MirelSceneManager::_findVisibleObjects(Ogre::Camera*, Ogre::VisibleObjectsBoundsInfo*, bool)
{
    const Ogre::uint32 mask = mCurrentViewport->getVisibilityMask();
    Ogre::RenderQueue* pQueue = getRenderQueue();
    // Type names, then object names, in order: the maps are sorted.
    for (const auto& [type, pCollection] : mMovableObjectCollectionMap) {
        OGRE_LOCK_MUTEX(pCollection->mutex);
        for (const auto& [name, pObject] : pCollection->map) {
            if (pObject->isVisible() && (pObject->getVisibilityFlags() & mask) != 0)
                pObject->_updateRenderQueue(pQueue);
        }
    }
}

void MirelSceneManager::_renderScene(Ogre::Camera* pCamera, Ogre::Viewport* pViewport, bool)
{
    Ogre::Root& root = Ogre::Root::getSingleton();
    root._pushCurrentSceneManager(this);
    mActiveQueuedRenderableVisitor->targetSceneMgr = this;
    mAutoParamDataSource->setCurrentSceneManager(this);
    mCurrentViewport = pViewport;
    mDestRenderSystem->setDrawBuffer(mCurrentViewport->getDrawBuffer());

    Ogre::RenderTarget* pTarget = pViewport->getTarget();
    const bool bMainTarget = pTarget->isPrimary() || (m_pMainTarget && pTarget == m_pMainTarget);

    // The lights are sent again for this render even when the list is the same.
    useLights(nullptr, 0);
    // No shadow materials and no infinite far plane: the engine's shadows are off.
    mCameraInProgress = pCamera;
    Ogre::ControllerManager::getSingleton().updateAllControllers();

    // Render textures updated from the frame's own update come before the
    // window: the animations step once per frame, with the main picture.
    if (bMainTarget) {
        _applySceneAnimations();
        updateDirtyInstanceManagers();
    }
    mLastFrameNumber = root.getNextFrameNumber();

    {
        OGRE_LOCK_MUTEX(sceneGraphMutex);
        // No auto-tracking of nodes or of the camera.
        _updateSceneGraph(pCamera);
        // No shadow textures to prepare.
        if (mIlluminationStage != IRS_RENDER_TO_TEXTURE && mFindVisibleObjects)
            findLightsAffectingFrustum(pCamera);
        mDestRenderSystem->setInvertVertexWinding(pCamera->isReflected());

        setViewport(pViewport);
        mAutoParamDataSource->setCurrentCamera(pCamera, mCameraRelativeRendering);
        mAutoParamDataSource->setShadowDirLightExtrusionDistance(getShadowDirectionalLightExtrusionDistance());
        mAutoParamDataSource->setCurrentRenderTarget(pTarget);
        if (mDestRenderSystem->getCapabilities()->hasCapability(Ogre::RSC_USER_CLIP_PLANES))
            mDestRenderSystem->setClipPlanes(pCamera->isWindowSet() ? pCamera->getWindowPlanes() : Ogre::PlaneList());

        prepareRenderQueue();
        // No bounds of the visible objects are collected, so no shader may ask
        // for the scene's depth range.
        if (mFindVisibleObjects) {
            firePreFindVisibleObjects(pViewport);
            _findVisibleObjects(pCamera, nullptr, false);
            firePostFindVisibleObjects(pViewport);
        }
        // The overlays are not queued here: the overlay system, a render queue
        // listener of this manager, queues them.
    }

    mDestRenderSystem->_beginGeometryCount();
    if (mCurrentViewport->getClearEveryFrame())
        mDestRenderSystem->clearFrameBuffer(mCurrentViewport->getClearBuffers(),
            mCurrentViewport->getBackgroundColour(), mCurrentViewport->getDepthClear());
    mDestRenderSystem->_beginFrame();
    mDestRenderSystem->_setPolygonMode(pCamera->getPolygonMode());
    mDestRenderSystem->_setTextureProjectionRelativeTo(mCameraRelativeRendering, pCamera->getDerivedPosition());

    _renderVisibleObjects();

    mDestRenderSystem->_endFrame();
    pCamera->_notifyRenderedFaces(mDestRenderSystem->_getFaceCount());
    pCamera->_notifyRenderedBatches(mDestRenderSystem->_getBatchCount());
    root._popCurrentSceneManager(this);
}

Ogre::SceneManager* MirelSceneManagerFactory::createInstance(const Ogre::String& instanceName)
{
    return new MirelSceneManager(instanceName);
}

void MirelSceneManagerFactory::destroyInstance(Ogre::SceneManager* pInstance)
{
    delete pInstance;
}

void MirelSceneManagerFactory::initMetaData() const
{
    mMetaData.typeName = g_MirelSceneManagerTypeName;
    mMetaData.worldGeometrySupported = false;
}
