/*
 * Decodes Ogg Vorbis from an in-memory copy of an engine stream. The free functions serve
 * vorbisfile's read, seek and tell over an OggMemorySource. COggSoundRead opens the copy, fixes a
 * 16-bit PCM format from the first link, and counts samples only while later links keep that
 * format. Read fills the buffer in pieces of at most 4096 bytes and stops for good at a link of
 * another format. Reset rewinds, and Close clears the decoder, which the destructor also does.
 */
#include "OggSoundRead.h"

#include "Engine/util/EngineLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

size_t OggMemoryRead(void* pBuffer, size_t size, size_t count, void* pSource)
{
    OggMemorySource& source = *static_cast<OggMemorySource*>(pSource);
    if (source.position >= source.size || size == 0)
        return 0;
    // Clamped to what is left: a request of 4096 with 10 bytes left copies 10.
    const std::uint64_t bytes = std::min<std::uint64_t>(static_cast<std::uint64_t>(size) * count, source.size - source.position);
    std::memcpy(pBuffer, source.pData + source.position, static_cast<size_t>(bytes));
    source.position += bytes;
    return static_cast<size_t>(bytes);
}

int OggMemorySeek(void* pSource, ogg_int64_t offset, int origin)
{
    OggMemorySource& source = *static_cast<OggMemorySource*>(pSource);
    ogg_int64_t base = 0;
    if (origin == SEEK_CUR)
        base = static_cast<ogg_int64_t>(source.position);
    else if (origin == SEEK_END)
        base = static_cast<ogg_int64_t>(source.size);
    else if (origin != SEEK_SET)
        return -1;
    // A crafted file can ask for any offset; the copy has only these bytes.
    if (offset < -base || offset > static_cast<ogg_int64_t>(source.size) - base)
        return -1;
    source.position = static_cast<std::uint64_t>(base + offset);
    return 0;
}

long OggMemoryTell(void* pSource)
{
    return static_cast<long>(static_cast<OggMemorySource*>(pSource)->position);
}

namespace
{
int OggMemoryClose(void*)
{
    return 0;
}
} // namespace

COggSoundRead::~COggSoundRead()
{
    Close();
}

HRESULT COggSoundRead::Open(const Ogre::DataStreamPtr& stream)
{
    // The old decoder is cleared before m_Copy, which it reads through m_Source, is resized.
    Close();
    m_Copy.resize(stream->size());
    // Shrunk to the bytes the stream actually delivered.
    m_Copy.resize(stream->read(m_Copy.data(), m_Copy.size()));
    m_Source = {m_Copy.data(), m_Copy.size(), 0};
    // The close callback does nothing, because m_Copy belongs to this object.
    m_Callbacks = {OggMemoryRead, OggMemorySeek, OggMemoryClose, OggMemoryTell};
    const int result = ov_open_callbacks(&m_Source, &m_File, nullptr, 0, m_Callbacks);
    if (result != 0) {
        char line[96];
        std::snprintf(line, sizeof line, "  COggSoundRead::Open error: ov_open_callbacks returned %i", result);
        EngineLog(line);
        return E_FAIL;
    }
    m_bOpen = true;
    const vorbis_info* pInfo = ov_info(&m_File, -1);
    m_Format.wFormatTag = WAVE_FORMAT_PCM;
    m_Format.nChannels = static_cast<WORD>(pInfo->channels);
    m_Format.nSamplesPerSec = static_cast<DWORD>(pInfo->rate);
    m_Format.wBitsPerSample = 16;
    // 2 bytes per channel: stereo at 44100 Hz gives a block align of 4 and 176400 bytes per
    // second.
    m_Format.nBlockAlign = static_cast<WORD>(pInfo->channels * 2);
    m_Format.nAvgBytesPerSec = m_Format.nSamplesPerSec * m_Format.nBlockAlign;
    m_Format.cbSize = 0;
    // A later link of another format would be decoded as this one: the data
    // ends before it.
    m_TotalSamples = 0;
    for (int link = 0; link < ov_streams(&m_File); ++link) {
        const vorbis_info* pLink = ov_info(&m_File, link);
        if (pLink->channels != pInfo->channels || pLink->rate != pInfo->rate)
            break;
        // A negative per-link total adds nothing.
        m_TotalSamples += std::max<ogg_int64_t>(ov_pcm_total(&m_File, link), 0);
    }
    m_TotalSize = static_cast<std::uint64_t>(m_TotalSamples) * m_Format.nBlockAlign;
    m_bFormatEnded = false;
    return S_OK;
}

HRESULT COggSoundRead::Reset()
{
    m_Source.position = 0;
    m_bFormatEnded = false;
    if (m_bOpen)
        ov_raw_seek(&m_File, 0);
    return S_OK;
}

HRESULT COggSoundRead::Read(unsigned size, BYTE* pBuffer, unsigned* pRead)
{
    *pRead = 0;
    if (!m_bOpen)
        return E_FAIL;
    while (*pRead < size && !m_bFormatEnded) {
        int link = 0;
        // The arguments ask for little-endian, 2-byte signed samples to match the format set in
        // Open, and link reports which link the bytes came from.
        const long bytes = ov_read(&m_File, reinterpret_cast<char*>(pBuffer + *pRead),
                                   static_cast<int>(std::min(size - *pRead, 4096u)), 0, 2, 1, &link);
        // A gap in the pages: the decoder carries on after it.
        if (bytes == OV_HOLE)
            continue;
        // End of data; whatever was read before stays in *pRead.
        if (bytes == 0)
            return S_OK;
        if (bytes < 0) {
            EngineLog("  COggSoundRead::Read error: error in the stream");
            return E_FAIL;
        }
        const vorbis_info* pInfo = ov_info(&m_File, link);
        // The bytes just decoded from the new link are not added to *pRead.
        if (pInfo->channels != m_Format.nChannels || static_cast<DWORD>(pInfo->rate) != m_Format.nSamplesPerSec) {
            char line[128];
            std::snprintf(line, sizeof line, "  COggSoundRead::Read: stream %d has %d channels at %ld Hz; the data ends there",
                          link, pInfo->channels, pInfo->rate);
            EngineLog(line);
            m_bFormatEnded = true;
            return S_OK;
        }
        *pRead += static_cast<unsigned>(bytes);
    }
    return S_OK;
}

HRESULT COggSoundRead::Close()
{
    if (m_bOpen)
        ov_clear(&m_File);
    m_bOpen = false;
    return S_OK;
}

std::int64_t COggSoundRead::GetRemainingSamples()
{
    if (!m_bOpen || m_bFormatEnded)
        return 0;
    return std::max<std::int64_t>(m_TotalSamples - ov_pcm_tell(&m_File), 0);
}

float COggSoundRead::GetDuration()
{
    // Only the counted links make up the duration: 441000 samples at 44100 Hz give 10 s.
    return m_bOpen && m_Format.nSamplesPerSec ? static_cast<float>(static_cast<double>(m_TotalSamples) / m_Format.nSamplesPerSec)
                                              : 0.0f;
}

float COggSoundRead::GetPosition()
{
    return m_bOpen ? static_cast<float>(ov_time_tell(&m_File)) : 0.0f;
}
