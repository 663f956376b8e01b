// Renders the pond into one 1280x720 window for a fixed number of frames on a
// frame clock that advances 1/60 s per frame, with the random numbers seeded 1,
// so two runs show the same frames. Prints, per phase of the pond's frame
// update, the mean and 99th percentile time; the render-target updates started
// from the update apart from the simulation; the whole frame's time and the
// frames per second; the allocations per steady frame inside the update and in
// the whole frame (main thread); the phases of the first frame after the
// renderer's preparation during the splash (CMirelPond::PrepareFirstFrame).
// The last line is always
//   frames_per_second=X frame_ms=Y update_ms=Z update_allocs=N
// (update: the frame update without its render-target phases).
// Then the fish poses alone: every swimming fish's object control (placing,
// modifiers and its 19 bone players) stepped for the same number of frames.
//
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -s "-screen 0 1280x720x24" build/bench/PondFrameBench [--frames N]
//
// With --callgrind only the simulation phases are instrumented, so two runs
// count the same instructions:
//   xvfb-run -s "-screen 0 1280x720x24" valgrind --tool=callgrind --instr-atstart=no build/bench/PondFrameBench --callgrind --frames 20
//
// Mesa counts per frame what the software rasteriser did: with
//   GALLIUM_HUD=ps-invocations,ia-primitives GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_DUMP_DIR=<folder>
// it writes one line per frame into <folder>/ps_invocations (16 for every 4x4
// block of pixels handed to a fragment shader, counted before the depth test)
// and <folder>/ia_primitives. LP_PERF=no_shade gives the cost without shading.
//
// --no-shadows starts the pond with "EnableShadow" 0. The frames on which the
// shadow casters drew are counted over the whole run, warm-up included.
// --no-caustics runs a private copy of the resources, in a temporary folder
// removed at the end, whose "values.txt" ends with "Caustic.TextureWidth 0": the
// size is read once, when the scene is built. The caustic's phase is
// "caustic", the level shadow's "level shadow". The caustic draws the water
// only when it stepped (30 times a second: every other frame on this clock).
#include "Engine/FrameTimer.h"
#include "platform/crand.h"
#include "platform/paths.h"
#include "platform/winmsg.h"
#include "pond/AquaSystem.h"
#include "pond/Caustic.h"
#include "pond/LevelShadow.h"
#include "pond/MirelPond.h"

#include "AllocationCounter.h"
#include "RendererCopy.h"

#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct CPhaseTimes
{
    bool m_bRenderTarget = false;
    std::vector<double> m_Ms;
    std::size_t m_Allocations = 0;
};

class CPhaseRecorder : public IFramePhaseListener
{
public:
    explicit CPhaseRecorder(bool bCallgrind) : m_bCallgrind(bCallgrind) {}

    void FrameBegins() override
    {
        m_PhaseStart = Clock::now();
        m_UpdateMs = 0.0;
        m_AllocationsAtPhaseStart = AllocationsOnThisThread();
        m_UpdateAllocations = 0;
        if (m_bCallgrind && m_bRecording)
            CALLGRIND_START_INSTRUMENTATION;
    }

    void RenderTargetBegins() override
    {
        if (m_bCallgrind && m_bRecording)
            CALLGRIND_STOP_INSTRUMENTATION;
    }

