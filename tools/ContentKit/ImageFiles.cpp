/*
 * Turns a CImage into file bytes for PNG, JPEG, TGA and DDS, and reads JPEG back into a CImage.
 * PNG is assembled by hand: each row gets a filter byte, the rows are packed with zlib at level 9,
 * and PutChunk wraps the parts in length-and-CRC chunks. JPEG goes through libjpeg with an
 * in-memory destination or source. TGA and DDS hold raw pixels reordered to B, G, R, A by
 * AppendBgra behind a fixed header, and the cube and mip-mapped writers share DdsHeader.
 */
#include "ImageFiles.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <stdexcept>
#include <vector>

namespace Content
{
namespace
{
// Writes the most significant byte first, which is how PNG stores lengths, sizes and CRCs.
void PutBe32(std::string& out, std::uint32_t v)
{
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// Writes the least significant byte first, for the TGA and DDS headers; only the low 16 bits of v
// are written.
void PutLe16(std::string& out, std::uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutLe32(std::string& out, std::uint32_t v)
{
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

// The CRC covers the four type letters and the data but not the length, which is why body is built
// before it is appended.
void PutChunk(std::string& out, const char* type, const std::string& data)
{
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    PutBe32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}
// The pixels as B, G, R, A bytes, rows top to bottom (TGA and DDS alike).
void AppendBgra(std::string& out, const CImage& image)
{
    const auto& bytes = image.Bytes();
    // This steps four bytes at a time, which matches CImage's byte count of width times height
    // times 4.
    for (size_t i = 0; i < bytes.size(); i += 4) {
        out.push_back(static_cast<char>(bytes[i + 2]));
        out.push_back(static_cast<char>(bytes[i + 1]));
        out.push_back(static_cast<char>(bytes[i]));
        out.push_back(static_cast<char>(bytes[i + 3]));
    }
}

// An uncompressed 32-bit DDS header; flags beyond caps, height, width, pixel
// format and pitch, caps beyond texture, and caps2 as given.
std::string DdsHeader(int width, int height, std::uint32_t flags, std::uint32_t mipCount, std::uint32_t caps, std::uint32_t caps2)
{
    // The header after the four magic bytes adds up to 124 bytes, the value written next: seven
    // fields (28 bytes), 44 reserved bytes, the 32-byte pixel format and five caps words (20
    // bytes).
    std::string out("DDS ", 4);
    PutLe32(out, 124);
    PutLe32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8 | flags);
    PutLe32(out, static_cast<std::uint32_t>(height));
    PutLe32(out, static_cast<std::uint32_t>(width));
    // The pitch is the byte count of one row of the top level, at four bytes per pixel.
    PutLe32(out, static_cast<std::uint32_t>(width) * 4);
    PutLe32(out, 0); // depth
    PutLe32(out, mipCount);
    out += std::string(44, '\0');
    PutLe32(out, 32);                  // pixel format size
    PutLe32(out, 0x41);                // RGB with alpha
    PutLe32(out, 0);
    PutLe32(out, 32);
    // These are the channel masks for R, G, B and A within a little-endian 32-bit pixel, which
    // matches the B, G, R, A byte order that AppendBgra writes.
    PutLe32(out, 0x00FF0000);
    PutLe32(out, 0x0000FF00);
    PutLe32(out, 0x000000FF);
    PutLe32(out, 0xFF000000);
    PutLe32(out, 0x1000 | caps);
    PutLe32(out, caps2);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, 0);
    return out;
}
} // namespace

bool IsPowerOfTwo(int n)
{
    // Clearing the lowest set bit leaves zero only when one bit is set: 8 & 7 is 0, while 12 & 11
    // is 8. Zero and negative numbers fail the first test.
    return n > 0 && (n & (n - 1)) == 0;
}

std::string EncodePng(const CImage& image, bool bOpaque)
{
    // Opaque output takes only R, G and B from each 4-byte pixel, because c below never reaches
    // the alpha byte.
    const int channels = bOpaque ? 3 : 4;
    const auto width = static_cast<size_t>(image.Width());
    std::string raw;
    // Each row is one filter byte followed by width times channels bytes.
    raw.reserve((width * channels + 1) * static_cast<size_t>(image.Height()));
    const auto& bytes = image.Bytes();
    for (int y = 0; y < image.Height(); ++y) {
        // Filter "up" for every row but the first: smaller files for smooth textures.
        const bool bUp = y > 0;
        // Filter byte 2 is PNG's "up" filter and 0 is no filter.
        raw.push_back(bUp ? 2 : 0);
        for (size_t x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const size_t i = (static_cast<size_t>(y) * width + x) * 4 + static_cast<size_t>(c);
                // The pixel above is width*4 bytes back in the 4-channel source, whatever channels
                // is. The difference wraps modulo 256, so 10 minus 250 stores 16.
                const std::uint8_t above = bUp ? bytes[i - width * 4] : 0;
                raw.push_back(static_cast<char>(static_cast<std::uint8_t>(bytes[i] - above)));
            }
        }
    }
    // compressBound gives a size that compress2 cannot overflow; compress2 then overwrites
    // packedSize with the real length.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("PNG compression failed");
    packed.resize(packedSize);

