// Cairo on X11: image surfaces for pictures and the indicator, xlib surfaces on
// our windows through the drawing thread's own connection.
#include "platform/canvas.h"

#include "platform/diag.h"

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cstring>

namespace
{
// Unpacks 0xAARRGGBB into cairo's 0..1 components; for example, 0x80FF0000 gives red 1, green 0,
// blue 0 and alpha 128/255, about 0.5.
void SetSource(cairo_t* pContext, std::uint32_t argb)
{
    cairo_set_source_rgba(pContext, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
        ((argb >> 24) & 0xFF) / 255.0);
}

// Holds the read position and the bytes left in an in-memory PNG; ReadPng advances both.
struct CPngReader
{
    const std::uint8_t* m_pData;
    std::size_t m_Left;
};

cairo_status_t ReadPng(void* pClosure, unsigned char* pOut, unsigned int length)
{
    auto* pReader = static_cast<CPngReader*>(pClosure);
    // A request past the end fails the read, so truncated data gives an error surface instead of a
    // read beyond the buffer.
    if (length > pReader->m_Left)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(pOut, pReader->m_pData, length);
    pReader->m_pData += length;
    pReader->m_Left -= length;
    return CAIRO_STATUS_SUCCESS;
}
} // namespace

// Owns the image's cairo surface and destroys it together with the image.
struct CCanvasImage::CImpl
{
    cairo_surface_t* m_pSurface = nullptr;
    ~CImpl()
    {
        if (m_pSurface)
            cairo_surface_destroy(m_pSurface);
    }
};

CCanvasImage::CCanvasImage(int width, int height) : m_pImpl(std::make_unique<CImpl>())
{
    m_pImpl->m_pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

CCanvasImage::CCanvasImage(std::unique_ptr<CImpl> pImpl) : m_pImpl(std::move(pImpl))
{
}

CCanvasImage::~CCanvasImage() = default;

std::unique_ptr<CCanvasImage> CCanvasImage::FromPng(const std::uint8_t* pData, std::size_t size)
{
    // Cairo reads the signature itself; an empty stream is refused before it.
    if (!pData || size < 8)
        return nullptr;
    CPngReader reader{pData, size};
    cairo_surface_t* pSurface = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    // On failure cairo still returns a surface, in an error state, and that surface has to be
    // destroyed too.
    if (cairo_surface_status(pSurface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pSurface);
        return nullptr;
    }
    auto pImpl = std::make_unique<CImpl>();
    pImpl->m_pSurface = pSurface;
    return std::unique_ptr<CCanvasImage>(new CCanvasImage(std::move(pImpl)));
}

int CCanvasImage::GetWidth() const
{
    return cairo_image_surface_get_width(m_pImpl->m_pSurface);
}

int CCanvasImage::GetHeight() const
{
    return cairo_image_surface_get_height(m_pImpl->m_pSurface);
}

void CCanvasImage::Clear(std::uint32_t argb)
{
    cairo_t* pContext = cairo_create(m_pImpl->m_pSurface);
    // SOURCE replaces instead of blending, so the given alpha lands in the pixels; clearing to 0
    // makes the image fully transparent.
    cairo_set_operator(pContext, CAIRO_OPERATOR_SOURCE);
    SetSource(pContext, argb);
    cairo_paint(pContext);
    cairo_destroy(pContext);
}

void CCanvasImage::FillEllipse(double x, double y, double width, double height, std::uint32_t argb)
{
    if (width <= 0 || height <= 0)
        return;
    cairo_t* pContext = cairo_create(m_pImpl->m_pSurface);
    cairo_set_antialias(pContext, CAIRO_ANTIALIAS_GOOD);
    // Draws a unit circle stretched to fit the box: a 40 by 20 box at (10, 20) is centred at (30,
    // 30) with radii 20 and 10.
    cairo_translate(pContext, x + width / 2, y + height / 2);
    cairo_scale(pContext, width / 2, height / 2);
    cairo_arc(pContext, 0, 0, 1, 0, 6.283185307179586);
    SetSource(pContext, argb);
    cairo_fill(pContext);
    cairo_destroy(pContext);
}

std::uint32_t CCanvasImage::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return 0;
    // Finishes any pending drawing before the raw pixel memory is read.
    cairo_surface_flush(m_pImpl->m_pSurface);
    const unsigned char* pRow =
        cairo_image_surface_get_data(m_pImpl->m_pSurface) + y * cairo_image_surface_get_stride(m_pImpl->m_pSurface);
    std::uint32_t pixel;
    // ARGB32 stores each pixel as one native 32-bit premultiplied word, so copying four bytes
    // yields the value directly.
    std::memcpy(&pixel, pRow + 4 * x, 4);
    return pixel;
}

