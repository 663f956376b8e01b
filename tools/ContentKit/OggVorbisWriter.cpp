/*
 * Encodes interleaved float samples as one Ogg Vorbis stream held in memory. The three Vorbis
 * header packets are flushed onto pages first. The samples then go to the analysis in chunks of
 * 4096 frames, and each finished packet is put into the stream, with every full page appended to
 * the output. Feeding stops once a page marked as end of stream has been written, and the
 * libvorbis and libogg objects are cleared before the bytes are returned.
 */
#include "OggVorbisWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

namespace Content
{
namespace
{
// A page is its header bytes followed by its body bytes, copied straight into the output.
void Append(std::string& out, const ogg_page& page)
{
    out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
}
} // namespace

std::string EncodeOggVorbis(const std::vector<float>& pcm, const OggVorbisOptions& options)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // When this fails only info has been set up, so only info is cleared.
    if (vorbis_encode_init_vbr(&info, options.channels, options.rate, options.quality) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("vorbisenc refused the encoding settings");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, options.serial);

    std::string out;
    ogg_packet header, headerComment, headerCode;
    // No comment tags are added before the header packets are built.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing forces the header packets onto pages of their own, so the audio starts on a fresh
    // page.
    while (ogg_stream_flush(&stream, &page) != 0)
        Append(out, page);

    // The integer division drops a trailing partial frame.
    const long frames = static_cast<long>(pcm.size() / static_cast<std::size_t>(options.channels));
    constexpr long kChunk = 4096;
    bool bEnd = false;
    for (long start = 0; !bEnd;) {
        // The last chunk may be short; once start reaches frames, count is 0 and the else branch
        // runs.
        const long count = std::min(kChunk, frames - start);
        if (count > 0) {
            float** ppBuffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (long i = 0; i < count; ++i)
                for (int c = 0; c < options.channels; ++c)
                    ppBuffer[c][i] = pcm[static_cast<std::size_t>((start + i) * options.channels + c)];
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            start += count;
        } else {
            // End of the data.
            vorbis_analysis_wrote(&dsp, 0);
        }
        // Each ready block is analysed and passed to bitrate management before any packets are
        // taken out.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    Append(out, page);
                    // The outer loop ends after this round of blocks, once the page marked as end
                    // of stream has been appended.
                    if (ogg_page_eos(&page))
                        bEnd = true;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace Content