    std::string header;
    PutBe32(header, static_cast<std::uint32_t>(image.Width()));
    PutBe32(header, static_cast<std::uint32_t>(image.Height()));
    // These bytes are bit depth 8, colour type 2 (RGB) or 6 (RGBA), and then compression, filter
    // method and interlace, all 0.
    header += std::string{8, static_cast<char>(bOpaque ? 2 : 6), 0, 0, 0};

    // The eight-byte PNG signature is followed by IHDR, a single IDAT and an empty IEND.
    std::string out("\x89PNG\r\n\x1a\n", 8);
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", std::string());
    return out;
}

std::string EncodeJpeg(const CImage& image, int quality)
{
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    compressor.err = jpeg_std_error(&errors);
    // libjpeg's default error handler ends the process: fine for a build tool.
    jpeg_create_compress(&compressor);
    // libjpeg allocates and grows this buffer; after the copy below it is released with free.
    unsigned char* pBuffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &pBuffer, &size);
    compressor.image_width = static_cast<JDIMENSION>(image.Width());
    compressor.image_height = static_cast<JDIMENSION>(image.Height());
    // Three components are declared, so alpha is never handed to libjpeg.
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&compressor, quality, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(image.Width()) * 3);
    const std::vector<std::uint8_t>& bytes = image.Bytes();
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            // Copies R, G and B of each pixel and skips the fourth byte.
            const size_t from = (static_cast<size_t>(y) * static_cast<size_t>(image.Width()) + static_cast<size_t>(x)) * 4;
            for (size_t c = 0; c < 3; ++c)
                row[static_cast<size_t>(x) * 3 + c] = bytes[from + c];
        }
        JSAMPROW pRow = row.data();
        jpeg_write_scanlines(&compressor, &pRow, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::string result(reinterpret_cast<const char*>(pBuffer), size);
    std::free(pBuffer);
    return result;
}

CImage DecodeJpeg(const std::string& bytes)
{
    // Only the two-byte start-of-image marker is checked; the size test also turns away inputs
    // shorter than four bytes.
    if (bytes.size() < 4 || bytes.compare(0, 2, "\xFF\xD8") != 0)
        throw std::runtime_error("not a JPEG");
    jpeg_decompress_struct decompressor{};
    jpeg_error_mgr errors{};
    decompressor.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&decompressor, TRUE);
    // Asks for RGB output, so each row read below holds three bytes per pixel.
    decompressor.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decompressor);
    // The image is created with the default fill, so every alpha byte is already 255 and the loop
    // below writes only the first three bytes of each pixel.
    CImage image(static_cast<int>(decompressor.output_width), static_cast<int>(decompressor.output_height));
    std::vector<JSAMPLE> row(static_cast<size_t>(image.Width()) * 3);
    std::vector<std::uint8_t>& pixels = image.Bytes();
    while (decompressor.output_scanline < decompressor.output_height) {
        // output_scanline is read before the read call, so y is the row about to be filled.
        const size_t y = decompressor.output_scanline;
        JSAMPROW pRow = row.data();
        jpeg_read_scanlines(&decompressor, &pRow, 1);
        for (size_t x = 0; x < static_cast<size_t>(image.Width()); ++x)
            for (size_t c = 0; c < 3; ++c)
                pixels[(y * static_cast<size_t>(image.Width()) + x) * 4 + c] = row[x * 3 + c];
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return image;
}

