// The audio library's decoders (vorbisfile, then libsndfile through its virtual
// I/O) on any bytes, as a stream created from memory gets them: open, decode,
// rewind, decode again.
#include "platform/audio/AudioDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// libvorbisfile 1.3.7 itself leaks a few bytes on some damaged files; the
// leaks are not ours to mend, and a report would stop every run.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    int error = 0;
    std::unique_ptr<IPcmDecoder> pDecoder = OpenPcmDecoder(pData, size, PcmDecoderOptions{true}, &error);
    if (!pDecoder)
        return 0;
    std::vector<std::int16_t> pcm(8192 * 2);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 64; ++i)
            if (pDecoder->Read(pcm.data(), 8192) <= 0)
                break;
        pDecoder->Rewind();
    }
    return 0;
}
