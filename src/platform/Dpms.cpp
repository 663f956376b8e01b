#include "Dpms.h"

#include "X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <mutex>

namespace
{
// Asked about once a second for the whole run: one connection of its own,
// kept open, so the question costs one round trip.
std::mutex g_Mutex;
Display* g_pDisplay = nullptr;
} // namespace

bool QueryDpmsMonitorOn(bool* pOn)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (!g_pDisplay) {
        CX11Connection::InitThreads();
        g_pDisplay = XOpenDisplay(nullptr);
        if (!g_pDisplay)
            return false;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!DPMSQueryExtension(g_pDisplay, &eventBase, &errorBase) || !DPMSCapable(g_pDisplay))
        return false;
    CARD16 level = 0;
    BOOL enabled = False;
    if (!DPMSInfo(g_pDisplay, &level, &enabled))
        return false;
    // With DPMS turned off the monitor never sleeps.
    *pOn = !enabled || level == DPMSModeOn;
    return true;
}
