// The virtual display works: a window can be mapped and its pixels read back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Opens the display that DISPLAY names and maps a 64×48 window with background pixel 0xFF8000. It
// waits for the window's first Expose so the server has painted it. It then reads the pixel at
// (32, 24) back, compares its low 24 bits with that value, and tears everything down.
TEST(XvfbTest, MappedWindowShowsItsBackground)
{
    Display* pDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(pDisplay, nullptr);
    const int screen = DefaultScreen(pDisplay);
    const unsigned long orange = 0xFF8000;
    const Window window = XCreateSimpleWindow(pDisplay, RootWindow(pDisplay, screen), 10, 10, 64, 48, 0, 0, orange);
    XSelectInput(pDisplay, window, ExposureMask | StructureNotifyMask);
    XMapWindow(pDisplay, window);
    XEvent event;
    do {
        XNextEvent(pDisplay, &event);
    } while (event.type != Expose);

    XImage* pImage = XGetImage(pDisplay, window, 32, 24, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(pImage, nullptr);
    EXPECT_EQ(XGetPixel(pImage, 0, 0) & 0xFFFFFF, orange);
    XDestroyImage(pImage);
    XDestroyWindow(pDisplay, window);
    XCloseDisplay(pDisplay);
}
