/*
 * Shows a still picture inside another program's X window. DecodeStretched decodes the bytes with
 * gdk-pixbuf and scales them to the parent's current size. MakeImage turns the result into an
 * XImage in the visual of a child window that covers the whole parent. The child has no
 * background, so the parent's contents show until the picture is put. The picture is redrawn on
 * each final expose, on a display connection of its own, until the child is destroyed. Decoding or
 * conversion may fail on its own; the window then stays empty and the loop still runs.
 */
#include "preview.h"

#include "X11Connection.h"
#include "diag.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The picture at the window's size, or null when it cannot be decoded.
GdkPixbuf* DecodeStretched(const unsigned char* pPicture, std::size_t size, int width, int height)
{
    // Empty or null input never reaches the loader and gives a null result.
    if (!pPicture || size == 0)
        return nullptr;
    GdkPixbufLoader* pLoader = gdk_pixbuf_loader_new();
    GError* pError = nullptr;
    GdkPixbuf* pStretched = nullptr;
    // The loader is closed only after a successful write; when either call fails, the else branch
    // closes it without asking for an error, before the unref below.
    if (gdk_pixbuf_loader_write(pLoader, pPicture, size, &pError) && gdk_pixbuf_loader_close(pLoader, &pError)) {
        // No aspect kept: the picture fills the whole box.
        if (GdkPixbuf* pDecoded = gdk_pixbuf_loader_get_pixbuf(pLoader))
            pStretched = gdk_pixbuf_scale_simple(pDecoded, width, height, GDK_INTERP_BILINEAR);
    } else {
        gdk_pixbuf_loader_close(pLoader, nullptr);
    }
    // Whichever call failed left its GError here; it is logged and freed, and the result stays
    // null.
    if (pError) {
        PlatformLog(std::string("Preview picture: ") + pError->message);
        g_error_free(pError);
    }
    g_object_unref(pLoader);
    return pStretched;
}

int ShiftOf(unsigned long mask)
{
    int shift = 0;
    // Counts the trailing zero bits, which is the position of the mask's lowest set bit. For
    // example, 0xff00 gives 8, and a zero mask gives 0.
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The picture in the window's visual, ready to be put; null (logged) when it
// cannot be made.
XImage* MakeImage(Display* pDisplay, Visual* pVisual, int depth, GdkPixbuf* pPixbuf)
{
    // Pixels are built from the colour masks: any other visual maps them through
    // a colour map we do not fill, so the picture would come out wrong.
    if (pVisual->c_class != TrueColor) {
        PlatformLog("Preview: the window's visual (class " + std::to_string(pVisual->c_class) +
            ") is not TrueColor; the picture is not drawn");
        return nullptr;
    }
    const int width = gdk_pixbuf_get_width(pPixbuf);
    const int height = gdk_pixbuf_get_height(pPixbuf);
    // The data pointer is null at creation, so Xlib computes bytes_per_line with 32-bit padding.
    // The buffer is then allocated to height rows of that size, and XDestroyImage frees it
    // together with the image.
    XImage* pImage = XCreateImage(pDisplay, pVisual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!pImage) {
        PlatformLog("Preview: XCreateImage FAILED; the picture is not drawn");
        return nullptr;
    }
    pImage->data = static_cast<char*>(std::calloc(static_cast<size_t>(pImage->bytes_per_line), static_cast<size_t>(height)));
    if (!pImage->data) {
        PlatformLog("Preview: no memory for a " + std::to_string(width) + "x" + std::to_string(height) +
            " picture; it is not drawn");
        XDestroyImage(pImage);
        return nullptr;
    }
    // The pixbuf may have three or four channels and padded rows, so each pixel is found through
    // channels and stride. Only the first three bytes, red, green and blue, are used, and any
    // alpha is dropped.
    const int channels = gdk_pixbuf_get_n_channels(pPixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pPixbuf);
    const guchar* pPixels = gdk_pixbuf_get_pixels(pPixbuf);
    const int shifts[3] = {ShiftOf(pVisual->red_mask), ShiftOf(pVisual->green_mask), ShiftOf(pVisual->blue_mask)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const guchar* pPixel = pPixels + y * stride + x * channels;
            // Each 8-bit channel is shifted to its mask's lowest bit and cut to the mask. For
            // example, with a red mask of 0xff0000 the shift is 16, so red 0x12 becomes 0x120000.
            const unsigned long value = (static_cast<unsigned long>(pPixel[0]) << shifts[0] & pVisual->red_mask)
                | (static_cast<unsigned long>(pPixel[1]) << shifts[1] & pVisual->green_mask)
                | (static_cast<unsigned long>(pPixel[2]) << shifts[2] & pVisual->blue_mask);
            XPutPixel(pImage, x, y, value);
        }
    }
    return pImage;
}
} // namespace

void RunPreviewWindow(unsigned long parent, const unsigned char* pPicture, std::size_t size)
{
    CX11Connection::InitThreads();
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay) {
        PlatformLog("XOpenDisplay FAILED: no X display for the preview");
        return;
    }
    // A bad id gives an X error that the handler logs, and a zero result.
    XWindowAttributes parentAttributes{};
    if (!XGetWindowAttributes(pDisplay, parent, &parentAttributes)) {
        XCloseDisplay(pDisplay);
        return;
    }
    // The size is read once. The child window and the stretched picture keep it even when the
    // parent is resized later.
    const int width = parentAttributes.width;
    const int height = parentAttributes.height;
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    // Exposure drives the redraw, and StructureNotify brings the DestroyNotify that ends the loop.
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    const Window window = XCreateWindow(pDisplay, parent, 0, 0, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWEventMask,
        &attributes);
    // The parent may vanish between the two requests.
    XSync(pDisplay, False);
    // The child's own attributes give the visual and depth that the image must match. A zero
    // window, or a failed query after the sync, means the parent went away, so the function
    // returns without drawing.
    XWindowAttributes ours{};
    if (!window || !XGetWindowAttributes(pDisplay, window, &ours)) {
        XCloseDisplay(pDisplay);
        return;
    }
    XImage* pImage = nullptr;
    // The pixbuf is only needed to build the image, so it is released at once.
    if (GdkPixbuf* pPixbuf = DecodeStretched(pPicture, size, width, height)) {
        pImage = MakeImage(pDisplay, ours.visual, ours.depth, pPixbuf);
        g_object_unref(pPixbuf);
    }
    // A GC with default values is enough for XPutImage.
    const GC gc = XCreateGC(pDisplay, window, 0, nullptr);
    XMapWindow(pDisplay, window);

    for (;;) {
        XEvent event;
        XNextEvent(pDisplay, &event);
        // Only the last Expose of a series (count 0) redraws, and it always puts the whole picture
        // rather than the exposed rectangle. Without an image, exposes are ignored and the
        // parent's contents show through.
        if (event.type == Expose && event.xexpose.count == 0 && pImage)
            XPutImage(pDisplay, window, gc, pImage, 0, 0, 0, 0, static_cast<unsigned>(width),
                static_cast<unsigned>(height));
        else if (event.type == DestroyNotify && event.xdestroywindow.window == window)
            break;
    }
    // The loop ends only when this window is destroyed. The image and the GC are freed after that,
    // and closing the display releases the rest.
    if (pImage)
        XDestroyImage(pImage);
    XFreeGC(pDisplay, gc);
    XCloseDisplay(pDisplay);
}
