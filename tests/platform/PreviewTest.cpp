// The preview's picture on the test display: drawn in a TrueColor parent, and
// in a parent of any other visual left undrawn with a line in the log instead
// of wrong colours.
#include "platform/diag.h"
#include "platform/preview.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace
{
// A red PNG, 2x2 pixels.
const unsigned char kRedPicture[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
    0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a,
    0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x44, 0x0c, 0x10,
    0x0a, 0x00, 0x1f, 0xee, 0x03, 0xfd, 0x8b, 0x5f, 0x14, 0xd4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae,
    0x42, 0x60, 0x82};

// Fragment of the log line written when the parent's visual is refused. The non-TrueColor case
// waits for it, and the TrueColor case must never show it.
constexpr const char* kRefused = "is not TrueColor; the picture is not drawn";

// Polls the condition every 10 ms until it holds or 20 seconds pass. It returns false at the
// deadline, so a preview that never draws fails the test instead of hanging it.
bool WaitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
} // namespace

TEST(PreviewTest, PictureIsDrawnOnlyInATrueColorParent)
{
    // Needs an X display from the environment; without one the test stops here.
    Display* pDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(pDisplay, nullptr);
    std::mutex mutex;
    std::string log;
    // The preview thread logs through this sink while the test reads the text, so both sides take
    // the mutex.
    SetPlatformLogSink([&](const std::string& line) {
        const std::lock_guard<std::mutex> lock(mutex);
        log += line + "\n";
    });
    const auto logged = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return log.find(kRefused) != std::string::npos;
    };
    // A TrueColor parent must be drawn into; a DirectColor parent must be left undrawn and logged.
    const std::pair<int, bool> cases[] = {{TrueColor, true}, {DirectColor, false}};
    for (const auto& [visualClass, bDrawn] : cases) {
        SCOPED_TRACE(visualClass);
        // Cleared for each case, so text from the TrueColor pass cannot satisfy the DirectColor
        // wait.
        log.clear();
        XVisualInfo visual{};
        // The display must offer a 24-bit visual of each class, or the case cannot be built.
        ASSERT_TRUE(XMatchVisualInfo(pDisplay, DefaultScreen(pDisplay), 24, visualClass, &visual));
        const Window root = DefaultRootWindow(pDisplay);
        XSetWindowAttributes attributes{};
        // X requires a window whose visual differs from its parent's to have a matching colormap
        // and an explicit border, or creation fails with BadMatch. The background makes the parent
        // start out black.
        attributes.colormap = XCreateColormap(pDisplay, root, visual.visual, AllocNone);
        attributes.background_pixel = 0;
        attributes.border_pixel = 0;
        const Window parent = XCreateWindow(pDisplay, root, 0, 0, 64, 48, 0, 24, InputOutput, visual.visual,
            CWColormap | CWBackPixel | CWBorderPixel, &attributes);
        XMapWindow(pDisplay, parent);
        // The sync makes the parent exist on the server before the preview thread uses its id.
        XSync(pDisplay, False);
        // RunPreviewWindow keeps running until its parent goes away, so it runs on its own thread
        // while this one watches.
        std::thread preview([parent] { RunPreviewWindow(parent, kRedPicture, sizeof(kRedPicture)); });

        if (bDrawn) {
            // The parent's contents include our child's, red once drawn.
            EXPECT_TRUE(WaitUntil([&] {
                // Reads one pixel at the parent's centre, 32,24 of 64 by 48.
                XImage* pImage = XGetImage(pDisplay, parent, 32, 24, 1, 1, AllPlanes, ZPixmap);
                // In a TrueColor visual, pure red is the pixel value equal to the red mask.
                const bool bRed = pImage && XGetPixel(pImage, 0, 0) == visual.red_mask;
                if (pImage)
                    XDestroyImage(pImage);
                return bRed;
            }));
            EXPECT_FALSE(logged());
        } else {
            EXPECT_TRUE(WaitUntil(logged)) << log;
        }
        // The preview ends with its parent.
        XDestroyWindow(pDisplay, parent);
        XFreeColormap(pDisplay, attributes.colormap);
        XSync(pDisplay, False);
        // Joined only after the parent has been destroyed and synced, since that is what ends the
        // preview.
        preview.join();
    }
    // The sink is reset before the mutex and log it captures by reference go out of scope.
    SetPlatformLogSink({});
    XCloseDisplay(pDisplay);
}
