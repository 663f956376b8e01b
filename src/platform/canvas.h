// 2D drawing for pictures shown outside the 3D engine (the splash screen):
// ARGB images, pictures decoded from PNG bytes, anti-aliased dots, and our
// windows drawn on through a display connection of the drawing thread's own.
//
// A CCanvasDisplay and the window canvases it opens belong to the thread that
// made them; images may be made on one thread and handed to another.
#pragma once

#include "platform/winmsg.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CCanvasImage
{
public:
    // Transparent, 32-bit ARGB.
    CCanvasImage(int width, int height);
    ~CCanvasImage();
    CCanvasImage(const CCanvasImage&) = delete;
    CCanvasImage& operator=(const CCanvasImage&) = delete;

    // Null for bytes that are no PNG picture.
    static std::unique_ptr<CCanvasImage> FromPng(const std::uint8_t* pData, std::size_t size);

    int GetWidth() const;
    int GetHeight() const;
    // Replaces every pixel, alpha included.
    void Clear(std::uint32_t argb);
    // Anti-aliased, inside the box at (x, y).
    void FillEllipse(double x, double y, double width, double height, std::uint32_t argb);
    // Premultiplied ARGB; 0 outside the image.
    std::uint32_t GetPixel(int x, int y) const;

    struct CImpl;
    CImpl& Impl() const { return *m_pImpl; }

private:
    explicit CCanvasImage(std::unique_ptr<CImpl> pImpl);
    std::unique_ptr<CImpl> m_pImpl;
};

class CWindowCanvas
{
public:
    ~CWindowCanvas();
    CWindowCanvas(const CWindowCanvas&) = delete;
    CWindowCanvas& operator=(const CWindowCanvas&) = delete;

    // The window's size when it was opened.
    int GetWidth() const;
    int GetHeight() const;
    // Opaque: a window has no alpha.
    void Clear(std::uint32_t argb);
    // Scaled into the box, blended over what is there.
    void DrawImage(const CCanvasImage& image, int x, int y, int width, int height);

    struct CImpl;

private:
    friend class CCanvasDisplay;
    explicit CWindowCanvas(std::unique_ptr<CImpl> pImpl);
    std::unique_ptr<CImpl> m_pImpl;
};

class CCanvasDisplay
{
public:
    // Opens a connection of its own to the display our windows are on.
    CCanvasDisplay();
    ~CCanvasDisplay();
    CCanvasDisplay(const CCanvasDisplay&) = delete;
    CCanvasDisplay& operator=(const CCanvasDisplay&) = delete;

    bool IsOpen() const;
    // Null when the handle is no live window of ours or the display is closed.
    // Its canvases must go before the display does.
    std::unique_ptr<CWindowCanvas> OpenWindow(HWND window);
    // Sends what was drawn to the display.
    void Flush();

private:
    void* m_pDisplay = nullptr;
};
