#include "GlxRenderer.h"

#include "X11Connection.h"

#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstring>

std::uint64_t QueryGlxVideoMemoryBytes()
{
    CX11Connection::InitThreads();
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return 0;
    std::uint64_t bytes = 0;
    const int screen = DefaultScreen(pDisplay);
    const char* pExtensions = glXQueryExtensionsString(pDisplay, screen);
    // Looked up at run time: the entry exists only in Mesa's GLX.
    using QueryFunction = Bool (*)(Display*, int, int, int, unsigned int*);
    const auto query = reinterpret_cast<QueryFunction>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryRendererIntegerMESA")));
    if (pExtensions && std::strstr(pExtensions, "GLX_MESA_query_renderer") && query) {
        unsigned int megabytes = 0;
        // Software renderers report the machine's memory; the caller's 32-bit
        // count clamps it.
        if (query(pDisplay, screen, 0, GLX_RENDERER_VIDEO_MEMORY_MESA, &megabytes))
            bytes = static_cast<std::uint64_t>(megabytes) << 20;
    }
    XCloseDisplay(pDisplay);
    return bytes;
}
