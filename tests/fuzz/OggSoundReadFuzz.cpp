// The Ogg Vorbis reader decodes whatever bytes a data stream holds: open, read
// everything in the chunks the streaming back end pulls, rewind, read again.
#include "audio/OggSoundRead.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// libvorbisfile 1.3.7 itself leaks a few bytes on some damaged files; the
// leaks are not ours to mend, and a report would stop every run.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    auto pStream = std::make_shared<Ogre::MemoryDataStream>(size);
    if (size)
        std::memcpy(pStream->getPtr(), pData, size);
    COggSoundRead reader;
    if (reader.Open(pStream) != S_OK)
        return 0;
    std::vector<BYTE> chunk(40960);
    for (int pass = 0; pass < 2; ++pass) {
        // Bounded, whatever the headers claim.
        for (int i = 0; i < 64; ++i) {
            unsigned read = 0;
            if (reader.Read(static_cast<unsigned>(chunk.size()), chunk.data(), &read) != S_OK || read == 0)
                break;
        }
        reader.GetRemainingSamples();
        reader.GetPosition();
        reader.Reset();
    }
    return 0;
}