// Owns the xlib surface; the width and height are taken once, when the window is opened.
struct CWindowCanvas::CImpl
{
    cairo_surface_t* m_pSurface = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    ~CImpl()
    {
        if (m_pSurface)
            cairo_surface_destroy(m_pSurface);
    }
};

CWindowCanvas::CWindowCanvas(std::unique_ptr<CImpl> pImpl) : m_pImpl(std::move(pImpl))
{
}

CWindowCanvas::~CWindowCanvas() = default;

int CWindowCanvas::GetWidth() const
{
    return m_pImpl->m_Width;
}

int CWindowCanvas::GetHeight() const
{
    return m_pImpl->m_Height;
}

void CWindowCanvas::Clear(std::uint32_t argb)
{
    cairo_t* pContext = cairo_create(m_pImpl->m_pSurface);
    // Alpha is forced to 0xFF, so the window is painted opaque whatever the caller passes.
    SetSource(pContext, argb | 0xFF000000u);
    cairo_set_operator(pContext, CAIRO_OPERATOR_SOURCE);
    cairo_paint(pContext);
    cairo_destroy(pContext);
    // Completes cairo's drawing on the window; CCanvasDisplay::Flush then sends the requests to
    // the server.
    cairo_surface_flush(m_pImpl->m_pSurface);
}

void CWindowCanvas::DrawImage(const CCanvasImage& image, int x, int y, int width, int height)
{
    const int imageWidth = image.GetWidth();
    const int imageHeight = image.GetHeight();
    if (width <= 0 || height <= 0 || imageWidth <= 0 || imageHeight <= 0)
        return;
    cairo_t* pContext = cairo_create(m_pImpl->m_pSurface);
    // The clip keeps the scaled picture inside the box.
    cairo_rectangle(pContext, x, y, width, height);
    cairo_clip(pContext);
    cairo_translate(pContext, x, y);
    // Fitting a 100 by 50 image into a 200 by 200 box scales it by 2 across and 4 down.
    cairo_scale(pContext, static_cast<double>(width) / imageWidth, static_cast<double>(height) / imageHeight);
    cairo_set_source_surface(pContext, image.Impl().m_pSurface, 0, 0);
    // Smooths the pixels when the image is enlarged or reduced.
    cairo_pattern_set_filter(cairo_get_source(pContext), CAIRO_FILTER_GOOD);
    cairo_paint(pContext);
    cairo_destroy(pContext);
    cairo_surface_flush(m_pImpl->m_pSurface);
}

CCanvasDisplay::CCanvasDisplay()
{
    // A null name uses the DISPLAY environment variable; on failure IsOpen is false and OpenWindow
    // returns null.
    m_pDisplay = XOpenDisplay(nullptr);
    if (!m_pDisplay)
        PlatformLog("Canvas: XOpenDisplay failed");
}

CCanvasDisplay::~CCanvasDisplay()
{
    if (m_pDisplay)
        XCloseDisplay(static_cast<Display*>(m_pDisplay));
}

bool CCanvasDisplay::IsOpen() const
{
    return m_pDisplay != nullptr;
}

std::unique_ptr<CWindowCanvas> CCanvasDisplay::OpenWindow(HWND window)
{
    auto* pDisplay = static_cast<Display*>(m_pDisplay);
    const unsigned long nativeId = GetNativeWindowId(window);
    // A handle with no native window, or a missing connection, gives no canvas.
    if (!pDisplay || !nativeId)
        return nullptr;
    XWindowAttributes attributes{};
    // A window destroyed meanwhile fails here (the error is logged, not fatal).
    if (!XGetWindowAttributes(pDisplay, nativeId, &attributes))
        return nullptr;
    auto pImpl = std::make_unique<CWindowCanvas::CImpl>();
    pImpl->m_Width = attributes.width;
    pImpl->m_Height = attributes.height;
    pImpl->m_pSurface =
        cairo_xlib_surface_create(pDisplay, nativeId, attributes.visual, attributes.width, attributes.height);
    // On this failure path the CImpl destructor destroys the error surface.
    if (cairo_surface_status(pImpl->m_pSurface) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return std::unique_ptr<CWindowCanvas>(new CWindowCanvas(std::move(pImpl)));
}

void CCanvasDisplay::Flush()
{
    // Xlib buffers its requests; this pushes what the canvases drew to the server.
    if (m_pDisplay)
        XFlush(static_cast<Display*>(m_pDisplay));
}
