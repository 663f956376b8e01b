// The engine on a window larger than its display mode (640 x 360 on a monitor
// of 1280 x 720): the scene renders at the mode's size and the picture fills
// the window, upright; and before the window shows, every material the scene
// holds is drawn once, in view or not.
#include "Engine/BaseApplication.h"
#include "platform/winmsg.h"

#include "XProbe.h"

#include <gtest/gtest.h>

#include <Ogre.h>
#include <OgreRectangle2D.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace
{
constexpr unsigned kBackground = 0x336699; // the tuning values below, as bytes
constexpr unsigned kWhite = 0xFFFFFF;
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
constexpr unsigned kModeWidth = 640;
constexpr unsigned kModeHeight = 360;

bool SameColour(unsigned a, unsigned b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
            return false;
    }
    return true;
}

// A white rectangle in the picture's upper left quarter (corners in clip
// space), and a lit square behind the camera that no frame shows.
class CCornerScene : public BaseApplication
{
public:
    ~CCornerScene() override
    {
        delete m_pCorner;
    }

protected:
    void CreateScene() override
    {
        m_pCamera = m_pSceneManager->createCamera("Camera");
        m_pSceneManager->getRootSceneNode()->createChildSceneNode("Camera")->attachObject(m_pCamera);

        m_pCorner = new Ogre::Rectangle2D();
        m_pCorner->setCorners(-0.75f, 0.75f, -0.25f, 0.25f);
        m_pCorner->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
        m_pCorner->setMaterial(Ogre::MaterialManager::getSingleton().getByName("BaseWhiteNoLighting"));
        m_pSceneManager->getRootSceneNode()->attachObject(m_pCorner);

        Ogre::ManualObject* pBehind = m_pSceneManager->createManualObject("Behind");
        pBehind->begin("BaseWhite");
        for (const auto& [x, y] : {std::pair{-60, -60}, {60, -60}, {60, 60}, {-60, 60}}) {
            pBehind->position(static_cast<float>(x), static_cast<float>(y), 500.0f);
            pBehind->normal(0, 0, -1);
        }
        pBehind->quad(3, 2, 1, 0);
        pBehind->end();
        m_pSceneManager->getRootSceneNode()->attachObject(pBehind);
    }

private:
    Ogre::Rectangle2D* m_pCorner = nullptr;
};

// Every pass the scene managers draw, by material name.
class CPassRecorder : public Ogre::RenderObjectListener
{
public:
    void notifyRenderSingleObject(
        Ogre::Renderable*, const Ogre::Pass* pPass, const Ogre::AutoParamDataSource*, const Ogre::LightList*, bool) override
    {
        m_Materials.insert(pPass->getParent()->getParent()->getName());
    }

    std::set<std::string> m_Materials;
};

class DisplayModeTest : public ::testing::Test
{
protected:
    // An engine of its own per test: one test shows the windows another needs hidden.
    void SetUp() override
    {
        // The shell's window covers the monitor; the scene is told the mode's size.
        s_hWindow = CreateWindowExW(0, u"Direct3D Window", u"Mirel Pond", WS_POPUP, 0, 0, kWindowWidth,
            kWindowHeight, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(s_hWindow, nullptr);
        ShowWindow(s_hWindow, SW_SHOW);

        s_pApp = new CCornerScene();
        s_pApp->SetResourcePath(MIREL_TEST_BIN_DIR);
        s_pApp->AddWindow(s_hWindow, kModeWidth, kModeHeight, false);
        s_pApp->SetAntialiasing(4);
        TuningControl& tuning = s_pApp->GetTuningControl();
        tuning.GetParameter("BackgroundColor.r").Set(0.2f);
        tuning.GetParameter("BackgroundColor.g").Set(0.4f);
        tuning.GetParameter("BackgroundColor.b").Set(0.6f);
        // As the shell starts it: the engine's window stays hidden until shown.
        s_pApp->SetRenderWindowsHidden(true);
        ASSERT_TRUE(s_pApp->Start());
    }

    void TearDown() override
    {
        delete s_pApp;
        s_pApp = nullptr;
        if (s_hWindow)
            DestroyWindow(s_hWindow);
        s_hWindow = nullptr;
    }

    // The window's child that the engine draws into.
    static unsigned long RenderWindowId()
    {
        unsigned long id = 0;
        s_pApp->GetMainRenderWindow()->getCustomAttribute("WINDOW", &id);
        return id;
    }

    static inline CCornerScene* s_pApp = nullptr;
    static inline HWND s_hWindow = nullptr;
};
} // namespace