    void PhaseEnded(const char* pName, bool bRenderTarget) override
    {
        // The recorder's own work is not counted.
        if (m_bCallgrind && m_bRecording && !bRenderTarget)
            CALLGRIND_STOP_INSTRUMENTATION;
        const std::size_t allocations = AllocationsOnThisThread() - m_AllocationsAtPhaseStart;
        const Clock::time_point now = Clock::now();
        const double ms = Milliseconds(now - m_PhaseStart);
        if (!bRenderTarget) {
            m_UpdateMs += ms;
            m_UpdateAllocations += allocations;
        }
        // The one-time builds of the first frame (the waterfall's pre-warm among them).
        if (m_bFirstFrame)
            m_FirstFrame.emplace_back(pName, ms);
        if (m_bRecording) {
            // Found without a key made for it: the whole frame's count stays the pond's own.
            auto it = m_Phases.find(std::string_view(pName));
            if (it == m_Phases.end()) {
                it = m_Phases.emplace(pName, CPhaseTimes()).first;
                it->second.m_Ms.reserve(m_ExpectedFrames);
                m_Order.push_back(pName);
            }
            CPhaseTimes& times = it->second;
            times.m_bRenderTarget = bRenderTarget;
            times.m_Ms.push_back(ms);
            times.m_Allocations += allocations;
        }
        m_PhaseStart = Clock::now();
        m_AllocationsAtPhaseStart = AllocationsOnThisThread();
        if (m_bCallgrind && m_bRecording)
            CALLGRIND_START_INSTRUMENTATION;
    }

    void FrameUpdated() override
    {
        m_bFirstFrame = false;
        if (m_bCallgrind && m_bRecording)
            CALLGRIND_STOP_INSTRUMENTATION;
    }

    void SetRecording(bool bRecording, std::size_t expectedFrames)
    {
        m_bRecording = bRecording;
        m_ExpectedFrames = expectedFrames;
    }
    double GetUpdateMs() const { return m_UpdateMs; }
    std::size_t GetUpdateAllocations() const { return m_UpdateAllocations; }
    const std::vector<std::string>& GetOrder() const { return m_Order; }
    const CPhaseTimes& GetPhase(const std::string& name) const { return m_Phases.at(name); }
    const std::vector<std::pair<std::string, double>>& GetFirstFrame() const { return m_FirstFrame; }

private:
    bool m_bCallgrind;
    bool m_bRecording = false;
    Clock::time_point m_PhaseStart;
    double m_UpdateMs = 0.0;
    std::size_t m_AllocationsAtPhaseStart = 0;
    std::size_t m_UpdateAllocations = 0;
    std::size_t m_ExpectedFrames = 0;
    std::map<std::string, CPhaseTimes, std::less<>> m_Phases;
    std::vector<std::string> m_Order;
    bool m_bFirstFrame = true;
    std::vector<std::pair<std::string, double>> m_FirstFrame;
};

double Mean(const std::vector<double>& values)
{
    double sum = 0.0;
    for (const double value : values)
        sum += value;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

double Percentile99(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

// A new empty folder in the system's temporary folder.
std::string MakeTemporaryFolder()
{
    std::random_device random;
    for (;;) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("mirel-bench-" + std::to_string(random()));
        if (std::filesystem::create_directory(folder))
            return folder.string();
    }
}
} // namespace

