/*
 * Asks the GLX driver two questions about the graphics card, each on a display connection opened
 * for that call alone: the video memory size, through the renderer query entry point, and the
 * distinct multisample counts among the driver's framebuffer configurations. Each function
 * registers its connection's socket with the display watch before any GLX call and unregisters it
 * before closing the display, so a crash inside the driver while the X server is gone counts as a
 * lost display. The order of unwatch, then close, matters because a closed descriptor number can
 * be handed to an unrelated file.
 */
#include "GlxRenderer.h"

#include "DisplayWatch.h"
#include "X11Connection.h"

#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstring>
#include <set>

bool QueryGlxVideoMemoryBytes(std::uint64_t* pBytes, bool* pSoftware)
{
    CX11Connection::InitThreads();
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return false;
    WatchDisplayConnection(ConnectionNumber(pDisplay), DisplayString(pDisplay));
    bool answered = false;
    const int screen = DefaultScreen(pDisplay);
    const char* pExtensions = glXQueryExtensionsString(pDisplay, screen);
    // Looked up at run time: the entry exists only in Mesa's GLX.
    using QueryFunction = Bool (*)(Display*, int, int, int, unsigned int*);
    const auto query = reinterpret_cast<QueryFunction>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryRendererIntegerMESA")));
    unsigned int accelerated = 0;
    unsigned int megabytes = 0;
    // Both the extension name and a resolved address are required, since a non-null address from
    // glXGetProcAddressARB does not by itself prove the driver implements the entry.
    if (pExtensions && std::strstr(pExtensions, "GLX_MESA_query_renderer") && query &&
        query(pDisplay, screen, 0, GLX_RENDERER_ACCELERATED_MESA, &accelerated)) {
        // A software renderer (llvmpipe, softpipe) reports the machine's memory.
        if (pSoftware)
            *pSoftware = !accelerated;
        if (!accelerated) {
            *pBytes = 0;
            answered = true;
        } else if (query(pDisplay, screen, 0, GLX_RENDERER_VIDEO_MEMORY_MESA, &megabytes)) {
            *pBytes = static_cast<std::uint64_t>(megabytes) << 20;
            answered = true;
        }
    }
    UnwatchDisplayConnection(ConnectionNumber(pDisplay));
    XCloseDisplay(pDisplay);
    return answered;
}

bool QueryGlxSampleCounts(std::vector<int>* pCounts)
{
    CX11Connection::InitThreads();
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return false;
    WatchDisplayConnection(ConnectionNumber(pDisplay), DisplayString(pDisplay));
    int count = 0;
    GLXFBConfig* pConfigs = glXGetFBConfigs(pDisplay, DefaultScreen(pDisplay), &count);
    std::set<int> samples;
    // A null configuration list skips the loop and leaves the set empty.
    for (int i = 0; pConfigs && i < count; ++i) {
        int buffers = 0;
        int value = 0;
        // Only configurations with sample buffers count; the set drops duplicates and sorts, so
        // counts 4, 8, 4, 2 become 2, 4, 8.
        if (glXGetFBConfigAttrib(pDisplay, pConfigs[i], GLX_SAMPLE_BUFFERS, &buffers) == Success && buffers > 0
            && glXGetFBConfigAttrib(pDisplay, pConfigs[i], GLX_SAMPLES, &value) == Success && value >= 2
            && value <= 31)
            samples.insert(value);
    }
    if (pConfigs)
        XFree(pConfigs);
    UnwatchDisplayConnection(ConnectionNumber(pDisplay));
    XCloseDisplay(pDisplay);
    pCounts->assign(samples.begin(), samples.end());
    // Only the pointer's nullness is read after XFree, so true means a configuration list came
    // back, even one yielding no counts.
    return pConfigs != nullptr;
}
