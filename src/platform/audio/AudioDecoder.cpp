// Vorbis first (vorbisfile reads chained files and is what the music was made
// with), MPEG audio through libmpg123 (told to keep quiet: on its own it prints
// every fault of a damaged file on the terminal), then whatever libsndfile
// recognises.
#include "AudioDecoder.h"

#include "AudioLibrary.h"

#include <mpg123.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
// Bytes to decode from: a block of memory or an open file, with the standard
// read/seek/tell semantics both decoders' callbacks want.
class CByteSource
{
public:
    // Keeps only the pointer to the caller's bytes, so that memory must outlive the source and any
    // decoder reading from it.
    CByteSource(const void* pData, std::size_t size)
        : m_pData(static_cast<const unsigned char*>(pData)), m_Size(static_cast<std::int64_t>(size))
    {
    }
    // Takes ownership of the file, which the destructor closes; the size is measured once by
    // seeking to the end.
    explicit CByteSource(std::FILE* pFile) : m_pFile(pFile)
    {
        std::fseek(pFile, 0, SEEK_END);
        m_Size = std::ftell(pFile);
        std::fseek(pFile, 0, SEEK_SET);
    }
    ~CByteSource()
    {
        if (m_pFile)
            std::fclose(m_pFile);
    }
    CByteSource(const CByteSource&) = delete;
    CByteSource& operator=(const CByteSource&) = delete;

    // Reads at most the bytes left before the size. The file is repositioned on every call because
    // only m_Position tracks where reading stands; a short fread advances the position by what was
    // actually read.
    std::size_t Read(void* pOut, std::size_t bytes)
    {
        if (m_Position >= m_Size)
            return 0;
        const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(bytes, m_Size - m_Position));
        std::size_t done = count;
        if (m_pFile) {
            std::fseek(m_pFile, m_Position, SEEK_SET);
            done = std::fread(pOut, 1, count, m_pFile);
        } else {
            std::memcpy(pOut, m_pData + m_Position, count);
        }
        m_Position += static_cast<std::int64_t>(done);
        return done;
    }
    // Fails, leaving the position, for a target outside [0, size].
    bool Seek(std::int64_t offset, int origin)
    {
        // SEEK_CUR and SEEK_END make the offset relative: at size 1000, Seek(-200, SEEK_END) lands
        // on 800.
        std::int64_t target = offset;
        if (origin == SEEK_CUR)
            target += m_Position;
        else if (origin == SEEK_END)
            target += m_Size;
        else if (origin != SEEK_SET)
            return false;
        if (target < 0 || target > m_Size)
            return false;
        m_Position = target;
        return true;
    }
    std::int64_t Tell() const { return m_Position; }
    std::int64_t Size() const { return m_Size; }

private:
    const unsigned char* m_pData = nullptr;
    std::FILE* m_pFile = nullptr;
    std::int64_t m_Size = 0;
    std::int64_t m_Position = 0;
};

size_t VorbisRead(void* pOut, size_t size, size_t count, void* pSource)
{
    if (size == 0)
        return 0;
    // Returns whole items read: asked for 3 items of 4 bytes with 10 bytes left, it reports 2.
    return static_cast<CByteSource*>(pSource)->Read(pOut, size * count) / size;
}
int VorbisSeek(void* pSource, ogg_int64_t offset, int origin)
{
    return static_cast<CByteSource*>(pSource)->Seek(offset, origin) ? 0 : -1;
}
long VorbisTell(void* pSource)
{
    return static_cast<long>(static_cast<CByteSource*>(pSource)->Tell());
}
// Does nothing because the decoder's unique_ptr owns the source; the destructor body's ov_clear
// runs before that member is destroyed.
int VorbisClose(void*)
{
    return 0;
}

class CVorbisDecoder : public IPcmDecoder
{
public:
    explicit CVorbisDecoder(std::unique_ptr<CByteSource> pSource) : m_pSource(std::move(pSource)) {}
    ~CVorbisDecoder() override
    {
        if (m_bOpen)
            ov_clear(&m_File);
    }

