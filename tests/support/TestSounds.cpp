/*
 * Makes short test sounds in memory. MakeSineFrames produces interleaved samples, and the file
 * makers pass them either to the Ogg Vorbis writer or through libsndfile. libsndfile's output is
 * caught in a string by virtual I/O callbacks over a MemoryFile instead of a file on disk. The
 * callbacks share one MemoryFile through libsndfile's user pointer, and EncodeFrames returns its
 * bytes only after sf_close has finished the file.
 */
#include "TestSounds.h"

#include "OggVorbisWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A growable in-memory file. After a seek, position may lie past the end, and a later write there
// fills the gap with zero bytes.
struct MemoryFile
{
    std::string bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void* p)
{
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(p)->bytes.size());
}
sf_count_t Seek(sf_count_t offset, int origin, void* p)
{
    MemoryFile& file = *static_cast<MemoryFile*>(p);
    // The offset is added to the start, the current position or the length, as with fseek's three
    // origins.
    const sf_count_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? file.position : Length(p);
    file.position = base + offset;
    return file.position;
}
sf_count_t Read(void* pOut, sf_count_t count, void* p)
{
    MemoryFile& file = *static_cast<MemoryFile*>(p);
    // Copies at most what lies between the position and the end, and a position at or past the end
    // gives 0 bytes. For example, asking for 4 bytes at position 8 of 10 gives 2.
    const sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, Length(p) - file.position));
    std::memcpy(pOut, file.bytes.data() + file.position, static_cast<std::size_t>(n));
    file.position += n;
    return n;
}
sf_count_t Write(const void* pIn, sf_count_t count, void* p)
{
    MemoryFile& file = *static_cast<MemoryFile*>(p);
    // Writes overwrite in place and grow the string only when they run past its end, so a seek
    // back, as for rewriting a header, overwrites instead of inserting.
    const std::size_t end = static_cast<std::size_t>(file.position + count);
    if (file.bytes.size() < end)
        file.bytes.resize(end);
    std::memcpy(file.bytes.data() + file.position, pIn, static_cast<std::size_t>(count));
    file.position += count;
    return count;
}
sf_count_t Tell(void* p)
{
    return static_cast<MemoryFile*>(p)->position;
}

std::string EncodeFrames(int format, const std::vector<float>& frames, int channels, int rate)
{
    SF_VIRTUAL_IO io = {Length, Seek, Read, Write, Tell};
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    MemoryFile file;
    // Returns an empty string when libsndfile cannot open a writer for this format, channel count
    // and rate.
    SNDFILE* pFile = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!pFile)
        return {};
    // Each frame holds one sample per channel, so the frame count is the sample count divided by
    // channels. sf_close must run before the bytes are taken, since it finishes the file.
    sf_writef_float(pFile, frames.data(), static_cast<sf_count_t>(frames.size() / channels));
    sf_close(pFile);
    return file.bytes;
}

std::string Encode(int format, double frequency, double seconds, int channels, int rate)
{
    return EncodeFrames(format, MakeSineFrames(frequency, seconds, channels, rate), channels, rate);
}
} // namespace

std::vector<float> MakeSineFrames(double frequency, double seconds, int channels, int rate, float amplitude)
{
    // The frame count is truncated. For example, 0.01 s at 44100 Hz gives 441 frames, and 0.00001
    // s gives none.
    const std::size_t count = static_cast<std::size_t>(seconds * rate);
    std::vector<float> frames(count * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < count; ++i) {
        // Each sample's phase is computed from its index rather than accumulated, so it does not
        // drift over a long sound.
        const float value = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c)
            frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = value;
    }
    return frames;
}

std::string MakeOggSine(double frequency, double seconds, int channels, int rate)
{
    Content::OggVorbisOptions options;
    options.channels = channels;
    options.rate = rate;
    return Content::EncodeOggVorbis(MakeSineFrames(frequency, seconds, channels, rate), options);
}

std::string MakeWav(const std::vector<float>& frames, int channels, int rate)
{
    return EncodeFrames(SF_FORMAT_WAV | SF_FORMAT_PCM_16, frames, channels, rate);
}

std::string MakeWavRamp(double seconds)
{
    std::vector<float> frames = MakeSineFrames(441.0, seconds, 1, 44100, 0.9f);
    // Scales sample i by i divided by the size, from 0 to just below 1, so the full 0.9 is reached
    // only at the end. For a 1 s ramp, the envelope at the midpoint is 0.45.
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] *= static_cast<float>(i) / static_cast<float>(frames.size());
    return MakeWav(frames, 1);
}

std::string MakeWavSine(double frequency, double seconds, int channels, int rate)
{
    return Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, frequency, seconds, channels, rate);
}

std::string MakeFlacSine(double frequency, double seconds, int channels, int rate)
{
    return Encode(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, frequency, seconds, channels, rate);
}

std::string MakeMp3Sine(double frequency, double seconds, int channels, int rate)
{
    return Encode(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, frequency, seconds, channels, rate);
}

std::string MakeOpusSine(double frequency, double seconds, int channels)
{
    return Encode(SF_FORMAT_OGG | SF_FORMAT_OPUS, frequency, seconds, channels, 48000);
}
