// The Ogg Vorbis reader on sines the test encodes, and on damaged copies of them.
#include "audio/OggSoundRead.h"

#include "HeadlessEngine.h"
#include "MemoryStream.h"
#include "OggPages.h"
#include "OggVorbisWriter.h"
#include "TestSounds.h"

#include <ogg/ogg.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Reads everything in 40960-byte chunks; the total, or -1 on a failed chunk.
std::int64_t ReadAll(COggSoundRead& reader)
{
    // Reads until a call returns 0 bytes. Any result other than S_OK makes the total -1, so a
    // damaged stream shows up as a failed chunk.
    std::vector<BYTE> chunk(40960);
    std::int64_t total = 0;
    for (;;) {
        unsigned read = 0;
        if (reader.Read(40960, chunk.data(), &read) != S_OK)
            return -1;
        total += read;
        if (read == 0)
            return total;
    }
}

// m_Log collects the engine's log lines so that tests can check what the reader reported.
class OggSoundReadTest : public ::testing::Test
{
protected:
    CLogLines m_Log;
    CHeadlessEngine m_Engine{"OggSoundReadTest.log", &m_Log};
};
} // namespace

TEST_F(OggSoundReadTest, TenSecondsOfStereoReadInChunks)
{
    COggSoundRead reader;
    ASSERT_EQ(reader.Open(StreamOf(MakeOggSine(440.0, 10.0))), S_OK);
    const WAVEFORMATEX format = reader.GetFormat();
    EXPECT_EQ(format.wFormatTag, 1);
    EXPECT_EQ(format.nChannels, 2);
    // 44100 frames a second of 2 channels at 16 bits gives a block of 4 bytes and 176400 bytes a
    // second; 10 s is therefore 1764000 bytes.
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.cbSize, 0);
    EXPECT_EQ(reader.GetSize(), 1764000u);
    EXPECT_NEAR(reader.GetDuration(), 10.0f, 1e-4f);

    std::vector<BYTE> chunk(40960);
    unsigned read = 0;
    std::uint64_t total = 0;
    do {
        ASSERT_EQ(reader.Read(40960, chunk.data(), &read), S_OK);
        // Every chunk that fits whole must come back full. 1764000 is 43 × 40960 + 2720, so the
        // 44th read returns 2720 and ends the loop.
        if (total + 40960 <= 1764000u) {
            ASSERT_EQ(read, 40960u) << "at " << total;
        }
        total += read;
    } while (read == 40960);
    EXPECT_EQ(read, 1764000u % 40960u);
    EXPECT_EQ(total, 1764000u);
    EXPECT_EQ(reader.GetRemainingSamples(), 0);
    // A read past the end still succeeds, but with 0 bytes.
    ASSERT_EQ(reader.Read(40960, chunk.data(), &read), S_OK);
    EXPECT_EQ(read, 0u);

    std::vector<BYTE> first(4096);
    ASSERT_EQ(reader.Reset(), S_OK);
    // Remaining samples count frames per channel: 1764000 bytes / 4 = 441000.
    EXPECT_EQ(reader.GetRemainingSamples(), 441000);
    ASSERT_EQ(reader.Read(4096, first.data(), &read), S_OK);
    // A fresh reader on the same encoded sine gives the reference for the first 4096 bytes after
    // Reset.
    COggSoundRead fresh;
    ASSERT_EQ(fresh.Open(StreamOf(MakeOggSine(440.0, 10.0))), S_OK);
    std::vector<BYTE> expected(4096);
    ASSERT_EQ(fresh.Read(4096, expected.data(), &read), S_OK);
    EXPECT_EQ(first, expected);
}

TEST_F(OggSoundReadTest, DataThatIsNotOggVorbisIsRefused)
{
    const std::string ogg = MakeOggSine(440.0, 1.0);
    // The inputs are empty data, 5000 filler bytes, a WAV file, and only the first 60 bytes of a
    // valid Ogg file.
    const std::string inputs[] = {"", std::string(5000, 'x'), MakeWavSine(440.0, 1.0), ogg.substr(0, 60)};
    for (const std::string& bytes : inputs) {
        m_Log.Clear();
        COggSoundRead reader;
        EXPECT_EQ(reader.Open(StreamOf(bytes)), E_FAIL);
        EXPECT_TRUE(m_Log.Contains("  COggSoundRead::Open error: ov_open_callbacks returned -")) << bytes.size();
        // read starts at 1 to show that a Read on a failed reader clears it.
        unsigned read = 1;
        BYTE byte = 0;
        EXPECT_EQ(reader.Read(1, &byte, &read), E_FAIL);
        EXPECT_EQ(read, 0u);
    }
}

