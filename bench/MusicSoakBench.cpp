// Plays the built-in track looped on OpenAL Soft's null device (real time, no
// sound card) while every core runs a busy load and the main thread stalls for
// 200 ms now and then, as a slow frame would; then prints the underruns (must
// be 0), the longest gap between two refills and the service thread's CPU time
// per minute.
//
//   build/bench/MusicSoakBench [seconds, default 600]
#include "SoakLoad.h"

#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioLibraryStats.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "BASS_Init failed: %d\n", BASS_ErrorGetCode());
        return 1;
    }
    const HSTREAM stream = BASS_StreamCreateFile(TRUE, music.data(), 0, music.size(), BASS_SAMPLE_LOOP);
    if (!stream || !BASS_ChannelPlay(stream, TRUE)) {
        std::fprintf(stderr, "The track did not start: %d\n", BASS_ErrorGetCode());
        return 1;
    }

    CBusyLoad load;

    // The main thread: a frame every 16 ms asking for the position, and every
    // 5 s a frame that stalls for 200 ms.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    auto nextStall = start + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
        if (std::chrono::steady_clock::now() >= nextStall) {
            const auto stallEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (std::chrono::steady_clock::now() < stallEnd) {
            }
            nextStall += std::chrono::seconds(5);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const AudioStreamStats stats = GetAudioStreamStats();
    const bool bPlaying = BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING;
    load.Stop();
    BASS_Free();

    std::printf("soak of %.0f s on %zu busy cores: underruns %llu, longest gap between refills %.1f ms, "
                "service thread CPU %.3f s per minute, still playing: %s\n",
                seconds, load.GetCores(), static_cast<unsigned long long>(stats.underruns), stats.longestServiceGapMs,
                stats.serviceCpuSeconds * 60.0 / seconds, bPlaying ? "yes" : "no");
    return stats.underruns == 0 && bPlaying ? 0 : 1;
}
