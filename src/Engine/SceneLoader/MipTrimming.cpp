/*
 * Checks image headers against the size of their data and rebuilds DDS and PVR3 streams without
 * their largest mip levels. FindImageFault sends each type to a check that reads sizes, level
 * counts and pixel formats from the header and returns a description of the first problem found,
 * or an empty string. CountLevelsToDrop finds how many halvings bring an image within a size
 * limit, and ReadDdsSize and ReadPvr3Size read the top level's sides while leaving the stream
 * where it was. The two removeTopMipMaps functions add up the bytes of the skipped levels and
 * return a new memory stream holding a rewritten header and the remaining data, throwing an Ogre
 * exception where the data runs short. All header fields are read little-endian except PNG's.
 */
#include "Engine/SceneLoader/MipTrimming.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <OgreException.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Byte offsets into the 128-byte DDS header, counted from the start of the file including the
// 4-byte magic.
constexpr std::size_t kDdsHeaderSize = 128;
constexpr std::uint32_t kDdsMagic = 0x20534444; // "DDS "
constexpr std::size_t kDdsHeightAt = 12;
constexpr std::size_t kDdsWidthAt = 16;
constexpr std::size_t kDdsMipCountAt = 28;
constexpr std::size_t kDdsFourCcAt = 84;
constexpr std::size_t kDdsCaps2At = 112;
constexpr std::uint32_t kDdsCaps2CubeMap = 0x200;
constexpr std::uint32_t kDdsCaps2Volume = 0x200000;
constexpr std::size_t kDdsHeaderSizeAt = 4;
constexpr std::size_t kDdsDepthAt = 24;
constexpr std::size_t kDdsPixelFlagsAt = 80;
constexpr std::size_t kDdsRgbBitsAt = 88;
constexpr std::size_t kDdsCaps1At = 108;
constexpr std::size_t kDdsDx10HeaderSize = 20;
constexpr std::uint32_t kDdsPixelFourCc = 0x4;
constexpr std::uint32_t kDdsCaps1MipMap = 0x400000;

// PVR3 header fields, each a 32-bit word; metadata of the size stored at kPvrMetaSizeAt follows
// the 52 bytes, before the pixel data.
constexpr std::size_t kPvrHeaderSize = 52;
constexpr std::uint32_t kPvrVersion = 0x03525650;
constexpr std::size_t kPvrFormatLowAt = 8;
constexpr std::size_t kPvrFormatHighAt = 12;
constexpr std::size_t kPvrHeightAt = 24;
constexpr std::size_t kPvrWidthAt = 28;
constexpr std::size_t kPvrDepthAt = 32;
constexpr std::size_t kPvrSurfacesAt = 36;
constexpr std::size_t kPvrFacesAt = 40;
constexpr std::size_t kPvrMipCountAt = 44;
constexpr std::size_t kPvrMetaSizeAt = 48;

constexpr std::size_t kTgaHeaderSize = 18;
// Enough for the 8-byte signature and the IHDR fields read below, through the colour type at
// offset 25.
constexpr std::size_t kPngHeaderSize = 33;
// Deflate's best ratio: no PNG inflates to more than this times its size.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Little-endian: the byte at 'at' is the lowest.
std::uint32_t GetU32(const unsigned char* p, std::size_t at)
{
    return std::uint32_t(p[at]) | std::uint32_t(p[at + 1]) << 8 | std::uint32_t(p[at + 2]) << 16 |
        std::uint32_t(p[at + 3]) << 24;
}

// Inverse of GetU32: writes the value's bytes lowest first.
void PutU32(unsigned char* p, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The whole header or false; the stream is rewound to where it was either way.
bool ReadHeader(const Ogre::DataStreamPtr& stream, unsigned char* pHeader, std::size_t size)
{
    const std::size_t start = stream->tell();
    const bool bRead = stream->read(pHeader, size) == size;
    stream->seek(start);
    return bRead;
}

// Throws an Ogre exception and never returns.
[[noreturn]] void Refuse(const std::string& description, const char* pSource)
{
    OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, description, pSource);
}

