#include "Engine/SceneLoader/MipTrimming.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <OgreException.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr std::size_t kDdsHeaderSize = 128;
constexpr std::uint32_t kDdsMagic = 0x20534444; // "DDS "
constexpr std::size_t kDdsHeightAt = 12;
constexpr std::size_t kDdsWidthAt = 16;
constexpr std::size_t kDdsMipCountAt = 28;
constexpr std::size_t kDdsFourCcAt = 84;
constexpr std::size_t kDdsCaps2At = 112;
constexpr std::uint32_t kDdsCaps2CubeMap = 0x200;
constexpr std::uint32_t kDdsCaps2Volume = 0x200000;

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

std::uint32_t GetU32(const unsigned char* p, std::size_t at)
{
    return std::uint32_t(p[at]) | std::uint32_t(p[at + 1]) << 8 | std::uint32_t(p[at + 2]) << 16 |
        std::uint32_t(p[at + 3]) << 24;
}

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

[[noreturn]] void Refuse(const std::string& description, const char* pSource)
{
    OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, description, pSource);
}

// DXT1 packs a 4x4 block in 8 bytes, the other DXT codes in 16; 0 for no DXT.
std::uint64_t DxtBlockBytes(const unsigned char* pHeader)
{
    if (std::memcmp(pHeader + kDdsFourCcAt, "DXT", 3) != 0)
        return 0;
    return pHeader[kDdsFourCcAt + 3] == '1' ? 8 : 16;
}

bool IsTrimmableDds(const unsigned char* pHeader)
{
    const std::uint32_t caps2 = GetU32(pHeader, kDdsCaps2At);
    return GetU32(pHeader, 0) == kDdsMagic && DxtBlockBytes(pHeader) != 0 &&
        (caps2 & (kDdsCaps2CubeMap | kDdsCaps2Volume)) == 0;
}

// One PVRTC level; the format's minimum block sizes as the engine counts them.
std::uint64_t PvrtcLevelBytes(std::uint32_t format, std::uint64_t width, std::uint64_t height)
{
    const bool bTwoBits = format == 0 || format == 1;
    const std::uint64_t w = std::max<std::uint64_t>(width, bTwoBits ? 16 : 8);
    const std::uint64_t h = std::max<std::uint64_t>(height, 8);
    return w * h * (bTwoBits ? 2 : 4) / 8;
}

// A copy that owns its buffer: header bytes then the stream from 'from' on.
Ogre::DataStreamPtr CopyWithHeader(const Ogre::DataStreamPtr& stream, const unsigned char* pHeader,
    std::size_t headerSize, std::uint64_t from, std::uint64_t keep, const char* pSource)
{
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
} // namespace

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
    stream->seek(0);
    unsigned char header[kDdsHeaderSize];
    if (!ReadHeader(stream, header, sizeof header) || !IsTrimmableDds(header) || levels == 0)
        return stream;

    const std::uint64_t blockBytes = DxtBlockBytes(header);
    std::uint64_t width = GetU32(header, kDdsWidthAt);
    std::uint64_t height = GetU32(header, kDdsHeightAt);
    std::uint32_t mipCount = GetU32(header, kDdsMipCountAt);
    std::uint64_t skip = 0;
    for (std::uint32_t i = 0; i < levels && mipCount > 1; ++i) {
        // Whole 4x4 blocks, at least one.
        skip += std::max<std::uint64_t>(1, (width + 3) / 4) * std::max<std::uint64_t>(1, (height + 3) / 4) * blockBytes;
        width = std::max<std::uint64_t>(1, width >> 1);
        height = std::max<std::uint64_t>(1, height >> 1);
        --mipCount;
        if (skip > stream->size())
            Refuse("DDS levels run past the end of the file", kSource);
    }
    if (skip == 0)
        return stream;
    const std::uint64_t size = stream->size();
    if (kDdsHeaderSize + skip > size)
        Refuse("DDS levels run past the end of the file", kSource);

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
    const std::uint32_t cap = std::min(static_cast<std::uint32_t>(widthLog / logTwo), static_cast<std::uint32_t>(heightLog / logTwo));
    if (mipCount > cap) {
        EngineLog(FormatString("Too many mipmaps: %u, truncated to: %u", mipCount, cap));
        mipCount = std::max<std::uint32_t>(1, cap);
    }
    if (levels > mipCount - 1)
        Refuse(FormatString("Invalid numberOfTopMipMapToSkip: %u", levels), kSource);

    const std::uint32_t format = GetU32(header, kPvrFormatLowAt);
    if (GetU32(header, kPvrFormatHighAt) != 0 || format > 3)
        Refuse(FormatString("Invalid pixelFormat of PVR3 file: %u", format), kSource);

    const std::uint64_t size = stream->size();
    const std::uint64_t headerSize = std::uint64_t(kPvrHeaderSize) + GetU32(header, kPvrMetaSizeAt);
    // Every level repeats for each surface, face and depth slice.
    const std::uint64_t copies = std::uint64_t(std::max<std::uint32_t>(1, GetU32(header, kPvrSurfacesAt))) *
        std::max<std::uint32_t>(1, GetU32(header, kPvrFacesAt));
    const std::uint64_t depth = std::max<std::uint32_t>(1, GetU32(header, kPvrDepthAt));
    if (headerSize > size || copies > size || depth > size)
        Refuse("PVR3 data runs past the end of the file", kSource);

    std::uint64_t dropped = 0;
    std::uint64_t kept = 0;
    for (std::uint32_t level = 0; level < mipCount; ++level) {
        const std::uint64_t levelDepth = std::max<std::uint64_t>(1, depth >> level);
        const std::uint64_t bytes = PvrtcLevelBytes(format, std::max<std::uint64_t>(1, width >> level),
                                        std::max<std::uint64_t>(1, height >> level)) * copies;
        // Checked before the multiplication can wrap: both factors are bounded by size.
        if (bytes > size || levelDepth * bytes > size)
            Refuse("PVR3 data runs past the end of the file", kSource);
        (level < levels ? dropped : kept) += levelDepth * bytes;
        if (headerSize + dropped + kept > size)
            Refuse("PVR3 data runs past the end of the file", kSource);
    }

    // Header and metadata, the header rewritten.
    std::vector<unsigned char> head(static_cast<std::size_t>(headerSize));
    stream->seek(0);
    if (stream->read(head.data(), head.size()) != head.size())
        Refuse("PVR3 data runs past the end of the file", kSource);
    PutU32(head.data(), kPvrWidthAt, width >> levels);
    PutU32(head.data(), kPvrHeightAt, height >> levels);
    PutU32(head.data(), kPvrMipCountAt, mipCount - levels);
    return CopyWithHeader(stream, head.data(), head.size(), headerSize + dropped, kept, kSource);
}
