// The fish school alone, without an engine, on the shipped pond's cameras,
// volume solids and tuning values (read from build/bin/Resources.dat), on a
// frame clock of 1/60 s, seeded: the warm-up of the first step, then
// 36,000 frames (ten minutes) with their mean and worst step, for 8, 16 and
// 32 fish.
//
//   build/bench/FishSchoolBench
//
// Under callgrind, only the 1,000 frames of SchoolCallgrind are counted, so
// two runs count the same instructions:
//   valgrind --tool=callgrind --instr-atstart=no build/bench/FishSchoolBench --benchmark_filter=SchoolCallgrind
#include "FishTestScene.h"
#include "platform/paths.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>

namespace
{
// The shipped pond and values, beside the programs in build/bin/.
std::string Archive()
{
    return GetProgramFolder() + "../bin/Resources.dat";
}

void SchoolWarmUp(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CFishSchoolRun school(Archive(), true, 1, static_cast<int>(state.range(0)));
        state.ResumeTiming();
        // Binds the fish and steps them 451 times.
        school.Frame();
    }
}
BENCHMARK(SchoolWarmUp)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void SchoolTenMinutes(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        state.PauseTiming();
        CFishSchoolRun school(Archive(), true, 1, static_cast<int>(state.range(0)));
        school.Frame();
        state.ResumeTiming();
        double sum = 0.0;
        double worst = 0.0;
        constexpr int kFrames = 36000;
        for (int i = 0; i < kFrames; ++i) {
            const Clock::time_point start = Clock::now();
            school.Frame();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            sum += ms;
            worst = std::max(worst, ms);
        }
        state.counters["mean_ms"] = sum / kFrames;
        state.counters["worst_ms"] = worst;
    }
}
BENCHMARK(SchoolTenMinutes)->Arg(8)->Arg(16)->Arg(32)->Iterations(1)->Unit(benchmark::kMillisecond);

void SchoolCallgrind(benchmark::State& state)
{
    for (auto _ : state) {
        CFishSchoolRun school(Archive(), true, 1);
        school.Frame();
        CALLGRIND_START_INSTRUMENTATION;
        for (int i = 0; i < 1000; ++i)
            school.Frame();
        CALLGRIND_STOP_INSTRUMENTATION;
    }
}
BENCHMARK(SchoolCallgrind)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
