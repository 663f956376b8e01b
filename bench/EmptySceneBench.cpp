// Renders the empty pond scene into one 1280x720 window for 10 s and prints the
// frame rate and the processor time per frame: the floor under every scene.
//
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -s "-screen 0 1280x720x24" build/bench/EmptySceneBench
//
// Mesa counts per frame what the software rasteriser did: with
//   GALLIUM_HUD=ps-invocations,ia-primitives GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_DUMP_DIR=<folder>
// it writes one line per frame into <folder>/ps_invocations (16 for every 4x4
// block of pixels handed to a fragment shader, counted before the depth test)
// and <folder>/ia_primitives. LP_PERF=no_shade gives the cost without shading.
#include "platform/paths.h"
#include "platform/winmsg.h"
#include "pond/MirelPond.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>

int main()
{
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;
    constexpr double kSeconds = 10.0;

    HWND window = CreateWindowExW(0, u"Direct3D Window", u"Mirel Pond", WS_POPUP, 0, 0, kWidth, kHeight, nullptr,
        nullptr, nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "No X display: run under xvfb-run (see the top of this file)\n");
        return 1;
    }
    int frames = 0;
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    {
        CMirelPond pond;
        // Resources.dat sits beside the programs in build/bin/.
        pond.SetResourcePath(GetProgramFolder() + "../bin");
        pond.AddWindow(window, kWidth, kHeight, false);
        try {
            if (!pond.Start()) {
                std::fprintf(stderr, "The engine did not start\n");
                return 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "The engine did not start: %s\n", e.what());
            return 1;
        }
        ShowWindow(window, SW_SHOW);
        // A few frames to settle (shader compilation, first swap) before measuring.
        for (int i = 0; i < 10; ++i)
            pond.RenderFrame(true);

        const auto wallStart = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        while (wallSeconds < kSeconds) {
            pond.RenderFrame(true);
            ++frames;
            wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        }
        cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        pond.Shutdown();
        DestroyWindow(window);
    }

    std::printf("Empty scene, %dx%d, %.1f s: %d frames\n", kWidth, kHeight, wallSeconds, frames);
    std::printf("  %.1f frames per second\n", frames / wallSeconds);
    std::printf("  %.3f ms wall time per frame\n", 1000.0 * wallSeconds / frames);
    std::printf("  %.3f ms processor time per frame (all threads of the process)\n", 1000.0 * cpuSeconds / frames);
    return 0;
}
