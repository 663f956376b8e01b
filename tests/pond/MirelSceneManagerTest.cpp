// The pond's scene manager on a 64x64 window: what it queues, what it draws
// and when it steps the scene's animations. One engine for the whole binary.
#include "pond/MirelSceneManager.h"

#include "Engine/BaseApplication.h"
#include "RectFader.h"
#include "platform/winmsg.h"

#include "XProbe.h"

#include <gtest/gtest.h>

#include <Ogre.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayContainer.h>
#include <Overlay/OgreOverlayManager.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

namespace
{
// Expected colour of a lit pixel: the squares and the panel use the unlit BaseWhiteNoLighting
// material, so they show as full white.
constexpr unsigned kWhite = 0xFFFFFF;
constexpr int kSize = 64;

// Compares the three low bytes one channel at a time and allows a difference of up to 2 in each,
// so 0xFFFFFF matches 0xFDFEFF (differences 2, 1, 0) but not 0xFCFFFF (difference 3); the top byte
// is ignored.
bool SameColour(unsigned a, unsigned b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
            return false;
    }
    return true;
}

// The engine base rendering through the pond's scene manager.
class CMirelSceneManagerScene : public BaseApplication
{
protected:
    void ChooseSceneManager() override
    {
        // The factory is kept in a member so it stays alive while the root holds the raw pointer
        // registered on the next line.
        m_pSceneManagerFactory = std::make_shared<MirelSceneManagerFactory>();
        m_pRoot->addSceneManagerFactory(m_pSceneManagerFactory.get());
        // Asks for the scene manager by type name, so the factory must be registered before this
        // call.
        m_pSceneManager = m_pRoot->createSceneManager(g_MirelSceneManagerTypeName);
    }

    void CreateScene() override
    {
        // The camera sits at the origin on its own node, and the near clip of 1 lets squares at a
        // depth of 50 draw in front of it.
        m_pCamera = m_pSceneManager->createCamera("Camera");
        m_pCamera->setNearClipDistance(1);
        m_pSceneManager->getRootSceneNode()->createChildSceneNode("CameraNode")->attachObject(m_pCamera);
    }
};

// How often each renderable was drawn.
class CDrawCounter : public Ogre::RenderObjectListener
{
public:
    void notifyRenderSingleObject(Ogre::Renderable* pRenderable, const Ogre::Pass*, const Ogre::AutoParamDataSource*,
        const Ogre::LightList*, bool) override
    {
        // operator[] inserts a zero count on the first sighting, so every renderable drawn at
        // least once gets an entry.
        ++m_Draws[pRenderable];
    }
    std::map<Ogre::Renderable*, int> m_Draws;
};

class MirelSceneManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One 64x64 popup window serves every test in the suite; each pixel read depends on this
        // size.
        s_hWindow = CreateWindowExW(0, u"Direct3D Window", u"Mirel Pond", WS_POPUP, 0, 0, kSize, kSize, nullptr,
            nullptr, nullptr, nullptr);
        // An ASSERT here only leaves SetUpTestSuite; SetUp then stops each test through its own
        // null check on s_pApp.
        ASSERT_NE(s_hWindow, nullptr);
        s_pApp = new CMirelSceneManagerScene();
        s_pApp->SetResourcePath(MIREL_TEST_BIN_DIR);
        s_pApp->AddWindow(s_hWindow, kSize, kSize, false);
        s_pApp->SetLanguage("en");
        ASSERT_TRUE(s_pApp->Start());
        ShowWindow(s_hWindow, SW_SHOW);
        CXProbe probe;
        // Waits at most 400 × 5 ms, about two seconds, for the window to be mapped, so pixel reads
        // do not hit a window that is not yet on screen; a timeout is not reported here.
        for (int i = 0; i < 400 && !probe.IsOnScreen(GetNativeWindowId(s_hWindow)); ++i) {
            PumpWindowEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    static void TearDownTestSuite()
    {
        // Shuts the engine down while its window still exists, then destroys the window, and only
        // then deletes the application.
        if (s_pApp)
            s_pApp->Shutdown();
        DestroyWindow(s_hWindow);
        delete s_pApp;
        s_pApp = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(s_pApp, nullptr);
        // The counter is a fresh fixture member in each test, so counts start from zero; it must
        // be removed again in TearDown before it goes out of scope.
        Scene()->addRenderObjectListener(&m_Counter);
    }

    void TearDown() override
    {
        Scene()->removeRenderObjectListener(&m_Counter);
        // Destroys every square this test added, including hidden ones, so none of them carries
        // over into the next test.
        for (Ogre::ManualObject* pObject : m_Objects)
            Scene()->destroyManualObject(pObject);
    }

    static Ogre::SceneManager* Scene() { return s_pApp->GetSceneManager(); }

    static void RenderFrames(int count)
    {
        // A failed ASSERT only leaves this helper; the calling test goes on and reports its own
        // expectations.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(s_pApp->RenderFrame(true));
    }

    // A white square facing the camera (which looks down -z from the origin).
    Ogre::ManualObject* AddSquare(float z, Ogre::uint32 flags)
    {
        Ogre::ManualObject* pObject = Scene()->createManualObject();
        pObject->begin("BaseWhiteNoLighting");
        for (const auto& [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
            pObject->position(static_cast<float>(x) * std::abs(z), static_cast<float>(y) * std::abs(z), z);
        pObject->quad(0, 1, 2, 3);
        pObject->end();
        // These flags are ANDed with the viewport's visibility mask to decide whether the square
        // is queued.
        pObject->setVisibilityFlags(flags);
        Scene()->getRootSceneNode()->attachObject(pObject);
        m_Objects.push_back(pObject);
        return pObject;
    }

    static unsigned CentrePixel()
    {
        CXProbe probe;
        unsigned rgb = 0;
        // Reads the window's middle pixel (32, 32); when the read fails the expectation fails and
        // the returned colour is black.
        EXPECT_TRUE(probe.ReadPixel(GetNativeWindowId(s_hWindow), kSize / 2, kSize / 2, rgb));
        return rgb;
    }

    // AddSquare creates one begin/end section, so its first section is the renderable that the
    // listener counts.
    int Draws(Ogre::ManualObject* pObject) { return m_Counter.m_Draws[pObject->getSections().front()]; }

    static inline CMirelSceneManagerScene* s_pApp = nullptr;
    static inline HWND s_hWindow = nullptr;
    CDrawCounter m_Counter;
    std::vector<Ogre::ManualObject*> m_Objects;
};
} // namespace

TEST_F(MirelSceneManagerTest, TypeAndFactory)
{
    EXPECT_EQ(Scene()->getTypeName(), "MirelSceneManager");
    EXPECT_NE(dynamic_cast<MirelSceneManager*>(Scene()), nullptr);
}

TEST_F(MirelSceneManagerTest, VisibilityFlagsMeetTheViewportMask)
{
    struct Case
    {
        Ogre::uint32 flags;
        bool shown;
    };
    // The main viewport's mask is 3.
    for (const Case& c : {Case{1, true}, Case{2, true}, Case{0x100, false}, Case{0, false}}) {
        SCOPED_TRACE(c.flags);
        Ogre::ManualObject* pSquare = AddSquare(-50, c.flags);
        // Cleared after the square is created, so only this case's frames are counted.
        m_Counter.m_Draws.clear();
        RenderFrames(2);
        EXPECT_EQ(SameColour(CentrePixel(), kWhite), c.shown);
        EXPECT_EQ(Draws(pSquare) > 0, c.shown);
        // Hides the square so it cannot colour the centre pixel in the next case; TearDown
        // destroys it later.
        pSquare->setVisible(false);
    }
}

TEST_F(MirelSceneManagerTest, ObjectsOutsideTheViewAreStillQueued)
{
    // Behind the camera: the engine's culling would leave it out.
    Ogre::ManualObject* pBehind = AddSquare(50, 1);
    RenderFrames(1);
    // One frame gives exactly one draw even though the square lies behind the camera.
    EXPECT_EQ(Draws(pBehind), 1);
    pBehind->setVisible(false);
    RenderFrames(1);
    // Once hidden, it is not queued, and the count stays at 1.
    EXPECT_EQ(Draws(pBehind), 1);
}

TEST_F(MirelSceneManagerTest, AnimationsStepOnlyWithTheWindow)
{
    Ogre::SceneNode* pNode = Scene()->getRootSceneNode()->createChildSceneNode();
    // Records the node's rest pose; the animation track applies its keyframes relative to this
    // state.
    pNode->setInitialState();
    Ogre::Animation* pAnimation = Scene()->createAnimation("Slide", 10);
    Ogre::NodeAnimationTrack* pTrack = pAnimation->createNodeTrack(0, pNode);
    pTrack->createNodeKeyFrame(0)->setTranslate(Ogre::Vector3::ZERO);
    pTrack->createNodeKeyFrame(10)->setTranslate(Ogre::Vector3(100, 0, 0));
    Ogre::AnimationState* pState = Scene()->createAnimationState("Slide");
    pState->setEnabled(true);
    // Halfway between the keyframes at 0 (x = 0) and 10 (x = 100), so once applied the node sits
    // at x = 50.
    pState->setTimePosition(5);

    Ogre::TexturePtr pTexture = Ogre::TextureManager::getSingleton().createManual("SceneManagerTestTarget",
        Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 16, 16, 0, Ogre::PF_R8G8B8A8, Ogre::TU_RENDERTARGET);
    Ogre::RenderTarget* pTarget = pTexture->getBuffer()->getRenderTarget();
    // Not auto-updated, so only the explicit update() below renders into this target, and the
    // window's frames do not.
    pTarget->setAutoUpdated(false);
    pTarget->addViewport(s_pApp->GetMainCamera());
    pTarget->update();
    // Rendering the off-screen target through the main camera leaves the animation unapplied.
    EXPECT_EQ(pNode->getPosition(), Ogre::Vector3::ZERO);

    RenderFrames(1);
    // A window frame applies the state at time 5, which moves the node to (50, 0, 0).
    EXPECT_TRUE(pNode->getPosition().positionEquals(Ogre::Vector3(50, 0, 0), 0.01f)) << pNode->getPosition();

    // The viewport is removed and the texture released before the texture is removed from its
    // manager; the state is destroyed before its animation.
    pTarget->removeAllViewports();
    pTexture.reset();
    Ogre::TextureManager::getSingleton().remove("SceneManagerTestTarget", Ogre::RGN_DEFAULT);
    Scene()->destroyAnimationState("Slide");
    Scene()->destroyAnimation("Slide");
    Scene()->destroySceneNode(pNode);
}

TEST_F(MirelSceneManagerTest, OverlaysAreDrawnOnce)
{
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    Ogre::Overlay* pOverlay = overlays.create("SceneManagerTestOverlay");
    auto* pPanel = static_cast<Ogre::OverlayContainer*>(overlays.createOverlayElement("Panel", "SceneManagerTestPanel"));
    // Relative coordinates: the panel covers 0.25 to 0.75 of the viewport on both axes, so it
    // spans the centre pixel.
    pPanel->setPosition(0.25f, 0.25f);
    pPanel->setDimensions(0.5f, 0.5f);
    pPanel->setMaterialName("BaseWhiteNoLighting");
    pOverlay->add2D(pPanel);
    pOverlay->show();

    RenderFrames(1);
    // Counts start from zero in each test, so 1 means the panel was drawn once in one frame.
    EXPECT_EQ(m_Counter.m_Draws[pPanel], 1);
    EXPECT_TRUE(SameColour(CentrePixel(), kWhite));

    // A viewport without overlays draws none.
    s_pApp->GetMainRenderWindow()->getViewport(0)->setOverlaysEnabled(false);
    RenderFrames(1);
    EXPECT_EQ(m_Counter.m_Draws[pPanel], 1);
    // Turns overlays back on, since the viewport and its settings are shared by every later test.
    s_pApp->GetMainRenderWindow()->getViewport(0)->setOverlaysEnabled(true);

    overlays.destroy(pOverlay);
    overlays.destroyOverlayElement(pPanel);
}

TEST_F(MirelSceneManagerTest, ShellFaderIsDrawnOverTheScene)
{
    // The shell's black fader is drawn by whichever scene manager the pond uses.
    AddSquare(-50, 1);
    // Colour arguments 0, 0, 0 with alpha 1 make an opaque black rectangle over the white square.
    RectFader fader(Scene(), 0.0f, 0.0f, 0.0f, 1.0f, 2.0f);
    fader.Create();
    RenderFrames(2);
    EXPECT_TRUE(SameColour(CentrePixel(), 0x000000)) << std::hex << CentrePixel();
    // Passing true with false hides the node and all its children, so the white square shows
    // through again.
    fader.GetNode()->setVisible(false, true);
    RenderFrames(2);
    EXPECT_TRUE(SameColour(CentrePixel(), kWhite));
}