    bool Open()
    {
        const ov_callbacks callbacks = {VorbisRead, VorbisSeek, VorbisClose, VorbisTell};
        if (ov_open_callbacks(m_pSource.get(), &m_File, nullptr, 0, callbacks) != 0)
            return false;
        // Set as soon as vorbisfile holds the file, so the destructor clears it even when the
        // checks below reject the stream.
        m_bOpen = true;
        const vorbis_info* pInfo = ov_info(&m_File, -1);
        if (!pInfo || pInfo->channels < 1 || pInfo->channels > 2 || pInfo->rate < 1000 || pInfo->rate > 192000)
            return false;
        m_Channels = pInfo->channels;
        m_Rate = static_cast<int>(pInfo->rate);
        // Up to the first link of another format: the rest is not played.
        std::uint64_t total = 0;
        // Links of 44100 Hz stereo with 1000 and 2000 frames followed by a mono link give a total
        // of 3000.
        for (int link = 0; link < ov_streams(&m_File); ++link) {
            const vorbis_info* pLink = ov_info(&m_File, link);
            const ogg_int64_t frames = ov_pcm_total(&m_File, link);
            if (!pLink || pLink->channels != m_Channels || pLink->rate != m_Rate || frames < 0)
                break;
            total += static_cast<std::uint64_t>(frames);
        }
        m_TotalFrames = total;
        return true;
    }

    long Read(std::int16_t* pOut, long frames) override
    {
        if (m_bEnded)
            return 0;
        const long blockAlign = 2L * m_Channels;
        long done = 0;
        while (done < frames) {
            int link = 0;
            // ov_read is asked for little-endian, 16-bit, signed samples into the slot after the
            // frames already written; it can return fewer bytes than asked, hence the loop.
            const long bytes = ov_read(&m_File, reinterpret_cast<char*>(pOut + done * m_Channels),
                                       static_cast<int>((frames - done) * blockAlign), 0, 2, 1, &link);
            // A gap in the data is skipped and reading retried.
            if (bytes == OV_HOLE)
                continue;
            // An error after some frames were decoded reports those frames; only an error with
            // nothing decoded gives -1.
            if (bytes < 0)
                return done > 0 ? done : -1;
            if (bytes == 0) {
                m_bEnded = true;
                break;
            }
            const vorbis_info* pInfo = ov_info(&m_File, link);
            // A link whose format differs from the first ends playback, matching the total counted
            // in Open.
            if (!pInfo || pInfo->channels != m_Channels || pInfo->rate != m_Rate) {
                m_bEnded = true;
                break;
            }
            // With stereo, blockAlign is 4, so 4096 bytes add 1024 frames.
            done += bytes / blockAlign;
        }
        return done;
    }

    bool Rewind() override
    {
        m_bEnded = false;
        // Both seeks clear m_bEnded so that reading resumes after the end was reached.
        return ov_raw_seek(&m_File, 0) == 0;
    }

    bool Seek(std::uint64_t frame) override
    {
        m_bEnded = false;
        return ov_pcm_seek(&m_File, static_cast<ogg_int64_t>(frame)) == 0;
    }

private:
    std::unique_ptr<CByteSource> m_pSource;
    OggVorbis_File m_File{};
    bool m_bOpen = false;
    bool m_bEnded = false;
};

sf_count_t SfLength(void* pSource)
{
    return static_cast<CByteSource*>(pSource)->Size();
}
// Reports the new position, or -1 when the target lies outside the data.
sf_count_t SfSeek(sf_count_t offset, int origin, void* pSource)
{
    CByteSource* pBytes = static_cast<CByteSource*>(pSource);
    if (!pBytes->Seek(offset, origin))
        return -1;
    return pBytes->Tell();
}
sf_count_t SfRead(void* pOut, sf_count_t count, void* pSource)
{
    return count <= 0 ? 0 : static_cast<sf_count_t>(static_cast<CByteSource*>(pSource)->Read(pOut, count));
}
// Writes nothing: the file is only ever opened for reading.
sf_count_t SfWrite(const void*, sf_count_t, void*)
{
    return 0;
}
sf_count_t SfTell(void* pSource)
{
    return static_cast<CByteSource*>(pSource)->Tell();
}

class CSndfileDecoder : public IPcmDecoder
{
public:
    explicit CSndfileDecoder(std::unique_ptr<CByteSource> pSource) : m_pSource(std::move(pSource)) {}
    ~CSndfileDecoder() override
    {
        if (m_pFile)
            sf_close(m_pFile);
    }

