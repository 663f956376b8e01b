// Ogg Vorbis encoding over vorbisenc, reproducible: a fixed stream serial and
// no time or vendor-dependent comment fields, so the same samples give the same
// bytes.
#pragma once

#include <string>
#include <vector>

namespace Content
{

struct OggVorbisOptions
{
    int channels = 2;
    int rate = 44100;
    // vorbisenc's VBR quality, -0.1 to 1.0.
    float quality = 0.4f;
    int serial = 0x4D50;
};

// pcm: interleaved frames, -1..1. Throws std::runtime_error when vorbisenc
// refuses the settings.
std::string EncodeOggVorbis(const std::vector<float>& pcm, const OggVorbisOptions& options);

} // namespace Content
