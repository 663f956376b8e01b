/*
 * Renders the loopback device's output in 441-frame chunks and measures the loudness of each
 * channel.
 */
#include "LoopbackCapture.h"

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioLibraryStats.h"

#include <algorithm>
#include <cmath>

std::vector<float> RenderLoopback(int frames)
{
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    // The last chunk takes what remains: 1000 frames render as 441, 441 and 118, and the streams
    // are serviced before each chunk.
    for (int done = 0; done < frames; done += 441) {
        ServiceAudioStreams();
        RenderAudioLoopback(out.data() + static_cast<std::size_t>(done) * 2, std::min(441, frames - done));
    }
    return out;
}

double ChannelRms(const std::vector<float>& stereo, std::size_t from, std::size_t to, int channel)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        // The left sample of frame i is at index 2i and the right sample at 2i+1.
        const double value = stereo[i * 2 + static_cast<std::size_t>(channel)];
        sum += value * value;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}
