// Decoding speed of the audio library's decoders, as a multiple of real time:
// the built-in track (Ogg Vorbis) and a 30 s stereo FLAC file.
//
//   build/bench/AudioDecodeBench
#include "FileBytes.h"
#include "TestSounds.h"
#include "ZipArchive.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/paths.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void Decode(benchmark::State& state, const std::string& bytes)
{
    std::vector<std::int16_t> pcm(8192 * 2);
    double audioSeconds = 0.0;
    for (auto _ : state) {
        int error = 0;
        std::unique_ptr<IPcmDecoder> pDecoder = OpenPcmDecoder(bytes.data(), bytes.size(), PcmDecoderOptions{true}, &error);
        if (!pDecoder) {
            state.SkipWithError("the data does not decode");
            return;
        }
        long frames = 0;
        while (const long got = pDecoder->Read(pcm.data(), 8192))
            frames += got > 0 ? got : 0;
        audioSeconds += static_cast<double>(frames) / pDecoder->GetRate();
    }
    // Seconds of audio per second of decoding: the multiple of real time.
    state.counters["x_real_time"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

void BM_DecodeVorbis(benchmark::State& state)
{
    static const std::string music = [] {
        const Content::CZipEntries archive =
            Content::ReadZip(Content::ReadFileBytes(GetProgramFolder() + "../bin/StartupResources.dat"));
        return archive.at("music01.ogg");
    }();
    Decode(state, music);
}
BENCHMARK(BM_DecodeVorbis)->Unit(benchmark::kMillisecond);

void BM_DecodeFlac(benchmark::State& state)
{
    static const std::string flac = MakeFlacSine(440.0, 30.0);
    Decode(state, flac);
}
BENCHMARK(BM_DecodeFlac)->Unit(benchmark::kMillisecond);
} // namespace
