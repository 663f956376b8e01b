#include "Dpms.h"

#include "X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

bool QueryDpmsMonitorOn(bool* pOn)
{
    CX11Connection::InitThreads();
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return false;
    int eventBase = 0;
    int errorBase = 0;
    bool ok = false;
    if (DPMSQueryExtension(pDisplay, &eventBase, &errorBase) && DPMSCapable(pDisplay)) {
        CARD16 level = 0;
        BOOL enabled = False;
        if (DPMSInfo(pDisplay, &level, &enabled)) {
            // With DPMS turned off the monitor never sleeps.
            *pOn = !enabled || level == DPMSModeOn;
            ok = true;
        }
    }
    XCloseDisplay(pDisplay);
    return ok;
}