// DXT1 packs a 4x4 block in 8 bytes, the other DXT codes in 16; 0 for no DXT.
std::uint64_t DxtBlockBytes(const unsigned char* pHeader)
{
    // Any fourCC that starts with DXT counts; the fourth character only chooses 8 or 16.
    if (std::memcmp(pHeader + kDdsFourCcAt, "DXT", 3) != 0)
        return 0;
    return pHeader[kDdsFourCcAt + 3] == '1' ? 8 : 16;
}

// Trimming handles only DXT-compressed 2D textures; cube maps and volumes are left alone.
bool IsTrimmableDds(const unsigned char* pHeader)
{
    const std::uint32_t caps2 = GetU32(pHeader, kDdsCaps2At);
    return GetU32(pHeader, 0) == kDdsMagic && DxtBlockBytes(pHeader) != 0 &&
        (caps2 & (kDdsCaps2CubeMap | kDdsCaps2Volume)) == 0;
}

// One PVRTC level; the format's minimum block sizes as the engine counts them.
std::uint64_t PvrtcLevelBytes(std::uint32_t format, std::uint64_t width, std::uint64_t height)
{
    // Formats 0 and 1 count two bits per pixel, the others four; e.g. a 4x4 level counts as 16x8
    // at two bits, 32 bytes, and as 8x8 at four bits, also 32 bytes.
    const bool bTwoBits = format == 0 || format == 1;
    const std::uint64_t w = std::max<std::uint64_t>(width, bTwoBits ? 16 : 8);
    const std::uint64_t h = std::max<std::uint64_t>(height, 8);
    return w * h * (bTwoBits ? 2 : 4) / 8;
}

// A copy that owns its buffer: header bytes then the stream from 'from' on.
Ogre::DataStreamPtr CopyWithHeader(const Ogre::DataStreamPtr& stream, const unsigned char* pHeader,
    std::size_t headerSize, std::uint64_t from, std::uint64_t keep, const char* pSource)
{
    // The buffer is zero-filled, gets the header, then exactly keep bytes from 'from'; a short
    // read throws, and the source stream is closed only after a full read.
    const std::size_t total = headerSize + static_cast<std::size_t>(keep);
    auto pCopy = std::make_shared<Ogre::MemoryDataStream>(total, true);
    std::memset(pCopy->getPtr(), 0, total);
    std::memcpy(pCopy->getPtr(), pHeader, headerSize);
    stream->seek(static_cast<std::size_t>(from));
    if (stream->read(pCopy->getPtr() + headerSize, static_cast<std::size_t>(keep)) != keep)
        Refuse("Texture data ends early", pSource);
    stream->close();
    return pCopy;
}

std::uint32_t GetU16(const unsigned char* p, std::size_t at)
{
    return std::uint32_t(p[at]) | std::uint32_t(p[at + 1]) << 8;
}

std::uint32_t GetU32BigEndian(const unsigned char* p, std::size_t at)
{
    return std::uint32_t(p[at]) << 24 | std::uint32_t(p[at + 1]) << 16 | std::uint32_t(p[at + 2]) << 8 | std::uint32_t(p[at + 3]);
}

