/*
 * Wraps one Xlib connection, opened in the constructor on the display that DISPLAY names and
 * closed in the destructor. The header holds it as void*, and each query casts it back through
 * AsDisplay. GetGeometry, IsOnScreen and GetParent first call Exists, which walks the whole window
 * tree from the root. That way a window destroyed between queries gives false or 0 rather than an
 * Xlib call on a vanished id. The top-level queries list only the root's direct children. The
 * pixel reads call XSync first so the server has handled this connection's requests before the
 * image is taken.
 */
#include "XProbe.h"

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
Display* AsDisplay(void* p)
{
    return static_cast<Display*>(p);
}
} // namespace

// XOpenDisplay gives null when no display can be reached; IsOpen reports that.
CXProbe::CXProbe() : m_pDisplay(XOpenDisplay(nullptr))
{
}

CXProbe::~CXProbe()
{
    if (m_pDisplay)
        XCloseDisplay(AsDisplay(m_pDisplay));
}

std::string CXProbe::GetClass(unsigned long window) const
{
    // Zeroed so both name pointers are null if the hint is not read.
    XClassHint hint{};
    if (!XGetClassHint(AsDisplay(m_pDisplay), window, &hint))
        return {};
    std::string result = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

std::string CXProbe::GetInstanceName(unsigned long window) const
{
    XClassHint hint{};
    if (!XGetClassHint(AsDisplay(m_pDisplay), window, &hint))
        return {};
    std::string result = hint.res_name ? hint.res_name : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

std::string CXProbe::GetTitle(unsigned long window) const
{
    Display* pDisplay = AsDisplay(m_pDisplay);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* pData = nullptr;
    // Asks for up to 1024 32-bit units. count is in items of the property's format, which for an
    // 8-bit UTF-8 title is bytes.
    if (XGetWindowProperty(pDisplay, window, XInternAtom(pDisplay, "_NET_WM_NAME", False), 0, 1024, False,
            AnyPropertyType, &type, &format, &count, &after, &pData)
            != Success
        || !pData)
        return {};
    std::string result(reinterpret_cast<const char*>(pData), count);
    XFree(pData);
    return result;
}

bool CXProbe::GetGeometry(unsigned long window, int& x, int& y, int& width, int& height) const
{
    if (!Exists(window))
        return false;
    Display* pDisplay = AsDisplay(m_pDisplay);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(pDisplay, window, &attributes))
        return false;
    Window child;
    // XTranslateCoordinates gives the origin relative to the root through every ancestor, such as
    // a window manager's frame; the attributes' x and y are relative to the parent only.
    XTranslateCoordinates(pDisplay, window, DefaultRootWindow(pDisplay), 0, 0, &x, &y, &child);
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool CXProbe::GetScreenSize(int& width, int& height) const
{
    if (!m_pDisplay)
        return false;
    Display* pDisplay = AsDisplay(m_pDisplay);
    width = DisplayWidth(pDisplay, DefaultScreen(pDisplay));
    height = DisplayHeight(pDisplay, DefaultScreen(pDisplay));
    return true;
}

bool CXProbe::IsOnScreen(unsigned long window) const
{
    XWindowAttributes attributes;
    // IsViewable needs the window and all its ancestors mapped.
    return Exists(window) && XGetWindowAttributes(AsDisplay(m_pDisplay), window, &attributes)
        && attributes.map_state == IsViewable;
}

namespace
{
// Every window below the one, each before its children; asks only about
// windows the server has just listed.
void CollectBelow(Display* pDisplay, Window window, std::vector<unsigned long>& windows)
{
    Window root, parent;
    Window* pChildren = nullptr;
    unsigned count = 0;
    if (!XQueryTree(pDisplay, window, &root, &parent, &pChildren, &count))
        return;
    // The children are copied and Xlib's list freed before recursing, so no list is held during
    // the deeper queries.
    const std::vector<Window> children(pChildren, pChildren + count);
    if (pChildren)
        XFree(pChildren);
    for (const Window child : children) {
        windows.push_back(child);
        CollectBelow(pDisplay, child, windows);
    }
}
} // namespace

// Costs a tree query for every window on the display.
bool CXProbe::Exists(unsigned long window) const
{
    std::vector<unsigned long> windows;
    CollectBelow(AsDisplay(m_pDisplay), DefaultRootWindow(AsDisplay(m_pDisplay)), windows);
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

std::vector<unsigned long> CXProbe::FindAll(const std::string& className) const
{
    std::vector<unsigned long> windows;
    CollectBelow(AsDisplay(m_pDisplay), DefaultRootWindow(AsDisplay(m_pDisplay)), windows);
    std::vector<unsigned long> found;
    // Matches the WM_CLASS class, not the instance name, in CollectBelow's order.
    for (const unsigned long window : windows) {
        if (GetClass(window) == className)
            found.push_back(window);
    }
    return found;
}

unsigned long CXProbe::GetParent(unsigned long window) const
{
    if (!Exists(window))
        return 0;
    // root and pChildren are filled by the call but only parent is used; the list is freed.
    Window root, parent;
    Window* pChildren = nullptr;
    unsigned count = 0;
    if (!XQueryTree(AsDisplay(m_pDisplay), window, &root, &parent, &pChildren, &count))
        return 0;
    if (pChildren)
        XFree(pChildren);
    return parent;
}

std::vector<unsigned long> CXProbe::FindTopLevel(const std::string& className) const
{
    std::vector<unsigned long> found;
    Display* pDisplay = AsDisplay(m_pDisplay);
    Window root, parent;
    Window* pChildren = nullptr;
    unsigned count = 0;
    if (!XQueryTree(pDisplay, DefaultRootWindow(pDisplay), &root, &parent, &pChildren, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        if (GetClass(pChildren[i]) == className)
            found.push_back(pChildren[i]);
    }
    XFree(pChildren);
    return found;
}

// Lists the root's children once and keeps the ones that pass the filter below.
std::vector<unsigned long> CXProbe::FindPopups() const
{
    std::vector<std::pair<int, unsigned long>> sized;
    Display* pDisplay = AsDisplay(m_pDisplay);
    Window root, parent;
    Window* pChildren = nullptr;
    unsigned count = 0;
    if (!XQueryTree(pDisplay, DefaultRootWindow(pDisplay), &root, &parent, &pChildren, &count))
        return {};
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // GTK keeps a few invisible ones of its own off the screen.
        if (XGetWindowAttributes(pDisplay, pChildren[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.override_redirect && attributes.x + attributes.width > 0 && attributes.y + attributes.height > 0)
            sized.emplace_back(attributes.width * attributes.height, pChildren[i]);
    }
    XFree(pChildren);
    // Area descending: a 200×300 pop-up comes before a 100×100 one.
    std::sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<unsigned long> found;
    for (const auto& entry : sized)
        found.push_back(entry.second);
    return found;
}

bool CXProbe::IsTopLevel(unsigned long window) const
{
    Display* pDisplay = AsDisplay(m_pDisplay);
    Window root, parent;
    Window* pChildren = nullptr;
    unsigned count = 0;
    if (!XQueryTree(pDisplay, DefaultRootWindow(pDisplay), &root, &parent, &pChildren, &count))
        return false;
    bool result = false;
    for (unsigned i = 0; i < count; ++i)
        result = result || pChildren[i] == window;
    XFree(pChildren);
    return result;
}

bool CXProbe::ReadPixel(unsigned long window, int x, int y, unsigned& rgb) const
{
    Display* pDisplay = AsDisplay(m_pDisplay);
    XSync(pDisplay, False);
    XImage* pImage = XGetImage(pDisplay, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!pImage)
        return false;
    // Keeps the low 24 bits of the pixel, read as 0xRRGGBB. XGetImage gives null when the area
    // cannot be read.
    rgb = static_cast<unsigned>(XGetPixel(pImage, 0, 0) & 0xFFFFFF);
    XDestroyImage(pImage);
    return true;
}

std::vector<unsigned char> CXProbe::ReadPicture(unsigned long window, int x, int y, int width, int height) const
{
    Display* pDisplay = AsDisplay(m_pDisplay);
    XSync(pDisplay, False);
    XImage* pImage = XGetImage(pDisplay, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
        AllPlanes, ZPixmap);
    if (!pImage)
        return {};
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(pImage, column, row);
            // Shifts pick red, green and blue out of the pixel value, and the casts keep the low
            // byte of each, row by row.
            rgb.insert(rgb.end(), {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                      static_cast<unsigned char>(pixel)});
        }
    }
    XDestroyImage(pImage);
    return rgb;
}
