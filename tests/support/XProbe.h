// A second X connection through which tests look at windows the way other
// programs see them: class, title, place, map state and pixels.
#pragma once

#include <string>
#include <vector>

class CXProbe
{
public:
    CXProbe();
    ~CXProbe();
    CXProbe(const CXProbe&) = delete;
    CXProbe& operator=(const CXProbe&) = delete;

    bool IsOpen() const { return m_pDisplay != nullptr; }

    // WM_CLASS: the class and the instance name; empty when unset.
    std::string GetClass(unsigned long window) const;
    std::string GetInstanceName(unsigned long window) const;
    // _NET_WM_NAME (UTF-8).
    std::string GetTitle(unsigned long window) const;
    // Position in root coordinates and size; false when the window is gone.
    // These two take windows at any level.
    bool GetGeometry(unsigned long window, int& x, int& y, int& width, int& height) const;
    bool IsOnScreen(unsigned long window) const;
    bool GetScreenSize(int& width, int& height) const;
    // Whether the window is anywhere in the window tree.
    bool Exists(unsigned long window) const;
    // Every window of that class at any level, each before its children.
    std::vector<unsigned long> FindAll(const std::string& className) const;
    // The window holding it (the root for a top-level one); 0 when it is gone.
    unsigned long GetParent(unsigned long window) const;
    // The top-level windows (children of the root) with that WM_CLASS class.
    std::vector<unsigned long> FindTopLevel(const std::string& className) const;
    bool IsTopLevel(unsigned long window) const;
    // Mapped top-level windows on the screen that bypass the window manager
    // (menus, pop-ups), biggest first.
    std::vector<unsigned long> FindPopups() const;
    // 0xRRGGBB of one pixel as shown on screen, children's drawing included.
    bool ReadPixel(unsigned long window, int x, int y, unsigned& rgb) const;
    // R, G, B bytes of a width x height block as shown on screen, rows top to
    // bottom; empty when it cannot be read.
    std::vector<unsigned char> ReadPicture(unsigned long window, int x, int y, int width, int height) const;

private:
    void* m_pDisplay = nullptr; // Display*
};
