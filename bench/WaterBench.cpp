// The water surface on the default grid (184 x 106 cells, the "Water." keys of
// values.txt): one simulation step, the 5 s warm-up the pond runs at its start
// (steps of 0.03 s), 1,000 steps for an instruction count that must not vary
// between runs, and the water's part of a frame as the pond runs it: a frame
// with a step, which uploads the changed vertices, and a frame between steps,
// which uploads nothing (at 30 steps a second and 60 frames, every other
// frame). The frames need GL:
//   xvfb-run -a build/bench/WaterBench
//   valgrind --tool=callgrind build/bench/WaterBench --benchmark_filter=ThousandSteps
// Without DISPLAY the frames are left out.
#include "HeadlessEngine.h"

#include "platform/crand.h"
#include "pond/MultiCameraClockWater.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
const Ogre::Vector3 kEye(-40, -330, 820);
const Ogre::Vector3 kForward(60, 370, -1020);
constexpr float kFovY = 50.0f * 3.14159265f / 180.0f;

void Configure(CWaterSurfaceCore& water)
{
    water.SetResolution(96, 4.0f / 3.0f);
    water.SetExtents(28, 8, 28, 2);
    water.SetPlane(Ogre::Plane(Ogre::Vector3::UNIT_Z, 0.0f));
    water.SetViscosity(0.02f);
    water.SetNormalScale(Ogre::Vector3(30.0f));
    water.SetUpdatesPerSecond(30.0f);
    water.AddWave(0.3f, 1.0f, 0.2f, 0.8f, {});
    water.AddWave(0.8f, 1.6f, 1.0f, 3.0f, {});
    water.AddWave(1.5f, 2.5f, 3.0f, 8.0f, {});
}

std::unique_ptr<CWaterSurfaceCore> DefaultWater()
{
    CSRand(1);
    auto water = std::make_unique<CWaterSurfaceCore>();
    Configure(*water);
    const auto planes = WaterViewPlanes(kEye, kForward, {0, 0, 1}, kFovY, 16.0f / 9.0f);
    water->AddGrid(water.get(), planes.data());
    water->SelectGrid(water.get());
    return water;
}

void BM_WaterStep(benchmark::State& state)
{
    auto water = DefaultWater();
    water->WarmUp(2.0f, 0.03f);
    for (auto _ : state)
        water->Step();
    state.counters["cells"] = water->GetColumns() * water->GetRows();
}
BENCHMARK(BM_WaterStep)->Unit(benchmark::kMillisecond);

void BM_WaterWarmUp(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto water = DefaultWater();
        state.ResumeTiming();
        water->WarmUp(5.0f, 0.03f);
        benchmark::DoNotOptimize(water->GetCurrentGrid()->m_SecondHeights.data());
    }
}
BENCHMARK(BM_WaterWarmUp)->Unit(benchmark::kMillisecond);

// Seeded and clock-free: the same instructions every run.
void BM_WaterThousandSteps(benchmark::State& state)
{
    for (auto _ : state) {
        auto water = DefaultWater();
        for (int i = 0; i < 1000; ++i)
            water->Step();
        benchmark::DoNotOptimize(water->GetCurrentGrid()->m_SecondHeights.data());
    }
}
BENCHMARK(BM_WaterThousandSteps)->Unit(benchmark::kMillisecond)->Iterations(1);

struct CGlEngine
{
    CGlEngine()
    {
        Ogre::Root& root = m_Engine.GetRoot();
        root.loadPlugin(std::string(MIREL_OGRE_PLUGIN_DIR) + "/RenderSystem_GL3Plus");
        root.setRenderSystem(root.getAvailableRenderers().front());
        root.initialise(false);
        Ogre::NameValuePairList options{{"hidden", "true"}};
        root.createRenderWindow("Water bench", 64, 64, false, &options);
        m_pScene = root.createSceneManager();
        m_pCamera = m_pScene->createCamera("Camera01");
        Ogre::SceneNode* pNode = m_pScene->getRootSceneNode()->createChildSceneNode(kEye);
        pNode->attachObject(m_pCamera);
        pNode->setFixedYawAxis(true, Ogre::Vector3::UNIT_Z);
        pNode->setDirection(kForward, Ogre::Node::TS_WORLD);
        m_pCamera->setFOVy(Ogre::Radian(kFovY));
        m_pCamera->setAspectRatio(16.0f / 9.0f);
        m_pCamera->setNearClipDistance(10.0f);
    }

    CHeadlessEngine m_Engine{"water-bench.log"};
    Ogre::SceneManager* m_pScene = nullptr;
    Ogre::Camera* m_pCamera = nullptr;
};

// The water of the pond's frame on the GL engine, warmed up and uploaded once.
// No frame clock: no step falls due by itself, the benchmark makes them.
std::unique_ptr<CMultiCameraClockWater> FrameWater(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display for GL");
        return nullptr;
    }
    static CGlEngine* pEngine = new CGlEngine();
    CSRand(1);
    auto water = std::make_unique<CMultiCameraClockWater>();
    Configure(*water);
    water->AddCamera(pEngine->m_pCamera);
    water->SetCamera(pEngine->m_pCamera);
    water->WarmUp(2.0f, 0.03f);
    water->Update();
    return water;
}

// One frame of the pond's water: with a step due (argument 1: the step, then
// the upload of what it changed), or between steps (0: the vertices are as
// uploaded, nothing is written).
void BM_WaterFrame(benchmark::State& state)
{
    const auto water = FrameWater(state);
    if (!water)
        return;
    const bool bStep = state.range(0) != 0;
    std::int64_t uploads = 0;
    for (auto _ : state) {
        const std::uint64_t uploaded = water->GetUploadedVersion();
        if (bStep)
            water->Step();
        water->Update();
        uploads += water->GetUploadedVersion() != uploaded;
    }
    state.counters["uploads"] = benchmark::Counter(static_cast<double>(uploads), benchmark::Counter::kAvgIterations);
    state.counters["bytes"] = static_cast<double>(water->GetVertexCount() * sizeof(TWaterVertex));
}
BENCHMARK(BM_WaterFrame)->ArgName("step")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
} // namespace
