// What the front end's hardware probes cost on first use (each is then kept
// for the process): the monitors through RandR with their EDID and modes, the
// walk over the GL driver's configurations for the sample counts, and the
// processor clock. Needs a display: run under xvfb-run, or on the desktop.
#include "platform/GlxRenderer.h"
#include "platform/display.h"
#include "shared/WinUtils.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

static void MonitorsWithEdidAndModes(benchmark::State& state)
{
    unsetenv("MIREL_FAKE_MONITORS");
    for (auto _ : state)
        benchmark::DoNotOptimize(GetMonitors());
}
BENCHMARK(MonitorsWithEdidAndModes)->Unit(benchmark::kMillisecond);

static void GlxSampleCounts(benchmark::State& state)
{
    std::vector<int> counts;
    for (auto _ : state)
        benchmark::DoNotOptimize(QueryGlxSampleCounts(&counts));
    state.counters["counts"] = static_cast<double>(counts.size());
}
BENCHMARK(GlxSampleCounts)->Unit(benchmark::kMillisecond);

static void ProcessorClock(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GetCpuClockMHz());
}
BENCHMARK(ProcessorClock)->Unit(benchmark::kMillisecond)->Iterations(5);