std::string EncodeTga(const CImage& image)
{
    std::string out;
    // Image type 2 is uncompressed true colour.
    out += std::string{0, 0, 2};          // no id, no colour map, true colour
    out += std::string(5, '\0');           // colour map spec
    PutLe16(out, 0);                       // x origin
    PutLe16(out, 0);                       // y origin
    PutLe16(out, static_cast<std::uint32_t>(image.Width()));
    PutLe16(out, static_cast<std::uint32_t>(image.Height()));
    // 32 bits per pixel.
    out.push_back(32);
    out.push_back(0x28);                   // 8 alpha bits, rows top to bottom
    AppendBgra(out, image);
    return out;
}

std::string EncodeDdsCube(const CImage* const faces[6])
{
    // faces[0] sets the size every face is checked against; any mismatch throws before anything is
    // written.
    const int size = faces[0]->Width();
    for (int i = 0; i < 6; ++i)
        if (faces[i]->Width() != size || faces[i]->Height() != size)
            throw std::invalid_argument("cube faces must be square and alike");
    std::string out = DdsHeader(size, size, 0, 0, 0x8, 0x200 | 0xFC00); // complex; a cube map with all six faces
    for (int i = 0; i < 6; ++i)
        AppendBgra(out, *faces[i]);
    return out;
}

std::string EncodeDdsMipmapped(const CImage& image)
{
    if (!IsPowerOfTwo(image.Width()) || !IsPowerOfTwo(image.Height()))
        throw std::invalid_argument("mip-mapped textures need sides that are powers of two");
    // levels[0] is a copy of the input, and each pass halves the last level until both sides reach
    // 1.
    std::vector<CImage> levels{image};
    while (levels.back().Width() > 1 || levels.back().Height() > 1) {
        const CImage& above = levels.back();
        // A side that is already 1 stays 1, so a 4x1 image gives 4x1, then 2x1, then 1x1.
        CImage level(std::max(above.Width() / 2, 1), std::max(above.Height() / 2, 1));
        for (int y = 0; y < level.Height(); ++y) {
            for (int x = 0; x < level.Width(); ++x) {
                CRgba sum{0, 0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    // The two low bits of k pick the x and y offsets within the 2x2 block. The min
                    // clamps a side of 1 so that its only column or row is reused.
                    const CRgba c = above.Get(std::min(x * 2 + (k & 1), above.Width() - 1), std::min(y * 2 + (k >> 1), above.Height() - 1));
                    // Each sample weighs a quarter, so 0.2, 0.4, 0.6 and 0.8 average to 0.5.
                    sum = {sum.r + c.r * 0.25f, sum.g + c.g * 0.25f, sum.b + c.b * 0.25f, sum.a + c.a * 0.25f};
                }
                level.Set(x, y, sum);
            }
        }
        levels.push_back(std::move(level));
    }
    // Mip count given; complex and mip-mapped.
    std::string out = DdsHeader(image.Width(), image.Height(), 0x20000, static_cast<std::uint32_t>(levels.size()), 0x8 | 0x400000, 0);
    // The levels follow the header largest first, each one tightly packed.
    for (const CImage& level : levels)
        AppendBgra(out, level);
    return out;
}

} // namespace Content