TEST_F(OggSoundReadTest, MemorySeekStaysInsideTheCopy)
{
    const BYTE data[100] = {};
    struct Case
    {
        ogg_int64_t offset;
        int origin;
        int result;
        std::uint64_t position;
    };
    // The source has 100 bytes and is at position 50. Targets from 0 to 100 inclusive succeed, for
    // example -50 from the current position or -100 from the end. Anything outside that range, a
    // huge offset and the unknown origin 7 all return -1 and leave the position at 50.
    const Case cases[] = {
        {100, SEEK_SET, 0, 100}, {101, SEEK_SET, -1, 50},   {-1, SEEK_SET, -1, 50},   {-50, SEEK_CUR, 0, 0},
        {-51, SEEK_CUR, -1, 50}, {51, SEEK_CUR, -1, 50},    {0, SEEK_END, 0, 100},    {1, SEEK_END, -1, 50},
        {-100, SEEK_END, 0, 0},  {-101, SEEK_END, -1, 50},  {INT64_MAX, SEEK_CUR, -1, 50}, {0, 7, -1, 50},
    };
    for (const Case& c : cases) {
        OggMemorySource source{data, sizeof data, 50};
        EXPECT_EQ(OggMemorySeek(&source, c.offset, c.origin), c.result) << c.offset << " from " << c.origin;
        EXPECT_EQ(source.position, c.position) << c.offset << " from " << c.origin;
    }
    OggMemorySource source{data, sizeof data, 100};
    BYTE out[8];
    // At the end a read returns 0. From 96 only the 4 remaining bytes come back, not the 8 asked
    // for, and the position ends at 100.
    EXPECT_EQ(OggMemoryRead(out, 1, sizeof out, &source), 0u);
    source.position = 96;
    EXPECT_EQ(OggMemoryRead(out, 1, sizeof out, &source), 4u);
    EXPECT_EQ(OggMemoryTell(&source), 100);
}

TEST_F(OggSoundReadTest, AMissingPageIsAGapToReadPast)
{
    std::string ogg = MakeOggSine(440.0, 10.0);
    const std::vector<Page> pages = Pages(ogg);
    ASSERT_GT(pages.size(), 5u);
    const Page& middle = pages[pages.size() / 2];
    // The page at the middle index is cut out whole, at the offset and size that Pages found.
    ogg.erase(middle.offset, middle.size);
    COggSoundRead reader;
    ASSERT_EQ(reader.Open(StreamOf(ogg)), S_OK);
    const std::int64_t total = ReadAll(reader);
    // Less the missing page's samples, but no failed chunk.
    EXPECT_GT(total, 1764000 / 2);
    EXPECT_FALSE(m_Log.Contains("error in the stream"));
}

TEST_F(OggSoundReadTest, ALaterLinkOfAnotherFormatEndsTheData)
{
    Content::OggVorbisOptions mono;
    mono.channels = 1;
    mono.rate = 22050;
    mono.serial = 0x1234;
    const std::string chained =
        MakeOggSine(440.0, 2.0) + Content::EncodeOggVorbis(MakeSineFrames(440.0, 2.0, 1, 22050), mono);
    COggSoundRead reader;
    ASSERT_EQ(reader.Open(StreamOf(chained)), S_OK);
    // The size covers only the first link: 2 s × 176400 bytes. The mono 22050 Hz link that follows
    // ends the data.
    EXPECT_EQ(reader.GetSize(), 2u * 176400u);
    EXPECT_EQ(ReadAll(reader), 2 * 176400);
    EXPECT_TRUE(m_Log.Contains("has 1 channels at 22050 Hz; the data ends there"));
    EXPECT_EQ(reader.GetRemainingSamples(), 0);
    // A chain of the same format plays through (links of more than one page:
    // vorbisfile skips a first link that has only one).
    COggSoundRead same;
    Content::OggVorbisOptions stereo;
    stereo.serial = 0x1234;
    ASSERT_EQ(same.Open(StreamOf(MakeOggSine(440.0, 3.0) + Content::EncodeOggVorbis(MakeSineFrames(330.0, 3.0), stereo))),
              S_OK);
    EXPECT_EQ(same.GetSize(), 6u * 176400u);
    EXPECT_EQ(ReadAll(same), 6 * 176400);
}

TEST_F(OggSoundReadTest, TheTotalSizeOfHoursOfMusicDoesNotWrap)
{
    // The last page claims 2e9 samples (12.6 h): more than 4 GB of PCM.
    std::string ogg = MakeOggSine(440.0, 10.0);
    const Page last = Pages(ogg).back();
    const std::int64_t granule = 2000000000;
    // Bytes 6 to 13 of an Ogg page header hold the granule position and bytes 22 to 25 the CRC.
    // The CRC is zeroed, because that is how it is computed, and then set again for the changed
    // page.
    std::memcpy(&ogg[last.offset + 6], &granule, sizeof granule);
    std::memset(&ogg[last.offset + 22], 0, 4);
    ogg_page page{reinterpret_cast<unsigned char*>(&ogg[last.offset]), static_cast<long>(last.headerSize),
                  reinterpret_cast<unsigned char*>(&ogg[last.offset + last.headerSize]),
                  static_cast<long>(last.size - last.headerSize)};
    ogg_page_checksum_set(&page);
    COggSoundRead reader;
    ASSERT_EQ(reader.Open(StreamOf(ogg)), S_OK);
    // 2e9 frames × 4 bytes is 8e9, beyond what 32 bits can hold.
    EXPECT_EQ(reader.GetSize(), 8000000000u);
}
