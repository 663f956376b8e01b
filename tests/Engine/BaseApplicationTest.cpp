// The engine comes up on two of our windows, draws into them what the cameras
// see, and goes down leaving no X error and no window behind. One engine for
// the whole binary: it starts before the first test and ends after the last.
#include "Engine/BaseApplication.h"
#include "platform/winmsg.h"

#include "XProbe.h"

#include <gtest/gtest.h>

#include <Ogre.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
// The tuning values 0.2, 0.4 and 0.6 times 255 give 51 = 0x33, 102 = 0x66 and 153 = 0x99.
constexpr unsigned kBackground = 0x336699; // the tuning values below, as bytes
constexpr unsigned kWhite = 0xFFFFFF;

// Compares the three low bytes one at a time, allowing each to differ by up to 2, and ignores the
// top byte. For example, 0x336699 against 0x34669B differs by 1, 0 and 2 and matches; against
// 0x33669C the last byte differs by 3 and fails.
bool SameColour(unsigned a, unsigned b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
            return false;
    }
    return true;
}

// The engine base under an empty scene: only the camera the viewports need.
class CEmptyScene : public BaseApplication
{
public:
    // Each frame advances the clock, then syncs the cameras, then updates the frame. Returning
    // UpdateFrame's result lets it stop the rendering loop.
    bool frameStarted(const Ogre::FrameEvent& evt) override
    {
        UpdateClock(evt);
        SyncCameras();
        return UpdateFrame(evt);
    }

protected:
    // Window 0's camera must be named "Camera", and SetUpTestSuite later takes the main camera's
    // parent node to move and turn it.
    void CreateScene() override
    {
        m_pCamera = m_pSceneManager->createCamera("Camera");
        m_pSceneManager->getRootSceneNode()->createChildSceneNode("Camera")->attachObject(m_pCamera);
        CreateSoundManager();
    }
};

