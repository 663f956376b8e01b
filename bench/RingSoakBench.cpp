// Plays the built-in track looped through the Ogg stream and the streaming ring
// (the music's fallback when the audio library cannot be bound) on OpenAL
// Soft's null device (real time, no sound card) while every core runs a busy
// load and the main thread stalls for 200 ms now and then, as a slow frame
// would; then prints the underruns (must be 0), the longest time the ring held
// less than 0.5 s of sound, and the feeder's and watcher's CPU time per minute.
//
//   nice build/bench/RingSoakBench [seconds, default 600]
#include "SoakLoad.h"

#include "audio/DirectSoundSetup.h"
#include "audio/DirectSoundStream.h"
#include "audio/OggSoundRead.h"
#include "audio/OggStream.h"


#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
    ::setenv("ALSOFT_DRIVERS", "null", 0);
    const std::string music = ReadBuiltInTrack();
    if (music.empty()) {
        std::fprintf(stderr, "music01.ogg is not in build/bin/StartupResources.dat\n");
        return 1;
    }
    if (InitDirectSound(nullptr, 1) != S_OK) {
        std::fprintf(stderr, "no sound device\n");
        return 1;
    }
    auto pData = std::make_shared<Ogre::MemoryDataStream>(music.size());
    std::memcpy(pData->getPtr(), music.data(), music.size());
    auto pReader = std::make_unique<COggSoundRead>();
    auto pRing = std::make_unique<DirectSoundStream>();
    DirectSoundStream* pWatched = pRing.get();
    COggStream stream;
    if (pReader->Open(pData) != S_OK || !pRing->Create(GetDirectSound(), pReader->GetFormat()) || !stream.Init() ||
        !stream.Open(std::move(pReader), std::move(pRing)) || !stream.Play(true)) {
        std::fprintf(stderr, "The track did not start\n");
        return 1;
    }
    const unsigned halfSecond = pWatched->GetBufferSize() / 6;

    CBusyLoad load;

    // The main thread: a frame every 16 ms looking at the ring, and every 5 s a
    // frame that stalls for 200 ms.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    auto nextStall = start + std::chrono::seconds(5);
    Clock::time_point lowSince{};
    double longestLow = 0.0;
    while (Clock::now() < end) {
        const auto now = Clock::now();
        const unsigned queued = pWatched->GetBufferSize() - pWatched->GetAvailableSize();
        if (queued < halfSecond) {
            if (lowSince == Clock::time_point{})
                lowSince = now;
            longestLow = std::max(longestLow, std::chrono::duration<double>(now - lowSince).count());
        } else {
            lowSince = {};
        }
        if (now >= nextStall) {
            const auto stallEnd = Clock::now() + std::chrono::milliseconds(200);
            while (Clock::now() < stallEnd) {
            }
            nextStall += std::chrono::seconds(5);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const std::uint64_t underruns = pWatched->GetUnderruns();
    const bool bPlaying = stream.IsPlaying() && pWatched->IsPlaying();
    const double feeder = stream.GetFeederCpuSeconds();
    const double watcher = pWatched->GetWatcherCpuSeconds();
    load.Stop();

    std::printf("ring soak of %.0f s on %zu busy cores: underruns %llu, longest time under 0.5 s queued %.3f s, "
                "feeder CPU %.3f s and watcher CPU %.4f s per minute, still playing: %s\n",
        seconds, load.GetCores(), static_cast<unsigned long long>(underruns), longestLow, feeder * 60.0 / seconds,
        watcher * 60.0 / seconds, bPlaying ? "yes" : "no");
    return underruns == 0 && bPlaying ? 0 : 1;
}
