// What the audio library's loopback device plays, rendered on demand, and the
// measures the audio tests take of it.
#pragma once

#include <cstddef>
#include <vector>

// Interleaved stereo; the streams are refilled every 10 ms (441 frames), as
// the service thread would.
std::vector<float> RenderLoopback(int frames);

// Root mean square of frames [from, to) of one channel (0 left, 1 right).
double ChannelRms(const std::vector<float>& stereo, std::size_t from, std::size_t to, int channel);