class BaseApplicationTest : public ::testing::Test
{
protected:
    // Runs once for the whole binary. It creates both windows, starts the engine with the tuned
    // background, then shows the windows and polls every 5 ms for up to 20 s until both are on
    // screen. If a window could not be made, s_pApp stays null and every SetUp fails.
    static void SetUpTestSuite()
    {
        // Taken before any window exists, so TearDownTestSuite can require that the whole run
        // added no window-system error.
        s_ErrorsBefore = GetWindowSystemErrorCount();
        // The second window is wider: the main camera's aspect ratio must not
        // come from it.
        s_hMain = CreateWindowExW(0, u"Direct3D Window", u"Mirel Pond", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr,
            nullptr, nullptr);
        s_hSecond = CreateWindowExW(0, u"Direct3D Window", u"Mirel Pond", WS_POPUP, 400, 0, 400, 200, nullptr,
            nullptr, nullptr, nullptr);
        ASSERT_NE(s_hMain, nullptr);
        ASSERT_NE(s_hSecond, nullptr);

        // Added main first: index 0 is the 320x240 window and index 1 the 400x200 one, as
        // GetWindow and PixelAt use them.
        s_pApp = new CEmptyScene();
        s_pApp->SetResourcePath(MIREL_TEST_BIN_DIR);
        s_pApp->AddWindow(s_hMain, 320, 240, false);
        s_pApp->AddWindow(s_hSecond, 400, 200, false);
        s_pApp->SetAntialiasing(4);
        s_pApp->SetLanguage("en");
        TuningControl& tuning = s_pApp->GetTuningControl();
        // These three channels become kBackground.
        tuning.GetParameter("BackgroundColor.r").Set(0.2f);
        tuning.GetParameter("BackgroundColor.g").Set(0.4f);
        tuning.GetParameter("BackgroundColor.b").Set(0.6f);
        Ogre::NameValuePairList options{{"SoundsVolume", "50"}};
        ASSERT_TRUE(s_pApp->Start(&options));

        // Hidden until the shell shows them.
        s_ShownBeforeShow = IsWindowVisible(s_hMain) || IsWindowVisible(s_hSecond);
        ShowWindow(s_hMain, SW_SHOW);
        ShowWindow(s_hSecond, SW_SHOW);
        CXProbe probe;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Ends early once both windows are on screen. After the deadline it goes on anyway, and
        // the pixel checks then fail.
        while (std::chrono::steady_clock::now() < deadline) {
            PumpWindowEvents();
            if (probe.IsOnScreen(GetNativeWindowId(s_hMain)) && probe.IsOnScreen(GetNativeWindowId(s_hSecond)))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The main camera's parent node; SetUp resets its position and the tests move it.
        s_pMainNode = s_pApp->GetMainCamera()->getParentSceneNode();
    }

    static void TearDownTestSuite()
    {
        // The native ids are taken while the handles are live, so the windows can still be probed
        // after DestroyWindow.
        const unsigned long mainId = GetNativeWindowId(s_hMain);
        const unsigned long secondId = GetNativeWindowId(s_hSecond);
        if (s_pApp)
            s_pApp->Shutdown();
        // As the shell does it: the windows go first, the engine after them.
        DestroyWindow(s_hMain);
        DestroyWindow(s_hSecond);
        CXProbe probe;
        // The windows are destroyed while the engine object still exists, and the main window must
        // still be top-level right after that. Deleting the engine must clear the frame timer and
        // Ogre's Root singleton, and both windows must then disappear within 20 s.
        EXPECT_TRUE(probe.IsTopLevel(mainId)) << "a window went while the engine still drew into it";
        delete s_pApp;
        s_pApp = nullptr;
        EXPECT_EQ(g_pFrameTimer, nullptr);
        EXPECT_EQ(Ogre::Root::getSingletonPtr(), nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((probe.IsTopLevel(mainId) || probe.IsTopLevel(secondId)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(probe.IsTopLevel(mainId));
        EXPECT_FALSE(probe.IsTopLevel(secondId));
        EXPECT_EQ(GetWindowSystemErrorCount(), s_ErrorsBefore);
    }

    // Each test starts with the main camera's node at the origin; its orientation is restored by
    // the test that turns it.
    void SetUp() override
    {
        ASSERT_NE(s_pApp, nullptr);
        s_pMainNode->setPosition(Ogre::Vector3::ZERO);
    }

    // Destroys every object the test added, whether through AddSquare or directly, so later tests
    // see only the background.
    void TearDown() override
    {
        for (Ogre::ManualObject* pObject : m_Objects)
            s_pApp->GetSceneManager()->destroyManualObject(pObject);
    }

    // An ASSERT here returns only from this helper, but the failure still counts against the test.
    static void RenderFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(s_pApp->RenderFrame(true));
    }

    // A white square facing the camera, shown where the visibility flags allow.
    void AddSquare(const Ogre::Vector3& centre, float halfSize, Ogre::uint32 flags)
    {
        // The corners go counter-clockwise as seen from the camera at the origin, so the quad
        // faces it across z = -500.
        Ogre::ManualObject* pObject = s_pApp->GetSceneManager()->createManualObject();
        pObject->begin("BaseWhiteNoLighting");
        pObject->position(centre + Ogre::Vector3(-halfSize, -halfSize, 0));
        pObject->position(centre + Ogre::Vector3(halfSize, -halfSize, 0));
        pObject->position(centre + Ogre::Vector3(halfSize, halfSize, 0));
        pObject->position(centre + Ogre::Vector3(-halfSize, halfSize, 0));
        pObject->quad(0, 1, 2, 3);
        pObject->end();
        // Flag 1 shows in both windows; flags 2 and 4 split them, as
        // VisibilityFlagsChooseTheWindows expects.
        pObject->setVisibilityFlags(flags);
        s_pApp->GetSceneManager()->getRootSceneNode()->attachObject(pObject);
        m_Objects.push_back(pObject);
    }

    // What the window shows where the window's camera sees the point.
    static unsigned PixelAt(size_t windowIndex, const Ogre::Vector3& point)
    {
        // Projects the point through that window's own camera, then maps it to pixels with y
        // flipped. For example, ndc (0, 0) in the 320x240 window lands at (160, 120).
        const CWindowEntry& entry = s_pApp->GetWindow(windowIndex);
        const Ogre::Vector3 ndc =
            entry.m_pCamera->getProjectionMatrix() * (entry.m_pCamera->getViewMatrix() * point);
        const int x = static_cast<int>((ndc.x + 1.0f) * 0.5f * static_cast<float>(entry.m_Width));
        const int y = static_cast<int>((1.0f - ndc.y) * 0.5f * static_cast<float>(entry.m_Height));
        // Outside the window: the camera does not see the point at all.
        if (x < 0 || y < 0 || x >= static_cast<int>(entry.m_Width) || y >= static_cast<int>(entry.m_Height))
            return 0xFF000000u;
        CXProbe probe;
        unsigned rgb = 0;
        EXPECT_TRUE(probe.ReadPixel(GetNativeWindowId(entry.m_hWnd), x, y, rgb));
        return rgb;
    }

    // Static, so the single engine and its windows outlive each fixture object; m_Objects belongs
    // to one test.
    static inline CEmptyScene* s_pApp = nullptr;
    static inline HWND s_hMain = nullptr;
    static inline HWND s_hSecond = nullptr;
    static inline unsigned s_ErrorsBefore = 0;
    static inline bool s_ShownBeforeShow = false;
    static inline Ogre::SceneNode* s_pMainNode = nullptr;
    std::vector<Ogre::ManualObject*> m_Objects;
};
} // namespace

TEST_F(BaseApplicationTest, TwoDirect3DWindowsShowTheTunedBackground)
{
    // The windows must stay hidden until ShowWindow, and exactly two top-level windows of class
    // "Direct3D Window" may exist.
    EXPECT_FALSE(s_ShownBeforeShow);
    CXProbe probe;
    const auto windows = probe.FindTopLevel("Direct3D Window");
    EXPECT_EQ(windows.size(), 2u);

    // Renders a few frames so both windows have presented before the pixel at (5, 5) is read.
    RenderFrames(3);
    for (HWND hWnd : {s_hMain, s_hSecond}) {
        unsigned rgb = 0;
        ASSERT_TRUE(probe.ReadPixel(GetNativeWindowId(hWnd), 5, 5, rgb));
        EXPECT_PRED2(SameColour, rgb, kBackground);
    }
}

TEST_F(BaseApplicationTest, EngineObjectsAreNamedAndTheMainCameraKeepsTheMainWindowsShape)
{
    Ogre::Root* pRoot = s_pApp->GetRoot();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->getRenderSystem()->getName(), "OpenGL 3+ Rendering Subsystem");
    EXPECT_EQ(s_pApp->GetMainRenderWindow(), pRoot->getRenderTarget("Tarsel 101 Window 01"));
    EXPECT_EQ(s_pApp->GetWindow(1).m_pRenderWindow, pRoot->getRenderTarget("Tarsel 101 Window 02"));
    EXPECT_EQ(s_pApp->GetWindow(0).m_pCamera->getName(), "Camera");
    EXPECT_EQ(s_pApp->GetWindow(1).m_pCamera->getName(), "Camera_01");
    EXPECT_EQ(s_pApp->GetSceneManager()->getTypeName(), "CustomSceneManager");
    const Ogre::Any& app = s_pApp->GetSceneManager()->getSceneNode("App")->getUserObjectBindings().getUserAny();
    EXPECT_EQ(Ogre::any_cast<BaseApplication*>(app), s_pApp);
    // The main camera keeps 320/240 although the second window's 400/200 is wider.
    EXPECT_FLOAT_EQ(s_pApp->GetMainCamera()->getAspectRatio(), 320.0f / 240.0f);
    EXPECT_EQ(s_pApp->GetMainRenderWindow()->getFSAA(), 4u);
    EXPECT_FLOAT_EQ(s_pApp->GetTextScale(), 1.5f);

    // The global frame timer must exist while the engine runs and must advance across a 20 ms
    // pause and two frames.
    ASSERT_NE(g_pFrameTimer, nullptr);
    const double before = g_pFrameTimer->GetPreciseTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    RenderFrames(2);
    EXPECT_GT(g_pFrameTimer->GetPreciseTime(), before);
}

TEST_F(BaseApplicationTest, SecondWindowFollowsTheMainCamera)
{
    // The square spans ±60 around a point 500 units straight ahead, so both windows see it at that
    // point.
    const Ogre::Vector3 centre(0, 0, -500);
    AddSquare(centre, 60, 1);
    RenderFrames(2);
    EXPECT_PRED2(SameColour, PixelAt(0, centre), kWhite);
    EXPECT_PRED2(SameColour, PixelAt(1, centre), kWhite);

    // Turned away from the square: neither window shows it any more.
    s_pMainNode->yaw(Ogre::Degree(90));
    RenderFrames(2);
    // After the 90° yaw, the point 500 units along the new view direction shows only background.
    // The second camera's orientation must match the main one within 0.01°.
    const Ogre::Vector3 ahead = s_pApp->GetMainCamera()->getDerivedDirection() * 500;
    EXPECT_PRED2(SameColour, PixelAt(0, ahead), kBackground);
    EXPECT_PRED2(SameColour, PixelAt(1, ahead), kBackground);
    EXPECT_TRUE(s_pApp->GetWindow(1).m_pCamera->getDerivedOrientation().equals(
        s_pApp->GetMainCamera()->getDerivedOrientation(), Ogre::Degree(0.01f)));
    // Restores the orientation, because SetUp resets only the position.
    s_pMainNode->setOrientation(Ogre::Quaternion::IDENTITY);
}

TEST_F(BaseApplicationTest, VisibilityFlagsChooseTheWindows)
{
    // Flag 2: only the main window; flag 4: only the further windows.
    const Ogre::Vector3 left(-80, 0, -500);
    const Ogre::Vector3 right(80, 0, -500);
    AddSquare(left, 30, 2);
    AddSquare(right, 30, 4);
    RenderFrames(2);
    // Each square is checked in both windows, so a flag that shows everywhere or nowhere fails.
    EXPECT_PRED2(SameColour, PixelAt(0, left), kWhite);
    EXPECT_PRED2(SameColour, PixelAt(0, right), kBackground);
    EXPECT_PRED2(SameColour, PixelAt(1, left), kBackground);
    EXPECT_PRED2(SameColour, PixelAt(1, right), kWhite);
}

TEST_F(BaseApplicationTest, MissingMaterialFallsBackToShadedWhite)
{
    // The engine's own fallback has no shaders; drawing it would throw.
    const Ogre::Vector3 centre(0, 0, -500);
    // An unknown material name makes the engine use its fallback, which the tests expect to be
    // shaded white.
    Ogre::ManualObject* pObject = s_pApp->GetSceneManager()->createManualObject();
    pObject->begin("NoSuchMaterial");
    for (const auto& [x, y] : {std::pair{-60, -60}, {60, -60}, {60, 60}, {-60, 60}}) {
        pObject->position(centre + Ogre::Vector3(static_cast<float>(x), static_cast<float>(y), 0));
        // Normals are given so that the lit fallback can shade the quad.
        pObject->normal(0, 0, 1);
    }
    pObject->quad(0, 1, 2, 3);
    pObject->end();
    s_pApp->GetSceneManager()->getRootSceneNode()->attachObject(pObject);
    m_Objects.push_back(pObject);
    s_pApp->GetSceneManager()->setAmbientLight(Ogre::ColourValue(0.5f, 0.5f, 0.5f));
    RenderFrames(2);
    // White under 0.5 ambient gives 0.5 × 255 = 127.5 per channel, which is within 2 of 0x80.
    EXPECT_PRED2(SameColour, PixelAt(0, centre), 0x808080u);
    // Resets the ambient light to black so later tests see the plain background.
    s_pApp->GetSceneManager()->setAmbientLight(Ogre::ColourValue::Black);
}
