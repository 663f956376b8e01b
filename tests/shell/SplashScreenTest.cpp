// The splash on the test display: where the picture and the indicator go for
// a window's size, what a real window shows while it runs, and that it ends
// whether or not it was stopped before it is destroyed.
#include "SplashScreen.h"

#include "ImageFiles.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace
{
const char16_t kClass[] = u"Direct3D Window";

struct CLayoutCase
{
    int m_Width, m_Height, m_PictureWidth, m_PictureHeight;
    SplashScreen::CLayout m_Expected;
};

class SplashScreenTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        m_pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(m_pDisplay, nullptr);
        m_hWindow = CreateWindowExW(
            0, kClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWindow, nullptr);
        // Mapped, so that what the splash paints reaches the screen.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        XWindowAttributes attributes{};
        do {
            PumpWindowEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (XGetWindowAttributes(m_pDisplay, GetNativeWindowId(m_hWindow), &attributes) &&
                 attributes.map_state != IsViewable && std::chrono::steady_clock::now() < deadline);
    }
    void TearDown() override
    {
        DestroyWindow(m_hWindow);
        PumpWindowEvents();
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
        CTempDirTest::TearDown();
    }

    // A flat red picture of 400 x 200 pixels as a PNG file.
    std::string WritePicture()
    {
        Content::CImage picture(400, 200, Content::CRgba{1.0f, 0.0f, 0.0f, 1.0f});
        const std::string path = TempPath("picture.png");
        std::ofstream(path, std::ios::binary) << Content::EncodePng(picture, true);
        return path;
    }

    bool WaitForSteps(const SplashScreen& splash, unsigned steps)
    {
        for (int i = 0; i < 1000 && splash.GetStepCount() < steps; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return splash.GetStepCount() >= steps;
    }

    // Red, green and blue of a pixel of the window as the display shows it.
    std::array<int, 3> Pixel(int x, int y)
    {
        XImage* pImage = XGetImage(m_pDisplay, GetNativeWindowId(m_hWindow), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!pImage)
            return {-1, -1, -1};
        const unsigned long pixel = XGetPixel(pImage, 0, 0);
        XDestroyImage(pImage);
        return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
    }

    // How many pixels of the square around (x, y) are mostly green.
    int GreenPixels(int x, int y, int half)
    {
        XImage* pImage = XGetImage(
            m_pDisplay, GetNativeWindowId(m_hWindow), x - half, y - half, 2 * half, 2 * half, AllPlanes, ZPixmap);
        if (!pImage)
            return -1;
        int count = 0;
        for (int j = 0; j < 2 * half; ++j)
            for (int i = 0; i < 2 * half; ++i) {
                const unsigned long pixel = XGetPixel(pImage, i, j);
                if (((pixel >> 8) & 0xFF) > 60 && ((pixel >> 16) & 0xFF) < 40)
                    ++count;
            }
        XDestroyImage(pImage);
        return count;
    }

    Display* m_pDisplay = nullptr;
    HWND m_hWindow = nullptr;
};
} // namespace

TEST(SplashScreenLayoutTest, PictureAndIndicatorFollowTheWindowHeight)
{
    const CLayoutCase cases[] = {
        // 600 rows: half size, indicator 30 x 30.
        {800, 600, 1024, 512, {0.5f, 144, 112, 512, 256, 480, 0, 400, 420, 30}},
        // Picture centred, its centre at 40 % of the height, indicator at 70 %.
        {1920, 1080, 1024, 512, {0.9f, 499, 202, 921, 460, 864, 0, 960, 756, 54}},
        // 1200 rows and more: full size, never enlarged.
        {1920, 1200, 1024, 512, {1.0f, 448, 224, 1024, 512, 960, 0, 960, 840, 60}},
        {2560, 1600, 1024, 512, {1.0f, 768, 384, 1024, 512, 1280, 0, 1280, 1120, 60}},
    };
    for (const CLayoutCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_Width) + "x" + std::to_string(c.m_Height));
        const SplashScreen::CLayout layout = SplashScreen::ComputeLayout(c.m_Width, c.m_Height, c.m_PictureWidth,
            c.m_PictureHeight, 0);
        EXPECT_FLOAT_EQ(layout.m_fScale, c.m_Expected.m_fScale);
        EXPECT_EQ(layout.m_FirstX, c.m_Expected.m_FirstX);
        EXPECT_EQ(layout.m_FirstY, c.m_Expected.m_FirstY);
        EXPECT_EQ(layout.m_FirstWidth, c.m_Expected.m_FirstWidth);
        EXPECT_EQ(layout.m_FirstHeight, c.m_Expected.m_FirstHeight);
        EXPECT_EQ(layout.m_IndicatorX, c.m_Expected.m_IndicatorX);
        EXPECT_EQ(layout.m_IndicatorY, c.m_Expected.m_IndicatorY);
        EXPECT_EQ(layout.m_IndicatorSize, c.m_Expected.m_IndicatorSize);
    }
}

TEST_F(SplashScreenTest, WindowShowsThePictureOnBlackAndTheTurningIndicator)
{
    SplashScreen splash(WritePicture(), "", nullptr, nullptr);
    splash.AddWindow(m_hWindow);
    splash.SetDotColour(0xFF008521);
    splash.Start();
    ASSERT_TRUE(WaitForSteps(splash, 5));
    // 480 rows: scale 0.4, the picture 160 x 80 centred on (320, 192).
    const std::array<int, 3> centre = Pixel(320, 192);
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[1], 40);
    EXPECT_EQ(Pixel(10, 10), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Pixel(320 - 82, 192), (std::array<int, 3>{0, 0, 0}));
    // The indicator (24 x 24 around (320, 336)) has green dots.
    EXPECT_GT(GreenPixels(320, 336, 12), 5);
    splash.Stop();
}

TEST_F(SplashScreenTest, MissingPictureLeavesBlackAndTheIndicatorRuns)
{
    SplashScreen splash(TempPath("none.png"), "", nullptr, nullptr);
    splash.AddWindow(m_hWindow);
    splash.Start();
    ASSERT_TRUE(WaitForSteps(splash, 5));
    EXPECT_EQ(Pixel(320, 192), (std::array<int, 3>{0, 0, 0}));
    EXPECT_GT(GreenPixels(320, 336, 12), 5);
    splash.Stop();
}

TEST_F(SplashScreenTest, EndsWhenDestroyedStoppedOrNotAndWithoutWindows)
{
    for (const bool bStop : {true, false}) {
        for (const bool bWindow : {true, false}) {
            SCOPED_TRACE(std::string(bStop ? "stopped" : "not stopped") + (bWindow ? ", a window" : ", no window"));
            auto pSplash = std::make_unique<SplashScreen>(WritePicture(), "", nullptr, nullptr);
            if (bWindow)
                pSplash->AddWindow(m_hWindow);
            pSplash->Start();
            ASSERT_TRUE(WaitForSteps(*pSplash, 2));
            if (bStop)
                pSplash->Stop();
            // Returns only once the drawing task has ended.
            pSplash.reset();
        }
    }
}