    // 0, or a BASS error number.
    int Open(const PcmDecoderOptions& options)
    {
        SF_VIRTUAL_IO io = {SfLength, SfSeek, SfRead, SfWrite, SfTell};
        SF_INFO info{};
        m_pFile = sf_open_virtual(&io, SFM_READ, &info, m_pSource.get());
        // BASS_ERROR_FILEFORM covers data libsndfile does not recognise and FLAC while options
        // refuse it; BASS_ERROR_FORMAT covers a channel count or rate outside the accepted range.
        // On either later failure m_pFile stays set and the destructor closes it.
        if (!m_pFile)
            return BASS_ERROR_FILEFORM;
        if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && !options.bAllowFlac)
            return BASS_ERROR_FILEFORM;
        if (info.channels < 1 || info.channels > 2 || info.samplerate < 1000 || info.samplerate > 192000)
            return BASS_ERROR_FORMAT;
        m_Channels = info.channels;
        m_Rate = info.samplerate;
        // An unknown length is recorded as 0 frames.
        m_TotalFrames = info.frames > 0 ? static_cast<std::uint64_t>(info.frames) : 0;
        return 0;
    }

    long Read(std::int16_t* pOut, long frames) override
    {
        // Counts whole interleaved frames, not samples.
        const sf_count_t done = sf_readf_short(m_pFile, pOut, frames);
        return done < 0 ? -1 : static_cast<long>(done);
    }

    bool Rewind() override { return sf_seek(m_pFile, 0, SEEK_SET) == 0; }
    // sf_seek returns the new frame offset, so any non-negative result is success.
    bool Seek(std::uint64_t frame) override { return sf_seek(m_pFile, static_cast<sf_count_t>(frame), SEEK_SET) >= 0; }

private:
    std::unique_ptr<CByteSource> m_pSource;
    SNDFILE* m_pFile = nullptr;
};

// These adapters let mpg123 read through the same source; a failed seek reports -1.
ssize_t MpegRead(void* pSource, void* pOut, size_t bytes)
{
    return static_cast<ssize_t>(static_cast<CByteSource*>(pSource)->Read(pOut, bytes));
}
off_t MpegSeek(void* pSource, off_t offset, int origin)
{
    CByteSource* pBytes = static_cast<CByteSource*>(pSource);
    if (!pBytes->Seek(offset, origin))
        return -1;
    return static_cast<off_t>(pBytes->Tell());
}

// An ID3v2 tag or an MPEG audio frame header at the start: what libsndfile
// would take for MPEG audio too.
bool LooksLikeMpeg(const unsigned char* pHead, std::size_t size)
{
    if (size >= 3 && std::memcmp(pHead, "ID3", 3) == 0)
        return true;
    // First byte 0xFF and the top three bits of the second set form the MPEG frame sync.
    return size >= 2 && pHead[0] == 0xFF && (pHead[1] & 0xE0) == 0xE0;
}

class CMpegDecoder : public IPcmDecoder
{
public:
    explicit CMpegDecoder(std::unique_ptr<CByteSource> pSource) : m_pSource(std::move(pSource)) {}
    ~CMpegDecoder() override
    {
        if (m_pHandle)
            mpg123_delete(m_pHandle);
    }

    // 0, or a BASS error number.
    int Open()
    {
        m_pHandle = mpg123_new(nullptr, nullptr);
        if (!m_pHandle)
            return BASS_ERROR_FILEFORM;
        // The library's own messages would go to the terminal; a fault shows as the end.
        mpg123_param(m_pHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // 16-bit samples at the file's own rate, mono or stereo.
        mpg123_format_none(m_pHandle);
        const long* pRates = nullptr;
        std::size_t rateCount = 0;
        mpg123_rates(&pRates, &rateCount);
        // Every rate is enabled for 16-bit signed output so the first frame's format is accepted
        // whatever its rate.
        for (std::size_t i = 0; i < rateCount; ++i)
            mpg123_format(m_pHandle, pRates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_replace_reader_handle(m_pHandle, MpegRead, MpegSeek, nullptr) != MPG123_OK ||
            mpg123_open_handle(m_pHandle, m_pSource.get()) != MPG123_OK)
            return BASS_ERROR_FILEFORM;
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(m_pHandle, &rate, &channels, &encoding) != MPG123_OK)
            return BASS_ERROR_FILEFORM;
        if (channels < 1 || channels > 2 || rate < 1000 || rate > 192000)
            return BASS_ERROR_FORMAT;
        // Kept for the whole stream: a stray frame of another rate or mode in
        // damaged data is converted, not taken for a new format.
        mpg123_format_none(m_pHandle);
        mpg123_format(m_pHandle, rate, channels, MPG123_ENC_SIGNED_16);
        m_Channels = channels;
        m_Rate = static_cast<int>(rate);
        // An unknown length is recorded as 0.
        const off_t length = mpg123_length(m_pHandle);
        m_TotalFrames = length > 0 ? static_cast<std::uint64_t>(length) : 0;
        return 0;
    }

