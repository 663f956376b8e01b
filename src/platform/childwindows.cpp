/*
 * Asks the shared X11 connection for a window's children, maps each one and flushes, then returns
 * how many children there were.
 */
#include "platform/childwindows.h"

#include "X11Connection.h"

#include <X11/Xlib.h>

int ShowChildWindows(HWND window)
{
    const unsigned long nativeId = GetNativeWindowId(window);
    if (!nativeId)
        return 0;
    CX11Connection* pConnection = CX11Connection::Get();
    if (!pConnection)
        return 0;
    auto* pDisplay = static_cast<Display*>(pConnection->GetDisplay());
    Window root = 0;
    Window parent = 0;
    Window* pChildren = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(pDisplay, nativeId, &root, &parent, &pChildren, &count))
        return 0;
    for (unsigned int i = 0; i < count; ++i)
        XMapWindow(pDisplay, pChildren[i]);
    if (pChildren)
        XFree(pChildren);
    // Without the flush, the map requests could wait in this connection's output buffer.
    XFlush(pDisplay);
    return static_cast<int>(count);
}
