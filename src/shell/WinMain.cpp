#include "WinMain.h"

#include "MirelPondWallpaperApplication.h"

#include <memory>
#include <string>

int WinMain(HINSTANCE instance, HINSTANCE /*previousInstance*/, char* commandLine, int /*showCommand*/)
{
    // On the heap: the pond scene and the engine are large for a stack.
    auto pApplication = std::make_unique<CMirelPondWallpaperApplication>(commandLine ? commandLine : "");
    int exitCode = 0;
    if (pApplication->Create(instance) >= 0)
        exitCode = pApplication->Run();
    pApplication->DestroyMainWindow();
    pApplication.reset();
    return exitCode;
}