    long Read(std::int16_t* pOut, long frames) override
    {
        if (m_bEnded || frames <= 0)
            return 0;
        const std::size_t frameBytes = sizeof(std::int16_t) * static_cast<std::size_t>(m_Channels);
        std::size_t done = 0;
        // For stereo, frameBytes is 4, so 1024 frames ask for 4096 bytes, and the bytes delivered
        // are divided back into whole frames.
        const int result = mpg123_read(
            m_pHandle, reinterpret_cast<unsigned char*>(pOut), frameBytes * static_cast<std::size_t>(frames), &done);
        // A change of format part-way would need a new stream: the music ends there.
        if (result == MPG123_DONE || result == MPG123_NEW_FORMAT)
            m_bEnded = true;
        else if (result != MPG123_OK && done == 0)
            return -1;
        return static_cast<long>(done / frameBytes);
    }

    bool Rewind() override
    {
        m_bEnded = false;
        return mpg123_seek(m_pHandle, 0, SEEK_SET) >= 0;
    }

    bool Seek(std::uint64_t frame) override
    {
        m_bEnded = false;
        return mpg123_seek(m_pHandle, static_cast<off_t>(frame), SEEK_SET) >= 0;
    }

private:
    std::unique_ptr<CByteSource> m_pSource;
    mpg123_handle* m_pHandle = nullptr;
    bool m_bEnded = false;
};

// Each attempt calls makeSource for a fresh source, so every decoder starts at position 0 and owns
// its own source. Vorbis is tried first; an MPEG candidate's error is returned without falling
// back to libsndfile.
std::unique_ptr<IPcmDecoder> OpenFrom(const std::function<std::unique_ptr<CByteSource>()>& makeSource,
                                      const PcmDecoderOptions& options, int* pError)
{
    auto pVorbis = std::make_unique<CVorbisDecoder>(makeSource());
    if (pVorbis->Open())
        return pVorbis;
    pVorbis.reset();
    // Of Ogg data libsndfile only gets a stream whose first packet is Opus's:
    // its own Vorbis reader leaks on damaged files, and vorbisfile has refused
    // this one already.
    unsigned char head[27 + 255 + 8] = {};
    // The buffer covers a 27-byte Ogg page header, up to 255 segment-table bytes counted by byte
    // 26, and the 8-byte magic of the first packet.
    const std::size_t got = makeSource()->Read(head, sizeof head);
    if (got >= 4 && std::memcmp(head, "OggS", 4) == 0) {
        // With head[26] equal to 1 the first packet starts at 28, so "OpusHead" must sit at bytes
        // 28 to 35 and at least 36 bytes must have been read.
        const std::size_t packet = 27 + (got > 26 ? head[26] : 0);
        if (packet + 8 > got || std::memcmp(head + packet, "OpusHead", 8) != 0) {
            if (pError)
                *pError = BASS_ERROR_FILEFORM;
            return nullptr;
        }
    }
    // Data that is not Ogg continues here, and so does Ogg whose first packet is Opus, which fails
    // the MPEG check and goes to libsndfile.
    if (LooksLikeMpeg(head, got)) {
        auto pMpeg = std::make_unique<CMpegDecoder>(makeSource());
        const int error = pMpeg->Open();
        if (error == 0)
            return pMpeg;
        if (pError)
            *pError = error;
        return nullptr;
    }
    auto pSndfile = std::make_unique<CSndfileDecoder>(makeSource());
    const int error = pSndfile->Open(options);
    if (error == 0)
        return pSndfile;
    if (pError)
        *pError = error;
    return nullptr;
}
} // namespace

std::unique_ptr<IPcmDecoder> OpenPcmDecoder(const void* pData, std::size_t size, const PcmDecoderOptions& options,
                                            int* pError)
{
    // The lambda captures by reference, which holds because OpenFrom calls it only before
    // returning; the decoder still reads the caller's buffer afterwards.
    return OpenFrom([&] { return std::make_unique<CByteSource>(pData, size); }, options, pError);
}

std::unique_ptr<IPcmDecoder> OpenPcmDecoderFile(const std::string& path, const PcmDecoderOptions& options, int* pError)
{
    // Each decoder tried gets its own handle on the file.
    std::FILE* pProbe = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened is reported as BASS_ERROR_FILEOPEN rather than as a format
    // error from every decoder.
    if (!pProbe) {
        if (pError)
            *pError = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    std::fclose(pProbe);
    return OpenFrom(
        [&]() -> std::unique_ptr<CByteSource> {
            std::FILE* pFile = std::fopen(path.c_str(), "rb");
            // If a later open fails, an empty source is handed over and that decoder simply fails
            // to open.
            return pFile ? std::make_unique<CByteSource>(pFile) : std::make_unique<CByteSource>(nullptr, 0);
        },
        options, pError);
}
