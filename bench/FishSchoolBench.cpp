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
#include "Engine/FrameTimer.h"
#include "Engine/TuningControl/TuningControl.h"
#include "FishTestScene.h"
#include "platform/crand.h"
#include "platform/paths.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace
{
constexpr float kAspect = 16.0f / 9.0f;

// A seeded school on the shipped pond with its own frame clock.
class CBenchSchool
{
public:
    explicit CBenchSchool(int fishCount) : m_Clock([this] { return m_Frame * 1000 / 60; })
    {
        g_pFrameTimer = &m_Clock;
        const std::string archive = GetProgramFolder() + "../bin/Resources.dat";
        m_Scene = ReadShippedPond(archive, kAspect);
        LoadShippedValues(archive, m_Tuning);
        CSRand(1);
        m_pSchool = MakeFishSchool(m_Scene, m_Tuning, kAspect, fishCount);
    }
    ~CBenchSchool() { g_pFrameTimer = nullptr; }

    void Frame()
    {
        ++m_Frame;
        m_Clock.Step();
        m_pSchool->Update(0);
    }

private:
    std::uint64_t m_Frame = 0;
    CFrameTimer m_Clock;
    CFishScene m_Scene;
    TuningControl m_Tuning;
    std::unique_ptr<CAquaSystem> m_pSchool;
};

void SchoolWarmUp(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CBenchSchool school(static_cast<int>(state.range(0)));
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
        CBenchSchool school(static_cast<int>(state.range(0)));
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
        CBenchSchool school(8);
        school.Frame();
        CALLGRIND_START_INSTRUMENTATION;
        for (int i = 0; i < 1000; ++i)
            school.Frame();
        CALLGRIND_STOP_INSTRUMENTATION;
    }
}
BENCHMARK(SchoolCallgrind)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
