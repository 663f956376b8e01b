// What one search for the running renderer's window costs over a display with
// 500 windows of another program (50 top-level frames, each holding a nested
// tree of 9 more), with the renderer deepest in the last frame, and with no
// renderer at all. Needs a display: run under xvfb-run, or on the desktop.
#include "Settings/RendererNotifier.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The windows are made on a connection of their own: to the search they are
// another program's, so each answer costs a trip to the display.
class CWindowTree
{
public:
    explicit CWindowTree(bool bWithRenderer)
    {
        m_pDisplay = XOpenDisplay(nullptr);
        if (!m_pDisplay)
            return;
        const Window root = DefaultRootWindow(m_pDisplay);
        int count = 0;
        for (int frame = 0; frame < 50; ++frame) {
            const Window top = Make(root, "Frame");
            ++count;
            Window parent = top;
            for (int i = 0; i < 9; ++i) {
                // Three levels deep, then back to the frame.
                const bool bLast = frame == 49 && i == 8;
                const Window child = Make(parent, bLast && bWithRenderer ? "Direct3D Window" : "Widget");
                parent = (i % 3 == 2) ? top : child;
                ++count;
            }
        }
        XSync(m_pDisplay, False);
        m_nCount = count;
    }
    ~CWindowTree()
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }
    bool IsOpen() const { return m_pDisplay != nullptr; }
    int GetCount() const { return m_nCount; }

private:
    Window Make(Window parent, const char* className)
    {
        const Window window = XCreateSimpleWindow(m_pDisplay, parent, 0, 0, 8, 8, 0, 0, 0);
        XClassHint hint;
        std::string name = className;
        hint.res_name = name.data();
        hint.res_class = name.data();
        XSetClassHint(m_pDisplay, window, &hint);
        return window;
    }

    Display* m_pDisplay = nullptr;
    int m_nCount = 0;
};

void Search(benchmark::State& state, bool bWithRenderer)
{
    InitWindowSystem();
    const CWindowTree tree(bWithRenderer);
    if (!tree.IsOpen()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        HWND found = FindRendererWindow();
        benchmark::DoNotOptimize(found);
        if ((found != nullptr) != bWithRenderer) {
            state.SkipWithError("wrong result");
            break;
        }
    }
    state.counters["windows"] = tree.GetCount();
}
} // namespace

static void SearchFindingTheRenderer(benchmark::State& state)
{
    Search(state, true);
}
BENCHMARK(SearchFindingTheRenderer)->Unit(benchmark::kMillisecond);

static void SearchWithNoRenderer(benchmark::State& state)
{
    Search(state, false);
}
BENCHMARK(SearchWithNoRenderer)->Unit(benchmark::kMillisecond);