int main(int argc, char** argv)
{
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;
    constexpr int kWarmUpFrames = 10;
    int frames = 600;
    bool bCallgrind = false;
    bool bShadows = true;
    bool bCaustics = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--callgrind") == 0)
            bCallgrind = true;
        else if (std::strcmp(argv[i], "--no-shadows") == 0)
            bShadows = false;
        else if (std::strcmp(argv[i], "--no-caustics") == 0)
            bCaustics = false;
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
    }

    // Resources.dat sits beside the programs in build/bin/.
    const std::string binFolder = GetProgramFolder() + "../bin";
    std::string resourceFolder = binFolder;
    // The copy without caustics goes on every way out.
    struct CFolderRemover
    {
        std::string m_Folder;
        ~CFolderRemover()
        {
            std::error_code error;
            if (!m_Folder.empty())
                std::filesystem::remove_all(m_Folder, error);
        }
    } copy;
    if (!bCaustics) {
        try {
            copy.m_Folder = MakeTemporaryFolder();
            CopyRenderer(binFolder + "/", copy.m_Folder + "/", {{"values.txt", "Caustic.TextureWidth 0 1 <0, 2048> (int)\n"}});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "No copy of the resources without caustics: %s\n", e.what());
            return 1;
        }
        resourceFolder = copy.m_Folder;
    }

    HWND window = CreateWindowExW(0, u"Direct3D Window", u"Mirel Pond", WS_POPUP, 0, 0, kWidth, kHeight, nullptr,
        nullptr, nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "No X display: run under xvfb-run (see the top of this file)\n");
        return 1;
    }

    // 1/60 s per frame, whatever the frame really took.
    std::uint64_t frameNumber = 0;
    CPhaseRecorder recorder(bCallgrind);
    std::vector<double> frameMs;
    std::uint64_t updateAllocations = 0;
    std::uint64_t frameAllocations = 0;
    double updateMs = 0.0;
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    double poseMs = 0.0;
    int posedFish = 0;
    // The frames (counted from 1) on which a shadow caster drew.
    std::vector<std::uint64_t> shadowFrames;
    unsigned shadowRenders = 0;
    unsigned causticDraws = 0;
    {
        CMirelPond pond;
        // The base keeps the clock it finds and deletes it at the end.
        g_pFrameTimer = new CFrameTimer([&frameNumber] { return frameNumber * 1000 / 60; });
        CSRand(1);
        pond.SetResourcePath(resourceFolder);
        pond.AddWindow(window, kWidth, kHeight, false);
        // The pond's sounds as the shell asks for them (OpenAL Soft's null
        // output with ALSOFT_DRIVERS=null), so their frame phase is measured too.
        const Ogre::NameValuePairList options{{"EnableSounds", "True"}, {"SoundsVolume", "15"}};
        try {
            if (!pond.Start(&options)) {
                std::fprintf(stderr, "The engine did not start\n");
                return 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "The engine did not start: %s\n", e.what());
            return 1;
        }
        // The shell's skins, so the fish swim.
        for (const int skin : {16, 2, 15, 3, 13, 4, 17, 9})
            pond.AddFishSkin(skin - 1, 1);
        if (!bShadows)
            pond.GetTuningControl().GetParameter("EnableShadow").Set(0.0f);
        ShowWindow(window, SW_SHOW);
        // As the renderer starts: the first frame shown comes after the
        // materials and the first frame's builds were drawn once.
        pond.PrepareFirstFrame();
        pond.SetFramePhaseListener(&recorder);
        const auto countShadowRenders = [&] {
            unsigned renders = 0;
            if (CLevelShadow* pLevelShadow = pond.GetLevelShadow())
                for (size_t i = 0; i < pLevelShadow->GetLevelCount(); ++i)
                    if (const auto* pCaster = dynamic_cast<const CCaster*>(pLevelShadow->GetCaster(i)))
                        renders += pCaster->GetRenderCount();
            if (renders != shadowRenders)
                shadowFrames.push_back(frameNumber);
            shadowRenders = renders;
        };
        // Shader compilation and the first swaps before measuring.
        for (int i = 0; i < kWarmUpFrames; ++i) {
            ++frameNumber;
            pond.RenderFrame(true);
            countShadowRenders();
        }

        recorder.SetRecording(true, static_cast<std::size_t>(frames));
        frameMs.reserve(static_cast<std::size_t>(frames));
        const Clock::time_point wallStart = Clock::now();
        const std::clock_t cpuStart = std::clock();
        for (int i = 0; i < frames; ++i) {
            ++frameNumber;
            const std::size_t allocationsBefore = AllocationsOnThisThread();
            const Clock::time_point frameStart = Clock::now();
            pond.RenderFrame(true);
            frameMs.push_back(Milliseconds(Clock::now() - frameStart));
            frameAllocations += AllocationsOnThisThread() - allocationsBefore;
            updateAllocations += recorder.GetUpdateAllocations();
            updateMs += recorder.GetUpdateMs();
            countShadowRenders();
        }
        cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        if (const CCaustic* pCaustic = pond.GetCaustic())
            causticDraws = pCaustic->GetDrawCount();
        wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
        pond.SetFramePhaseListener(nullptr);

        // The poses of the fish that swim now, each a little further on every frame.
        std::vector<CMirelFish*> swimming;
        for (const std::unique_ptr<CMirelFish>& pFish : pond.GetAquaSystem()->GetGroup().GetFish())
            if (pFish->GetTrajectory().IsComplete() && pFish->GetBody().HasSkin())
                swimming.push_back(pFish.get());
        posedFish = static_cast<int>(swimming.size());
        for (int i = 0; i < frames; ++i) {
            ++frameNumber;
            g_pFrameTimer->Step();
            const Clock::time_point poseStart = Clock::now();
            for (CMirelFish* pFish : swimming) {
                const float length = pFish->GetTrajectory().GetPath().GetLength();
                pFish->GetBody().Update(std::min(pFish->GetDistance() + 2.0f * static_cast<float>(i), length - 10.0f));
            }
            poseMs += Milliseconds(Clock::now() - poseStart);
        }
        pond.Shutdown();
        DestroyWindow(window);
    }

    std::printf("Pond, %dx%d, %d frames in %.1f s\n", kWidth, kHeight, frames, wallSeconds);
    std::printf("  frame update phases (mean ms, 99th percentile ms, allocations per frame):\n");
    for (const std::string& name : recorder.GetOrder()) {
        const CPhaseTimes& times = recorder.GetPhase(name);
        std::printf("    %-16s %8.4f %8.4f %6.2f%s\n", name.c_str(), Mean(times.m_Ms), Percentile99(times.m_Ms),
            static_cast<double>(times.m_Allocations) / static_cast<double>(times.m_Ms.size()),
            times.m_bRenderTarget ? "  (render target)" : "");
    }
    std::printf("  caustic and level shadow phases together: %.4f ms mean\n",
        Mean(recorder.GetPhase("caustic").m_Ms) + Mean(recorder.GetPhase("level shadow").m_Ms));
    std::printf("  first frame update phases (ms):");
    for (const auto& [name, ms] : recorder.GetFirstFrame())
        std::printf(" %s %.2f;", name.c_str(), ms);
    std::printf("\n");
    const double framesPerSecond = frames / wallSeconds;
    std::printf("  frame update without render targets: %.4f ms mean\n", updateMs / frames);
    std::printf("  whole frame: %.3f ms mean, %.3f ms 99th percentile\n", Mean(frameMs), Percentile99(frameMs));
    std::printf("  %.3f ms processor time per frame (all threads of the process)\n", 1000.0 * cpuSeconds / frames);
    std::printf("  %.1f frames per second\n", framesPerSecond);
    std::printf("  allocations per frame (main thread): %.2f in the update, %.1f in the whole frame\n",
        static_cast<double>(updateAllocations) / frames, static_cast<double>(frameAllocations) / frames);
    std::printf("  shadow casters drew %u times, on %zu of %llu frames:", shadowRenders, shadowFrames.size(),
        static_cast<unsigned long long>(kWarmUpFrames + frames));
    for (const std::uint64_t frame : shadowFrames)
        std::printf(" %llu", static_cast<unsigned long long>(frame));
    std::printf("\n");
    std::printf("  the water was drawn into the caustic %u times over %llu frames\n", causticDraws,
        static_cast<unsigned long long>(kWarmUpFrames + frames));
    std::printf("  fish poses: %.4f ms per frame for %d swimming fish (%.4f ms per fish)\n", poseMs / frames, posedFish,
        posedFish > 0 ? poseMs / frames / posedFish : 0.0);
    std::printf("frames_per_second=%.2f frame_ms=%.3f update_ms=%.4f update_allocs=%llu\n", framesPerSecond,
        Mean(frameMs), updateMs / frames, static_cast<unsigned long long>(updateAllocations / frames));
    return 0;
}
