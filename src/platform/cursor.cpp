#include "platform/cursor.h"

#include "X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace
{
int g_DisplayCount = 0;

// XFixes hides the pointer for as long as our connection lives, so a crash
// never leaves the user without one.
void SetPointerHidden(bool bHidden)
{
    CX11Connection* pConnection = CX11Connection::Get();
    if (!pConnection)
        return;
    auto* pDisplay = static_cast<Display*>(pConnection->GetDisplay());
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(pDisplay, &eventBase, &errorBase))
        return;
    if (bHidden)
        XFixesHideCursor(pDisplay, DefaultRootWindow(pDisplay));
    else
        XFixesShowCursor(pDisplay, DefaultRootWindow(pDisplay));
    XFlush(pDisplay);
}
} // namespace

int ShowCursor(BOOL bShow)
{
    const int before = g_DisplayCount;
    g_DisplayCount += bShow ? 1 : -1;
    if (before >= 0 && g_DisplayCount < 0)
        SetPointerHidden(true);
    else if (before < 0 && g_DisplayCount >= 0)
        SetPointerHidden(false);
    return g_DisplayCount;
}