TEST_F(DisplayModeTest, PictureAtTheModesSizeFillsTheWindowUpright)
{
    const CWindowEntry& entry = s_pApp->GetWindow(0);
    ASSERT_NE(entry.m_pSceneTarget, nullptr);
    EXPECT_EQ(entry.m_pRenderWindow->getWidth(), static_cast<unsigned>(kWindowWidth));
    EXPECT_EQ(entry.m_pRenderWindow->getHeight(), static_cast<unsigned>(kWindowHeight));
    EXPECT_EQ(s_pApp->GetMainCamera()->getViewport()->getActualWidth(), static_cast<int>(kModeWidth));
    EXPECT_EQ(s_pApp->GetMainCamera()->getViewport()->getActualHeight(), static_cast<int>(kModeHeight));
    EXPECT_FLOAT_EQ(s_pApp->GetMainCamera()->getAspectRatio(), 640.0f / 360.0f);
    // Text is sized for the picture, as on a monitor in that mode.
    EXPECT_FLOAT_EQ(s_pApp->GetTextScale(), 1.5f);

    s_pApp->ShowRenderWindows();
    CXProbe probe;
    for (int i = 0; i < 400 && !probe.IsOnScreen(GetNativeWindowId(s_hWindow)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(s_pApp->RenderFrame(true));

    // The rectangle spans a quarter of the picture's width and half its height,
    // from an eighth in; stretched, that is the same share of the window.
    struct CSample
    {
        int m_X;
        int m_Y;
        unsigned m_Rgb;
    };
    const CSample samples[] = {
        {320, 180, kWhite},          // inside the rectangle, upper left
        {170, 100, kWhite},          // near its upper left corner
        {470, 260, kWhite},          // near its lower right corner
        {320, 540, kBackground},     // where a picture upside down would put it
        {960, 180, kBackground},     // mirrored left to right
        {2, 2, kBackground},         // the window's corners: no black border
        {1277, 2, kBackground},
        {2, 717, kBackground},
        {1277, 717, kBackground},
    };
    for (const CSample& sample : samples) {
        unsigned rgb = 0;
        ASSERT_TRUE(probe.ReadPixel(GetNativeWindowId(s_hWindow), sample.m_X, sample.m_Y, rgb));
        EXPECT_PRED2(SameColour, rgb, sample.m_Rgb) << "at " << sample.m_X << ", " << sample.m_Y;
    }
}

TEST_F(DisplayModeTest, PrecompileDrawsEveryMaterialWhileTheWindowIsHidden)
{
    CPassRecorder recorder;
    Ogre::SceneManager* pScene = s_pApp->GetSceneManager();
    Ogre::SceneManager* pDisplay = s_pApp->GetRoot()->getSceneManager("DisplayMode");
    pScene->addRenderObjectListener(&recorder);
    pDisplay->addRenderObjectListener(&recorder);
    s_pApp->PrecompileMaterials();
    pScene->removeRenderObjectListener(&recorder);
    pDisplay->removeRenderObjectListener(&recorder);

    // The square behind the camera too, and the quad that stretches the picture.
    EXPECT_EQ(recorder.m_Materials.count("BaseWhite"), 1u);
    EXPECT_EQ(recorder.m_Materials.count("BaseWhiteNoLighting"), 1u);
    EXPECT_EQ(recorder.m_Materials.count("DisplayModeScale Tarsel 101 Window 01"), 1u);
    CXProbe probe;
    EXPECT_FALSE(probe.IsOnScreen(RenderWindowId()));

    // Nothing of it stays behind: one viewport per target, the camera's shape.
    const CWindowEntry& entry = s_pApp->GetWindow(0);
    EXPECT_EQ(entry.m_pSceneTarget->getNumViewports(), 1u);
    EXPECT_EQ(entry.m_pRenderWindow->getNumViewports(), 1u);
    EXPECT_EQ(s_pApp->GetMainCamera()->getViewport(), entry.m_pSceneTarget->getViewport(0));
    EXPECT_FLOAT_EQ(s_pApp->GetMainCamera()->getAspectRatio(), 640.0f / 360.0f);
}
