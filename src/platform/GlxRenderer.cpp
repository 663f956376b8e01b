#include "GlxRenderer.h"

#include "X11Connection.h"

#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstring>

bool QueryGlxVideoMemoryBytes(std::uint64_t* pBytes)
{
    CX11Connection::InitThreads();
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return false;
    bool answered = false;
    const int screen = DefaultScreen(pDisplay);
    const char* pExtensions = glXQueryExtensionsString(pDisplay, screen);
    // Looked up at run time: the entry exists only in Mesa's GLX.
    using QueryFunction = Bool (*)(Display*, int, int, int, unsigned int*);
    const auto query = reinterpret_cast<QueryFunction>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryRendererIntegerMESA")));
    unsigned int accelerated = 0;
    unsigned int megabytes = 0;
    if (pExtensions && std::strstr(pExtensions, "GLX_MESA_query_renderer") && query &&
        query(pDisplay, screen, 0, GLX_RENDERER_ACCELERATED_MESA, &accelerated)) {
        // A software renderer (llvmpipe, softpipe) reports the machine's memory.
        if (!accelerated) {
            *pBytes = 0;
            answered = true;
        } else if (query(pDisplay, screen, 0, GLX_RENDERER_VIDEO_MEMORY_MESA, &megabytes)) {
            *pBytes = static_cast<std::uint64_t>(megabytes) << 20;
            answered = true;
        }
    }
    XCloseDisplay(pDisplay);
    return answered;
}
