// What the streams' service has done, for benchmarks and tests.
#pragma once

#include <cstddef>
#include <cstdint>

struct AudioStreamStats
{
    // Times a source ran dry before its decoder's end.
    std::uint64_t underruns = 0;
    // Longest time between two refills of all streams.
    double longestServiceGapMs = 0.0;
    // CPU time the service thread has used since BASS_Init.
    double serviceCpuSeconds = 0.0;
    // Streams that exist now, and the most that existed at once since BASS_Init.
    std::size_t openStreams = 0;
    std::size_t mostOpenStreams = 0;
};

AudioStreamStats GetAudioStreamStats();
// Refills every stream once; the loopback device's tests call it between renders.
void ServiceAudioStreams();
bool IsAudioServiceRunning();
