// Decoders from compressed or wave data to 16-bit interleaved PCM: Ogg Vorbis
// through vorbisfile; MP3 through libmpg123; WAV, AIFF, FLAC and Opus through
// libsndfile. Data in memory is read in place (the caller keeps it alive);
// files are read as they play.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class IPcmDecoder
{
public:
    virtual ~IPcmDecoder() = default;
    int GetChannels() const { return m_Channels; }
    int GetRate() const { return m_Rate; }
    // Frames in the whole data; 0 when the decoder cannot tell.
    std::uint64_t GetTotalFrames() const { return m_TotalFrames; }
    // Up to frames frames into pOut; 0 at the end, negative on a fault in the
    // data (the caller treats it as the end).
    virtual long Read(std::int16_t* pOut, long frames) = 0;
    // Back to the first frame.
    virtual bool Rewind() = 0;
    // To frame, counted from the first; false when the data has no such frame.
    virtual bool Seek(std::uint64_t frame) = 0;

protected:
    int m_Channels = 0;
    int m_Rate = 0;
    std::uint64_t m_TotalFrames = 0;
};

struct PcmDecoderOptions
{
    bool bAllowFlac = false;
};

// Null when no decoder accepts the data: *pError then says why (BASS error
// numbers: BASS_ERROR_FILEOPEN, BASS_ERROR_FILEFORM).
std::unique_ptr<IPcmDecoder> OpenPcmDecoder(const void* pData, std::size_t size, const PcmDecoderOptions& options,
                                            int* pError);
std::unique_ptr<IPcmDecoder> OpenPcmDecoderFile(const std::string& path, const PcmDecoderOptions& options, int* pError);