// Levels a full chain of this size has: down to one pixel on every side.
std::uint32_t FullChainLevels(std::uint64_t width, std::uint64_t height, std::uint64_t depth)
{
    // Counts one level plus one per halving of the longest side; e.g. 256 x 64 x 1 halves 8 times
    // to 1, giving 9 levels.
    std::uint64_t side = std::max({width, height, depth});
    std::uint32_t levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

bool SidesFit(std::uint64_t width, std::uint64_t height)
{
    // Both sides must be from 1 to kMaxImageSide inclusive.
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// Bytes of a DXT/BC-style block for a DDS format; 0 for a format that is not one.
std::uint64_t DdsBlockBytes(const unsigned char* pHeader, std::size_t size)
{
    const char* pFourCc = reinterpret_cast<const char*>(pHeader + kDdsFourCcAt);
    // A DX10 file keeps its format number in the extra header right after the first 128 bytes,
    // which must lie inside the data.
    if (std::memcmp(pFourCc, "DX10", 4) == 0) {
        if (size < kDdsHeaderSize + kDdsDx10HeaderSize)
            return 0;
        const std::uint32_t format = GetU32(pHeader, kDdsHeaderSize);
        if ((format >= 70 && format <= 72) || (format >= 79 && format <= 81))
            return 8;
        if ((format >= 73 && format <= 78) || (format >= 82 && format <= 84) || (format >= 94 && format <= 99))
            return 16;
        return 0;
    }
    // Four-character codes of 8-byte blocks, then of 16-byte blocks.
    for (const char* pCode : {"DXT1", "ATI1", "BC4U", "BC4S"}) {
        if (std::memcmp(pFourCc, pCode, 4) == 0)
            return 8;
    }
    for (const char* pCode : {"DXT2", "DXT3", "DXT4", "DXT5", "ATI2", "BC5U", "BC5S"}) {
        if (std::memcmp(pFourCc, pCode, 4) == 0)
            return 16;
    }
    return 0;
}

// Bytes per pixel of an uncompressed DDS format (the float formats' fourCC
// numbers, else the bit count); 0 for none the engine reads.
std::uint64_t DdsPixelBytes(const unsigned char* pHeader)
{
    if (GetU32(pHeader, kDdsPixelFlagsAt) & kDdsPixelFourCc) {
        switch (GetU32(pHeader, kDdsFourCcAt)) {
        case 111: return 2; // R16F
        case 112: return 4; // G16R16F
        case 113: return 8; // A16B16G16R16F
        case 114: return 4; // R32F
        case 115: return 8; // G32R32F
        case 116: return 16; // A32B32G32R32F
        default: return 0;
        }
    }
    // The bit count must be a whole number of bytes; e.g. 24 bits gives 3, 12 bits gives 0.
    const std::uint32_t bits = GetU32(pHeader, kDdsRgbBitsAt);
    return bits % 8 == 0 && bits <= 128 ? bits / 8 : 0;
}

std::string FindDdsFault(const unsigned char* p, std::size_t size)
{
    // Both the magic and the header-size field of 124 must match.
    if (size < kDdsHeaderSize || GetU32(p, 0) != kDdsMagic || GetU32(p, kDdsHeaderSizeAt) != 124)
        return "not a DDS file";
    const std::uint64_t width = GetU32(p, kDdsWidthAt);
    const std::uint64_t height = GetU32(p, kDdsHeightAt);
    const std::uint32_t caps2 = GetU32(p, kDdsCaps2At);
    const bool bCube = (caps2 & kDdsCaps2CubeMap) != 0;
    // Depth is read only for a volume that is not also a cube map; every other file counts one
    // slice.
    const std::uint64_t depth = !bCube && (caps2 & kDdsCaps2Volume) ? GetU32(p, kDdsDepthAt) : 1;
    const std::uint64_t faces = bCube ? 6 : 1;
    if (!SidesFit(width, height) || depth < 1 || depth > kMaxImageSide)
        return FormatString("DDS of %llu x %llu x %llu pixels", static_cast<unsigned long long>(width),
            static_cast<unsigned long long>(height), static_cast<unsigned long long>(depth));
    // The decoder reads the level count only with the mipmap flag.
    std::uint64_t levels = 1;
    if (GetU32(p, kDdsCaps1At) & kDdsCaps1MipMap) {
        levels = GetU32(p, kDdsMipCountAt);
        if (levels < 1 || levels > FullChainLevels(width, height, depth))
            return FormatString("DDS with %llu mip levels", static_cast<unsigned long long>(levels));
    }

    const bool bFourCc = (GetU32(p, kDdsPixelFlagsAt) & kDdsPixelFourCc) != 0;
    const std::uint64_t blockBytes = bFourCc ? DdsBlockBytes(p, size) : 0;
    const std::uint64_t pixelBytes = blockBytes ? 0 : DdsPixelBytes(p);
    if (!blockBytes && !pixelBytes)
        return "DDS of a pixel format that is not read";
    // Pixel data starts after the 128 bytes, and after the 20-byte extra header for DX10.
    const std::uint64_t start = kDdsHeaderSize + (bFourCc && std::memcmp(p + kDdsFourCcAt, "DX10", 4) == 0 ? kDdsDx10HeaderSize : 0);
    // Every factor is at most kMaxImageSide (or a few bytes): no product can wrap.
    std::uint64_t needed = start;
    // e.g. a 256 x 256 DXT1 with 3 levels needs 128 + 64 * 64 * 8 + 32 * 32 * 8 + 16 * 16 * 8 =
    // 43136 bytes.
    for (std::uint64_t level = 0; level < levels; ++level) {
        const std::uint64_t w = std::max<std::uint64_t>(1, width >> level);
        const std::uint64_t h = std::max<std::uint64_t>(1, height >> level);
        const std::uint64_t d = std::max<std::uint64_t>(1, depth >> level);
        needed += faces * d * (blockBytes ? ((w + 3) / 4) * ((h + 3) / 4) * blockBytes : w * h * pixelBytes);
        // Stops at the first level that no longer fits.
        if (needed > size)
            return FormatString("DDS levels need more than its %zu bytes", size);
    }
    return std::string();
}

std::string FindPvrFault(const unsigned char* p, std::size_t size)
{
    if (size < kPvrHeaderSize || GetU32(p, 0) != kPvrVersion)
        return "not a PVR3 file";
    const std::uint64_t width = GetU32(p, kPvrWidthAt);
    const std::uint64_t height = GetU32(p, kPvrHeightAt);
    // Zero depth, faces, surfaces or levels count as one.
    const std::uint64_t depth = std::max<std::uint32_t>(1, GetU32(p, kPvrDepthAt));
    const std::uint64_t faces = std::max<std::uint32_t>(1, GetU32(p, kPvrFacesAt));
    const std::uint64_t surfaces = std::max<std::uint32_t>(1, GetU32(p, kPvrSurfacesAt));
    const std::uint64_t levels = std::max<std::uint32_t>(1, GetU32(p, kPvrMipCountAt));
    if (!SidesFit(width, height) || depth > kMaxImageSide || faces > 6 || surfaces > kMaxImageSide ||
        levels > FullChainLevels(width, height, depth))
        return FormatString("PVR3 of %llu x %llu x %llu pixels, %llu faces, %llu surfaces, %llu levels",
            static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
            static_cast<unsigned long long>(depth), static_cast<unsigned long long>(faces),
            static_cast<unsigned long long>(surfaces), static_cast<unsigned long long>(levels));
    const std::uint32_t format = GetU32(p, kPvrFormatLowAt);
    // Only the formats 0 to 3 with a zero high word are sized by PvrtcLevelBytes.
    if (GetU32(p, kPvrFormatHighAt) != 0 || format > 3)
        return FormatString("PVR3 of pixel format %u, which is not read", format);
    std::uint64_t needed = kPvrHeaderSize + std::uint64_t(GetU32(p, kPvrMetaSizeAt));
    // The loop stops once the sum passes size, which also keeps needed from growing further.
    for (std::uint64_t level = 0; level < levels && needed <= size; ++level) {
        const std::uint64_t d = std::max<std::uint64_t>(1, depth >> level);
        needed += surfaces * faces * d *
            PvrtcLevelBytes(format, std::max<std::uint64_t>(1, width >> level), std::max<std::uint64_t>(1, height >> level));
    }
    if (needed > size)
        return FormatString("PVR3 levels need more than its %zu bytes", size);
    return std::string();
}

std::string FindTgaFault(const unsigned char* p, std::size_t size)
{
    if (size < kTgaHeaderSize)
        return "TGA shorter than its header";
    // Type at byte 2, sides at 12 and 14, and bits per pixel at 16, rounded up to whole bytes.
    const std::uint32_t type = p[2];
    const std::uint64_t width = GetU16(p, 12);
    const std::uint64_t height = GetU16(p, 14);
    const std::uint64_t pixelBytes = (p[16] + 7u) / 8u;
    if (!SidesFit(width, height))
        return FormatString("TGA of %llu x %llu pixels", static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    if ((type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) || pixelBytes < 1 || pixelBytes > 4)
        return FormatString("TGA of type %u with %u bits per pixel", type, unsigned(p[16]));
    // When byte 1 is nonzero, the colour map holds the entry count at offset 5 times the entry
    // size at offset 7, rounded up to bytes.
    const std::uint64_t colourMap = p[1] ? GetU16(p, 5) * ((p[7] + 7u) / 8u) : 0;
    const std::uint64_t pixels = width * height;
    // Run-length packets cover at most 128 pixels, each with one header byte.
    const std::uint64_t data = type < 9 ? pixels * pixelBytes : (pixels + 127) / 128 * (1 + pixelBytes);
    // The sum is the least the file can hold: header, p[0] bytes of ID field, colour map and
    // pixels; e.g. 256 x 256 run-length at 4 bytes needs at least 512 packets of 5 bytes, 2560.
    if (kTgaHeaderSize + p[0] + colourMap + data > size)
        return FormatString("TGA pixels need more than its %zu bytes", size);
    return std::string();
}

std::string FindPngFault(const unsigned char* p, std::size_t size)
{
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < kPngHeaderSize || std::memcmp(p, kSignature, sizeof kSignature) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return "not a PNG file";
    const std::uint64_t width = GetU32BigEndian(p, 16);
    const std::uint64_t height = GetU32BigEndian(p, 20);
    if (!SidesFit(width, height))
        return FormatString("PNG of %llu x %llu pixels", static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    const std::uint64_t bitDepth = p[24];
    std::uint64_t channels = 0;
    // Channels by colour-type byte: 0 and 3 give one, 2 three, 4 two, 6 four; other values are
    // refused.
    switch (p[25]) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return FormatString("PNG of colour type %u", unsigned(p[25]));
    }
    // One filter byte per row.
    const std::uint64_t raw = height * (1 + (width * channels * bitDepth + 7) / 8);
    // e.g. 4096 x 4096 with 4 channels of 8 bits gives 4096 * (1 + 16384) = 67112960 bytes, so the
    // file must hold at least about 65032 bytes.
    if (raw > size * kMaxInflateRatio)
        return FormatString("PNG of %llu x %llu pixels in %zu bytes", static_cast<unsigned long long>(width),
            static_cast<unsigned long long>(height), size);
    return std::string();
}
} // namespace

std::string FindImageFault(const unsigned char* pData, std::size_t size, const std::string& type)
{
    if (type == "DDS")
        return FindDdsFault(pData, size);
    if (type == "PVR")
        return FindPvrFault(pData, size);
    if (type == "TGA")
        return FindTgaFault(pData, size);
    if (type == "PNG")
        return FindPngFault(pData, size);
    // Other types are not checked and count as fine.
    return std::string();
}

// A maxSize of 0 means no limit; e.g. 2048 x 1024 with maxSize 512 halves to 1024 x 512, then 512
// x 256, so 2 levels.
std::uint32_t CountLevelsToDrop(std::uint32_t width, std::uint32_t height, std::uint32_t maxSize)
{
    if (maxSize == 0)
        return 0;
    std::uint32_t levels = 0;
    while (maxSize < width || maxSize < height) {
        ++levels;
        width >>= 1;
        height >>= 1;
    }
    return levels;
}

bool ReadDdsSize(const Ogre::DataStreamPtr& stream, std::uint32_t& width, std::uint32_t& height)
{
    unsigned char header[kDdsHeaderSize];
    // Both sides are 0 whenever false is returned.
    width = height = 0;
    if (!ReadHeader(stream, header, sizeof header) || !IsTrimmableDds(header))
        return false;
    width = GetU32(header, kDdsWidthAt);
    height = GetU32(header, kDdsHeightAt);
    return true;
}

bool ReadPvr3Size(const Ogre::DataStreamPtr& stream, std::uint32_t& width, std::uint32_t& height)
{
    unsigned char header[kPvrHeaderSize];
    width = height = 0;
    if (!ReadHeader(stream, header, sizeof header) || GetU32(header, 0) != kPvrVersion)
        return false;
    width = GetU32(header, kPvrWidthAt);
    height = GetU32(header, kPvrHeightAt);
    return true;
}

Ogre::DataStreamPtr removeTopMipMapsFromDDS(Ogre::DataStreamPtr stream, std::uint32_t levels)
{
    static const char* const kSource = "removeTopMipMapsFromDDS";
    // The header is read from the start of the file, whatever the stream's position.
    stream->seek(0);
    unsigned char header[kDdsHeaderSize];
    // A DDS that cannot be trimmed, or zero levels, returns the same stream rather than a copy.
    if (!ReadHeader(stream, header, sizeof header) || !IsTrimmableDds(header) || levels == 0)
        return stream;

    const std::uint64_t blockBytes = DxtBlockBytes(header);
    std::uint64_t width = GetU32(header, kDdsWidthAt);
    std::uint64_t height = GetU32(header, kDdsHeightAt);
    std::uint32_t mipCount = GetU32(header, kDdsMipCountAt);
    std::uint64_t skip = 0;
    // The loop stops while one level remains, so the smallest is never dropped; e.g. 2 levels of a
    // 1024 x 1024 DXT5 skip 256 * 256 * 16 + 128 * 128 * 16 = 1310720 bytes, leaving 256 x 256.
    for (std::uint32_t i = 0; i < levels && mipCount > 1; ++i) {
        // Whole 4x4 blocks, at least one; each factor is checked against the file
        // before the product is formed, so that sides near 2^32 cannot wrap it.
        const std::uint64_t blocks = std::max<std::uint64_t>(1, (width + 3) / 4) * std::max<std::uint64_t>(1, (height + 3) / 4);
        if (blocks > stream->size() / blockBytes)
            Refuse("DDS levels run past the end of the file", kSource);
        skip += blocks * blockBytes;
        width = std::max<std::uint64_t>(1, width >> 1);
        height = std::max<std::uint64_t>(1, height >> 1);
        --mipCount;
        // Checked on every step, so skip never grows past the file size.
        if (skip > stream->size())
            Refuse("DDS levels run past the end of the file", kSource);
    }
    if (skip == 0)
        return stream;
    const std::uint64_t size = stream->size();
    // Header plus skipped bytes must fit; everything after them is kept.
    if (kDdsHeaderSize + skip > size)
        Refuse("DDS levels run past the end of the file", kSource);

    // Only the sides and the level count change in the copied header.
    PutU32(header, kDdsWidthAt, static_cast<std::uint32_t>(width));
    PutU32(header, kDdsHeightAt, static_cast<std::uint32_t>(height));
    PutU32(header, kDdsMipCountAt, mipCount);
    return CopyWithHeader(stream, header, kDdsHeaderSize, kDdsHeaderSize + skip, size - kDdsHeaderSize - skip, kSource);
}

Ogre::DataStreamPtr removeTopMipMapsFromPVR3(Ogre::DataStreamPtr stream, std::uint32_t levels)
{
    static const char* const kSource = "removeTopMipMapsFromPVR3";
    unsigned char header[kPvrHeaderSize];
    stream->seek(0);
    // Unlike the DDS path, a file that is not PVR3 throws instead of coming back unchanged.
    if (!ReadHeader(stream, header, sizeof header) || GetU32(header, 0) != kPvrVersion)
        Refuse("This is not a PVR3 file!", kSource);

    const std::uint32_t width = GetU32(header, kPvrWidthAt);
    const std::uint32_t height = GetU32(header, kPvrHeightAt);
    if (width == 0 || height == 0)
        Refuse("PVR3 file without pixels", kSource);
    // A count of 0 means the top level alone.
    std::uint32_t mipCount = std::max<std::uint32_t>(1, GetU32(header, kPvrMipCountAt));
    // Single precision on purpose: for 8192 the quotient falls just below 13.
    const float logTwo = std::log(2.0f);
    const float widthLog = std::log(static_cast<float>(width));
    const float heightLog = std::log(static_cast<float>(height));
    // Truncated base-2 logarithm of the smaller side; larger counts are lowered to it, but never
    // below 1.
    const std::uint32_t cap = std::min(static_cast<std::uint32_t>(widthLog / logTwo), static_cast<std::uint32_t>(heightLog / logTwo));
    if (mipCount > cap) {
        EngineLog(FormatString("Too many mipmaps: %u, truncated to: %u", mipCount, cap));
        mipCount = std::max<std::uint32_t>(1, cap);
    }
    // At least one level must remain; e.g. 10 levels allow dropping up to 9.
    if (levels > mipCount - 1)
        Refuse(FormatString("Invalid numberOfTopMipMapToSkip: %u", levels), kSource);

    const std::uint32_t format = GetU32(header, kPvrFormatLowAt);
    if (GetU32(header, kPvrFormatHighAt) != 0 || format > 3)
        Refuse(FormatString("Invalid pixelFormat of PVR3 file: %u", format), kSource);

    const std::uint64_t size = stream->size();
    // Pixel data starts after the header and its metadata.
    const std::uint64_t headerSize = std::uint64_t(kPvrHeaderSize) + GetU32(header, kPvrMetaSizeAt);
    // Every level repeats for each surface, face and depth slice.
    const std::uint64_t copies = std::uint64_t(std::max<std::uint32_t>(1, GetU32(header, kPvrSurfacesAt))) *
        std::max<std::uint32_t>(1, GetU32(header, kPvrFacesAt));
    const std::uint64_t depth = std::max<std::uint32_t>(1, GetU32(header, kPvrDepthAt));
    // Each factor is bounded by the file size before it enters a product.
    if (headerSize > size || copies > size || depth > size)
        Refuse("PVR3 data runs past the end of the file", kSource);

    std::uint64_t dropped = 0;
    std::uint64_t kept = 0;
    // The first 'levels' levels count as dropped and the rest as kept, since CopyWithHeader reads
    // the kept bytes right after the dropped ones; e.g. the top level of a 256 x 256 four-bit
    // single surface adds 256 * 256 * 4 / 8 = 32768 dropped bytes.
    for (std::uint32_t level = 0; level < mipCount; ++level) {
        const std::uint64_t levelDepth = std::max<std::uint64_t>(1, depth >> level);
        const std::uint64_t bytes = PvrtcLevelBytes(format, std::max<std::uint64_t>(1, width >> level),
                                        std::max<std::uint64_t>(1, height >> level)) * copies;
        // Checked before the multiplication can wrap: both factors are bounded by size.
        if (bytes > size || levelDepth * bytes > size)
            Refuse("PVR3 data runs past the end of the file", kSource);
        (level < levels ? dropped : kept) += levelDepth * bytes;
        // Stops as soon as the running total passes the file size.
        if (headerSize + dropped + kept > size)
            Refuse("PVR3 data runs past the end of the file", kSource);
    }

    // Header and metadata, the header rewritten.
    std::vector<unsigned char> head(static_cast<std::size_t>(headerSize));
    stream->seek(0);
    // Reads the header together with its metadata, which is copied unchanged.
    if (stream->read(head.data(), head.size()) != head.size())
        Refuse("PVR3 data runs past the end of the file", kSource);
    // The sides shift by the dropped count, e.g. 1024 >> 2 = 256.
    PutU32(head.data(), kPvrWidthAt, width >> levels);
    PutU32(head.data(), kPvrHeightAt, height >> levels);
    PutU32(head.data(), kPvrMipCountAt, mipCount - levels);
    // The copy holds the rewritten header and metadata, then only the kept levels.
    return CopyWithHeader(stream, head.data(), head.size(), headerSize + dropped, kept, kSource);
}
