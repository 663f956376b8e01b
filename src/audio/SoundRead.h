// A source of PCM data delivered in chunks, as the streaming back ends pull it.
#pragma once

#include "platform/wintypes.h"

#include <OgreDataStream.h>

#include <cstdint>

#pragma pack(push, 1)
// Windows' wave format record (18 bytes), with its field names.
struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "the wave format record is 18 bytes");

constexpr WORD WAVE_FORMAT_PCM = 1;

class CSoundRead
{
public:
    virtual ~CSoundRead() = default;
    virtual HRESULT Open(const Ogre::DataStreamPtr& stream) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Read(unsigned size, BYTE* pBuffer, unsigned* pRead) = 0;
    virtual HRESULT Close() = 0;
    // Total PCM bytes; 64-bit, since hours of music pass 4 GB.
    virtual std::uint64_t GetSize() = 0;
    virtual WAVEFORMATEX GetFormat() = 0;
    // Samples (frames) not yet decoded.
    virtual std::int64_t GetRemainingSamples() = 0;
};
