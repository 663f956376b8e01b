// Top mip levels dropped from DDS and PVR3 data, and headers that lie.
#include "Engine/SceneLoader/MipTrimming.h"

#include <gtest/gtest.h>

#include <OgreException.h>

#include <cstring>

namespace
{
// Writes value little-endian, lowest byte first, into the four bytes from at onward; the string
// must already be long enough, as every header below is sized before Put is called.
void Put(std::string& bytes, size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Inverse of Put; each byte goes through unsigned char first, so bytes of 0x80 and above do not
// sign-extend into the higher bits of the result.
std::uint32_t Get(const std::string& bytes, size_t at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// Size of one block-compressed level: each side is rounded up to whole 4 x 4 blocks, with at least
// one block each way. For 4096 x 4096 with 16-byte blocks that is 1024 * 1024 * 16 = 16777216
// bytes.
std::uint64_t DxtBytes(std::uint64_t w, std::uint64_t h, std::uint64_t block)
{
    return std::max<std::uint64_t>(1, (w + 3) / 4) * std::max<std::uint64_t>(1, (h + 3) / 4) * block;
}

// A DDS file whose level data is each level's number in every byte.
std::string MakeDds(std::uint32_t width, std::uint32_t height, std::uint32_t levels, const char* fourCc, std::uint64_t dataBytes = 0)
{
    // The tests read height at offset 12, width at 16, the level count at 28 and the
    // four-character code at 84 of this 128-byte header.
    std::string bytes(128, '\0');
    Put(bytes, 0, 0x20534444);
    Put(bytes, 12, height);
    Put(bytes, 16, width);
    Put(bytes, 28, levels);
    std::memcpy(&bytes[84], fourCc, 4);
    // "DXT1" ends in '1' and gets 8-byte blocks; any other code, such as "DXT5", gets 16.
    const std::uint64_t block = fourCc[3] == '1' ? 8 : 16;
    // A nonzero dataBytes replaces the levels with that many filler bytes, so the header can claim
    // far more or less data than follows.
    if (dataBytes) {
        bytes.append(dataBytes, '\x7f');
        return bytes;
    }
    // A count of 0 still writes one level; sides halve with a floor of 1, and every byte of a
    // level holds its number, so a test can tell which level leads the data after trimming.
    for (std::uint32_t level = 0; level < std::max(levels, 1u); ++level)
        bytes.append(DxtBytes(std::max(1u, width >> level), std::max(1u, height >> level), block), char(level));
    return bytes;
}

std::string MakePvr3(std::uint32_t side, std::uint32_t levels, std::uint32_t format = 3, std::uint64_t dataBytes = 0)
{
    // The side goes to 24 and 28, ones to 32, 36 and 40, the level count to 44, and a metadata
    // size of 4 to 48, matching the four bytes of "meta" appended next.
    std::string bytes(52, '\0');
    Put(bytes, 0, 0x03525650);
    Put(bytes, 8, format);
    Put(bytes, 24, side);
    Put(bytes, 28, side);
    Put(bytes, 32, 1);
    Put(bytes, 36, 1);
    Put(bytes, 40, 1);
    Put(bytes, 44, levels);
    Put(bytes, 48, 4);
    bytes.append("meta");
    if (dataBytes) {
        bytes.append(dataBytes, '\x7f');
        return bytes;
    }
    // Each level is half a byte per pixel on a side floored at 8: a 4096 top level is 4096 * 4096
    // / 2 = 8388608 bytes, and every side of 8 or less takes 32.
    for (std::uint32_t level = 0; level < std::max(levels, 1u); ++level) {
        const std::uint64_t s = std::max<std::uint64_t>(8, side >> level);
        bytes.append(s * s / 2, char(level));
    }
    return bytes;
}

Ogre::DataStreamPtr Stream(std::string& bytes)
{
    // The stream is built over the string's own buffer, so the string has to stay alive while the
    // stream is read.
    return std::make_shared<Ogre::MemoryDataStream>(bytes.data(), bytes.size(), false, true);
}

std::string Bytes(const Ogre::DataStreamPtr& stream)
{
    // Rewinds first, so the result starts at offset 0 wherever the stream was left.
    stream->seek(0);
    return stream->getAsString();
}
} // namespace

TEST(MipTrimmingTest, LevelsToDrop)
{
    // The larger side decides: 4096 needs one halving to reach 2048, 8192 needs two even with a
    // short side of 2048, and 2048 by 16 needs none.
    EXPECT_EQ(CountLevelsToDrop(4096, 4096, 2048), 1u);
    EXPECT_EQ(CountLevelsToDrop(8192, 2048, 2048), 2u);
    EXPECT_EQ(CountLevelsToDrop(2048, 16, 2048), 0u);
    // No limit known: nothing goes.
    EXPECT_EQ(CountLevelsToDrop(65536, 65536, 0), 0u);
}

TEST(MipTrimmingTest, DxtFileLosesItsTopLevel)
{
    std::string dds = MakeDds(4096, 4096, 13, "DXT5");
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(ReadDdsSize(Stream(dds), width, height));
    EXPECT_EQ(width, 4096u);

    // Dropping one level removes the 4096 level's 16777216 bytes, halves both sides to 2048,
    // lowers the count from 13 to 12, and puts level 1's fill byte right after the 128-byte
    // header.
    const std::string trimmed = Bytes(removeTopMipMapsFromDDS(Stream(dds), 1));
    EXPECT_EQ(trimmed.size(), dds.size() - 16777216u);
    EXPECT_EQ(Get(trimmed, 16), 2048u);
    EXPECT_EQ(Get(trimmed, 12), 2048u);
    EXPECT_EQ(Get(trimmed, 28), 12u);
    EXPECT_EQ(trimmed[128], char(1));

    // Small DXT1 levels still take one 8-byte block each.
    std::string small = MakeDds(8, 8, 4, "DXT1");
    // Dropping three of the four levels of an 8 x 8 file leaves the 1 x 1 level, which still
    // rounds up to one whole block.
    const std::string smaller = Bytes(removeTopMipMapsFromDDS(Stream(small), 3));
    EXPECT_EQ(smaller.size(), 128u + 8u);
    EXPECT_EQ(Get(smaller, 16), 1u);
    EXPECT_EQ(smaller[128], char(3));
}

TEST(MipTrimmingTest, DdsThatIsNotTrimmedComesBackWhole)
{
    const struct
    {
        const char* m_pName;
        std::string m_Bytes;
    } cases[] = {
        {"one level", MakeDds(4096, 4096, 1, "DXT5")},
        {"no level count", MakeDds(4096, 4096, 0, "DXT5")},
        {"not DXT", MakeDds(16, 16, 5, "RGBA", 1024)},
        {"short header", std::string("DDS |", 5)},
    };
    // Each input must come back byte for byte: one level, a count of 0, a code other than DXT, and
    // too few bytes for a header.
    for (auto c : cases) {
        SCOPED_TRACE(c.m_pName);
        EXPECT_EQ(Bytes(removeTopMipMapsFromDDS(Stream(c.m_Bytes), 2)), c.m_Bytes);
    }
    std::string cube = MakeDds(64, 64, 7, "DXT1");
    // Sets the flag at 112 that the image test below labels a cube; reading the size then fails.
    Put(cube, 112, 0x200);
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(ReadDdsSize(Stream(cube), width, height));
}

TEST(MipTrimmingTest, HeadersClaimingMoreThanTheFileAreRefused)
{
    // 65535 x 65535 DXT5 claims 4 GiB for its top level.
    std::string huge = MakeDds(65535, 65535, 17, "DXT5", 4096);
    // Only 4096 bytes follow a header whose levels need gigabytes, so trimming throws instead of
    // reading past the data.
    EXPECT_THROW(removeTopMipMapsFromDDS(Stream(huge), 5), Ogre::InvalidParametersException);
    // Sides near 2^32: the top level's size would wrap to 0 in 64 bits.
    std::string wrapping = MakeDds(0xFFFFFFFFu, 0xFFFFFFFFu, 2, "DXT5", 4096);
    EXPECT_THROW(removeTopMipMapsFromDDS(Stream(wrapping), 1), Ogre::InvalidParametersException);
    std::string pvr = MakePvr3(8192, 14, 3, 4096);
    EXPECT_THROW(removeTopMipMapsFromPVR3(Stream(pvr), 2), Ogre::InvalidParametersException);
    std::string meta = MakePvr3(64, 7);
    // The metadata size is set near the 32-bit maximum, putting the level data far beyond the end
    // of the stream.
    Put(meta, 48, 0xFFFFFFF0u);
    EXPECT_THROW(removeTopMipMapsFromPVR3(Stream(meta), 1), Ogre::InvalidParametersException);
    std::string shortHeader = "PVR\3";
    // Four bytes, well short of the 52-byte header.
    EXPECT_THROW(removeTopMipMapsFromPVR3(Stream(shortHeader), 1), Ogre::InvalidParametersException);
}

TEST(MipTrimmingTest, Pvr3CapsItsLevelsAndDropsTheTop)
{
    std::string pvr = MakePvr3(4096, 13);
    const std::string trimmed = Bytes(removeTopMipMapsFromPVR3(Stream(pvr), 1));
    // The side halves to 2048; 13 levels are first capped to 12, and dropping one leaves 11.
    EXPECT_EQ(Get(trimmed, 28), 2048u);
    EXPECT_EQ(Get(trimmed, 44), 11u);
    EXPECT_EQ(trimmed.substr(52, 4), "meta");
    EXPECT_EQ(trimmed[56], char(1));
    // Levels 1 to 11 of the original (the 13th is cut by the cap).
    std::uint64_t kept = 0;
    // Same level formula as MakePvr3, so the expected size is 52 header bytes, 4 metadata bytes
    // and levels 1 to 11.
    for (int level = 1; level < 12; ++level) {
        const std::uint64_t s = std::max<std::uint64_t>(8, 4096 >> level);
        kept += s * s / 2;
    }
    EXPECT_EQ(trimmed.size(), 56u + kept);

    // 8192 is capped at 12 levels by the single-precision logarithm.
    std::string big = MakePvr3(8192, 14);
    // 14 levels capped to 12, less the 2 dropped, leave 10.
    EXPECT_EQ(Get(Bytes(removeTopMipMapsFromPVR3(Stream(big), 2)), 44), 10u);

    // One level (or a count of 0, read as one) has nothing to drop.
    for (std::uint32_t levels : {1u, 0u}) {
        std::string single = MakePvr3(4096, levels);
        EXPECT_THROW(removeTopMipMapsFromPVR3(Stream(single), 1), Ogre::InvalidParametersException);
    }
    // Format 7 in place of 3 is refused.
    std::string other = MakePvr3(64, 7, 7);
    EXPECT_THROW(removeTopMipMapsFromPVR3(Stream(other), 1), Ogre::InvalidParametersException);
}

TEST(MipTrimmingTest, ImageHeadersMustFitTheirBytesAndTheLargestSide)
{
    // As the engine reads it: header size, fourCC flag, mipmap flag.
    std::string dxt = MakeDds(64, 64, 7, "DXT5");
    // Header size, fourCC flag and caps flags are set to what FindImageFault checks; the data
    // already holds 7 levels from 64 down to 1.
    Put(dxt, 4, 124);
    Put(dxt, 80, 0x4);
    Put(dxt, 108, 0x1000 | 0x400000);
    // An 18-byte header with type byte 2, sides of 4 at 12 and 14 and 32 bits per pixel at 16,
    // then 4 * 4 * 4 = 64 bytes of pixels.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 4;
    tga[16] = 32;
    tga.append(64, '\x80');
    // Takes the bytes by value, so each case edits its own copy and dxt stays untouched.
    const auto with = [](std::string bytes, size_t at, std::uint32_t value) {
        Put(bytes, at, value);
        return bytes;
    };
    // Cutting 16 bytes removes the 1 x 1 level's single DXT5 block; cutting one byte from the TGA
    // leaves 63 of its 64 pixel bytes.
    const struct
    {
        const char* m_pName;
        std::string m_Bytes;
        const char* m_pType;
        bool m_bFits;
    } cases[] = {
        {"DXT5 with its levels", dxt, "DDS", true},
        {"DXT5 one level short", dxt.substr(0, dxt.size() - 16), "DDS", false},
        {"DXT5 claiming 8 levels", with(dxt, 28, 8), "DDS", false},
        {"DXT5 with a level count of 0", with(dxt, 28, 0), "DDS", false},
        {"DXT5 as a cube", with(dxt, 112, 0x200), "DDS", false},
        {"DXT5 wider than any device takes", with(dxt, 16, 32768), "DDS", false},
        {"DDS header cut short", dxt.substr(0, 100), "DDS", false},
        {"PVRTC with its levels", MakePvr3(64, 7), "PVR", true},
        {"PVRTC with 6 surfaces", with(MakePvr3(64, 7), 36, 6), "PVR", false},
        {"PVRTC 3 deep", with(MakePvr3(64, 7), 32, 3), "PVR", false},
        {"TGA 4 x 4", tga, "TGA", true},
        {"TGA a pixel short", tga.substr(0, tga.size() - 1), "TGA", false},
        {"TGA run-length coded, too short", std::string(tga).replace(2, 1, "\x0a").substr(0, 20), "TGA", false},
        {"other types pass", "anything", "JPG", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        const std::string fault =
            FindImageFault(reinterpret_cast<const unsigned char*>(c.m_Bytes.data()), c.m_Bytes.size(), c.m_pType);
        // An empty string means the image fits; any other string is the fault, printed with the
        // failure.
        EXPECT_EQ(fault.empty(), c.m_bFits) << fault;
    }
}
