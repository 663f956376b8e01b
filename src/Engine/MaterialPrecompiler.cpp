#include "MaterialPrecompiler.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <Ogre.h>

#include <set>
#include <utility>
#include <vector>

namespace
{
// Above any viewport of the program: the few pixels stay ours while we draw.
constexpr int kPrecompileZOrder = 1000;

// One renderable per pass of the best technique: the first found draws it.
// Passes that the frame through the camera drew already are left out.
class CPassCollector : public Ogre::Renderable::Visitor, public Ogre::RenderObjectListener
{
public:
    void notifyRenderSingleObject(
        Ogre::Renderable*, const Ogre::Pass* pPass, const Ogre::AutoParamDataSource*, const Ogre::LightList*, bool) override
    {
        m_Seen.insert(pPass);
    }

    void visit(Ogre::Renderable* pRenderable, Ogre::ushort lodIndex, bool isDebug, Ogre::Any*) override
    {
        if (isDebug || lodIndex != 0)
            return;
        const Ogre::MaterialPtr& pMaterial = pRenderable->getMaterial();
        if (!pMaterial)
            return;
        pMaterial->load();
        Ogre::Technique* pTechnique = pMaterial->getBestTechnique(0, pRenderable);
        // Text without glyphs and empty particle sets have nothing to draw yet.
        Ogre::RenderOperation operation;
        pRenderable->getRenderOperation(operation);
        if (!pTechnique || !operation.vertexData || operation.vertexData->vertexCount == 0)
            return;
        for (Ogre::Pass* pPass : pTechnique->getPasses()) {
            if (m_Seen.insert(pPass).second)
                m_Draws.emplace_back(pRenderable, pPass);
        }
    }

    void VisitTree(Ogre::SceneNode* pNode)
    {
        for (Ogre::MovableObject* pObject : pNode->getAttachedObjects()) {
            // A skinned entity that has never been drawn (hidden until it is
            // placed) has no bone matrices yet for its programs to read.
            if (auto* pEntity = dynamic_cast<Ogre::Entity*>(pObject); pEntity && pEntity->hasSkeleton())
                pEntity->_updateAnimation();
            pObject->visitRenderables(this);
        }
        for (Ogre::Node* pChild : pNode->getChildren())
            VisitTree(static_cast<Ogre::SceneNode*>(pChild));
    }

    std::vector<std::pair<Ogre::Renderable*, Ogre::Pass*>> m_Draws;

private:
    std::set<const Ogre::Pass*> m_Seen;
};
} // namespace

void PrecompileMaterials(Ogre::SceneManager* pSceneManager, Ogre::Camera* pCamera, Ogre::RenderTarget* pTarget)
{
    if (!pSceneManager || !pCamera || !pTarget || pTarget->getWidth() == 0 || pTarget->getHeight() == 0)
        return;
    // A new viewport re-shapes a camera that follows its viewport's shape, and
    // becomes the camera's last viewport: both go back afterwards.
    const Ogre::Real aspectRatio = pCamera->getAspectRatio();
    Ogre::Viewport* pPreviousViewport = pCamera->getViewport();
    Ogre::Viewport* pViewport = pTarget->addViewport(pCamera, kPrecompileZOrder, 0.0f, 0.0f,
        2.0f / static_cast<float>(pTarget->getWidth()), 2.0f / static_cast<float>(pTarget->getHeight()));
    pViewport->setOverlaysEnabled(false);
    pViewport->setVisibilityMask(0xFFFFFFFF);
    pCamera->setAspectRatio(aspectRatio);

    // A frame of what the camera sees draws most passes and sets up the lights
    // and shadows they read; then every other pass of the scene draws once.
    // Only a head start: a material that cannot draw fails in the first frame
    // as it would have without it.
    CPassCollector collector;
    pSceneManager->addRenderObjectListener(&collector);
    try {
        pViewport->update();
        pSceneManager->removeRenderObjectListener(&collector);
        collector.VisitTree(pSceneManager->getRootSceneNode());
        for (const auto& [pRenderable, pPass] : collector.m_Draws)
            pSceneManager->manualRender(pRenderable, pPass, pViewport, pCamera->getViewMatrix(),
                pCamera->getProjectionMatrix(), true);
    } catch (const Ogre::Exception& e) {
        pSceneManager->removeRenderObjectListener(&collector);
        EngineLog(FormatString("Precompiling the materials failed: %s", e.getDescription().c_str()));
    }

    pTarget->removeViewport(kPrecompileZOrder);
    pCamera->_notifyViewport(pPreviousViewport);
    pCamera->setAspectRatio(aspectRatio);
}
