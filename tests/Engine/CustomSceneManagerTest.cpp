// The scene manager draws opaque things of the scene's queues nearest first, so
// that a software rasteriser rejects hidden pixels by depth before shading
// them; see-through things stay farthest first.
#include "Engine/CustomSceneManager.h"

#include "HeadlessEngine.h"

#include <gtest/gtest.h>

#include <Ogre.h>

#include <vector>

namespace
{
// The renderables in the order the render queue hands them out.
class COrderVisitor : public Ogre::QueuedRenderableVisitor
{
public:
    void visit(Ogre::RenderablePass* pPass) override { m_Order.push_back(pPass->renderable); }
    void visit(const Ogre::Pass*, Ogre::RenderableList& renderables) override
    {
        m_Order.insert(m_Order.end(), renderables.begin(), renderables.end());
    }
    std::vector<Ogre::Renderable*> m_Order;
};
} // namespace

TEST(CustomSceneManagerTest, OpaqueThingsOfTheSceneQueuesComeNearestFirst)
{
    CHeadlessEngine engine("scene-manager-test.log");
    engine.StandInForRenderSystem();
    CustomSceneManager scene("order");
    Ogre::Camera* pCamera = scene.createCamera("Camera");
    // Distances along the view, queued out of order; two materials, as the
    // engine's own order groups by pass.
    const float distances[] = {100, 300, 400, 200};
    std::vector<Ogre::ManualObject*> objects;
    for (int i = 0; i < 4; ++i) {
        Ogre::ManualObject* pObject = scene.createManualObject();
        pObject->begin(i % 2 ? "BaseWhite" : "BaseWhiteNoLighting");
        pObject->position(0, 0, 0);
        pObject->position(1, 0, 0);
        pObject->position(0, 1, 0);
        pObject->end();
        scene.getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, -distances[i]))->attachObject(pObject);
        objects.push_back(pObject);
    }
    scene.getRootSceneNode()->_update(true, false);

    for (const int queue : {int(Ogre::RENDER_QUEUE_MAIN), Ogre::RENDER_QUEUE_1 + 5}) {
        SCOPED_TRACE(queue);
        Ogre::RenderQueue* pQueue = scene.getRenderQueue();
        pQueue->clear();
        // Without a render system no technique counts as supported: queue each
        // with its material's first, as the engine would with a render system.
        Ogre::RenderQueueGroup* pGroup = pQueue->getQueueGroup(static_cast<Ogre::uint8>(queue));
        for (Ogre::ManualObject* pObject : objects) {
            Ogre::Renderable* pSection = pObject->getSections()[0];
            pGroup->addRenderable(pSection, pSection->getMaterial()->getTechnique(0), OGRE_RENDERABLE_DEFAULT_PRIORITY);
        }
        COrderVisitor visitor;
        for (auto priorities = pGroup->getIterator(); priorities.hasMoreElements();) {
            Ogre::RenderPriorityGroup* pPriority = priorities.getNext();
            pPriority->sort(pCamera);
            // What the scene manager asks for; the group answers in its own order.
            pPriority->getSolidsBasic().acceptVisitor(&visitor, Ogre::QueuedRenderableCollection::OM_PASS_GROUP);
        }
        ASSERT_EQ(visitor.m_Order.size(), 4u);
        const int nearestFirst[] = {0, 3, 1, 2};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(visitor.m_Order[static_cast<size_t>(i)], objects[static_cast<size_t>(nearestFirst[i])]->getSections()[0]) << i;
    }
}
