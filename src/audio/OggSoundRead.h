// Reads Ogg Vorbis from an engine data stream: the stream is copied into memory
// and vorbisfile decodes from the copy to 16-bit PCM.
#pragma once

#include "SoundRead.h"

#include <vorbis/vorbisfile.h>

#include <vector>

// The copy the decoder reads, with the standard file functions' semantics.
struct OggMemorySource
{
    const BYTE* pData = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
};

// Bytes copied (size 1 is what the decoder asks for); 0 at or past the end.
size_t OggMemoryRead(void* pBuffer, size_t size, size_t count, void* pSource);
// 0, or -1 (position unchanged) for an unknown origin or a target outside
// [0, size].
int OggMemorySeek(void* pSource, ogg_int64_t offset, int origin);
long OggMemoryTell(void* pSource);

class COggSoundRead : public CSoundRead
{
public:
    COggSoundRead() = default;
    ~COggSoundRead() override;
    COggSoundRead(const COggSoundRead&) = delete;
    COggSoundRead& operator=(const COggSoundRead&) = delete;

    HRESULT Open(const Ogre::DataStreamPtr& stream) override;
    HRESULT Reset() override;
    HRESULT Read(unsigned size, BYTE* pBuffer, unsigned* pRead) override;
    HRESULT Close() override;
    std::uint64_t GetSize() override { return m_TotalSize; }
    WAVEFORMATEX GetFormat() override { return m_Format; }
    std::int64_t GetRemainingSamples() override;

    float GetDuration();
    float GetPosition();

private:
    OggVorbis_File m_File{};
    bool m_bOpen = false;
    ov_callbacks m_Callbacks{};
    OggMemorySource m_Source;
    // Samples of the links up to the first of another format.
    std::int64_t m_TotalSamples = 0;
    std::uint64_t m_TotalSize = 0;
    WAVEFORMATEX m_Format{};
    std::vector<BYTE> m_Copy;
    // Set at the first link of another format: nothing after it is delivered.
    bool m_bFormatEnded = false;
};
