// The Ogg stream: its feeder step over a fake ring and reader, then the real
// reader on the null and loopback devices.
#include "audio/DirectSoundSetup.h"
#include "audio/OggSoundRead.h"
#include "audio/OggStream.h"

#include "platform/audio/AudioDevice.h"

#include "FakeStreamQueue.h"
#include "HeadlessEngine.h"
#include "MemoryStream.h"
#include "OggPages.h"
#include "TestSounds.h"

#include <ogg/ogg.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace
{
BYTE Pattern(std::size_t at)
{
    return static_cast<BYTE>(1 + at % 251);
}

// What the fake reader's owner can see after the reader has gone.
struct CReaderProbe
{
    std::atomic<bool> bDeleted{false};
    std::atomic<bool> bUsedAfterDelete{false};
    std::atomic<int> reads{0};
};

// PCM of a counting pattern; reads fail where the test says.
class CFakeReader : public CSoundRead
{
public:
    CFakeReader(unsigned size, std::shared_ptr<CReaderProbe> pProbe, std::function<bool(int)> fails = {},
        unsigned delayMs = 0)
        : m_Size(size), m_pProbe(std::move(pProbe)), m_Fails(std::move(fails)), m_DelayMs(delayMs)
    {
    }
    ~CFakeReader() override { m_pProbe->bDeleted = true; }

    HRESULT Open(const Ogre::DataStreamPtr&) override { return S_OK; }
    HRESULT Reset() override
    {
        m_Position = 0;
        return S_OK;
    }
    HRESULT Read(unsigned size, BYTE* pBuffer, unsigned* pRead) override
    {
        const int index = m_pProbe->reads++;
        if (m_DelayMs && index >= 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_DelayMs));
            if (m_pProbe->bDeleted)
                m_pProbe->bUsedAfterDelete = true;
        }
        *pRead = 0;
        if (m_Fails && m_Fails(index))
            return E_FAIL;
        const unsigned n = std::min(size, m_Size - m_Position);
        for (unsigned i = 0; i < n; ++i)
            pBuffer[i] = Pattern(m_Position + i);
        m_Position += n;
        *pRead = n;
        return S_OK;
    }
    HRESULT Close() override { return S_OK; }
    std::uint64_t GetSize() override { return m_Size; }
    WAVEFORMATEX GetFormat() override { return StereoFormat(); }
    std::int64_t GetRemainingSamples() override { return (m_Size - m_Position) / 4; }

private:
    unsigned m_Size;
    unsigned m_Position = 0;
    std::shared_ptr<CReaderProbe> m_pProbe;
    std::function<bool(int)> m_Fails;
    unsigned m_DelayMs;
};

class OggStreamTest : public ::testing::Test
{
protected:
    void TearDown() override { ResetDirectSoundForTests(); }

    // A stream whose feeder the test drives, over the fake ring and reader.
    std::unique_ptr<COggStream> MakeStream(unsigned size, std::function<bool(int)> fails = {}, bool bThread = false,
        unsigned delayMs = 0)
    {
        auto pStream = std::make_unique<COggStream>(bThread);
        EXPECT_TRUE(pStream->Init());
        auto pRing = std::make_unique<DirectSoundStream>([this] { return m_Now.load(); });
        EXPECT_TRUE(pRing->Create(std::make_unique<CFakeStreamQueue>(m_pQueue), StereoFormat()));
        m_pRing = pRing.get();
        EXPECT_TRUE(pStream->Open(std::make_unique<CFakeReader>(size, m_pProbe, std::move(fails), delayMs),
            std::move(pRing)));
        return pStream;
    }
    std::vector<std::uint8_t> Written()
    {
        std::lock_guard<std::mutex> lock(m_pQueue->mutex);
        return m_pQueue->bytes;
    }
    int LogCount(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : m_Log.GetLines())
            count += line.find(text) != std::string::npos;
        return count;
    }

    CLogLines m_Log;
    CHeadlessEngine m_Engine{"OggStreamTest.log", &m_Log};
    std::shared_ptr<CFakeQueueState> m_pQueue = std::make_shared<CFakeQueueState>();
    std::shared_ptr<CReaderProbe> m_pProbe = std::make_shared<CReaderProbe>();
    std::atomic<std::uint64_t> m_Now{1000};
    // The last stream's ring, which the stream owns.
    DirectSoundStream* m_pRing = nullptr;
};
// Damages one page's content and gives it a valid checksum again, so the
// decoder, not the page layer, meets the damage.
void Damage(std::string& ogg, const Page& page, int variant)
{
    char* pPage = &ogg[page.offset];
    if (variant == 0)
        for (std::size_t i = page.headerSize; i < page.size; i += 3)
            pPage[i] = static_cast<char>(pPage[i] ^ 0x5A);
    else if (variant == 1)
        pPage[14] = static_cast<char>(pPage[14] ^ 0x11); // the serial number
    else
        std::memset(pPage + 6, 0xFF, 8); // no granule position
    std::memset(pPage + 22, 0, 4);
    ogg_page checked{reinterpret_cast<unsigned char*>(pPage), static_cast<long>(page.headerSize),
        reinterpret_cast<unsigned char*>(pPage + page.headerSize), static_cast<long>(page.size - page.headerSize)};
    ogg_page_checksum_set(&checked);
}
} // namespace

TEST_F(OggStreamTest, FeederStep)
{
    constexpr unsigned kTrack = 200000;
    struct Row
    {
        const char* pCase;
        bool bLoop;
        std::function<bool(int)> fails;
        int steps;
        int state;
        COggStream::EStep lastStep;
        bool bNumFails;
        bool bPlayAfter;
    };
    const Row rows[] = {
        {"once: silence at the end", false, {}, 1, COggStream::eDraining, COggStream::EStep::Sleep, false, true},
        {"looped: the reader rewinds", true, {}, 1, COggStream::ePlayingLooped, COggStream::EStep::Sleep, false, true},
        {"every chunk after the priming fails", false, [](int i) { return i >= 2; }, 1, COggStream::eStopped,
         COggStream::EStep::Ended, true, false},
        {"every other chunk fails: never ten in a row", true, [](int i) { return i % 2 == 1; }, 8,
         COggStream::ePlayingLooped, COggStream::EStep::Sleep, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pCase);
        m_Log.Clear();
        m_pQueue = std::make_shared<CFakeQueueState>();
        m_pProbe = std::make_shared<CReaderProbe>();
        int failedReads = 0;
        std::function<bool(int)> fails;
        if (row.fails)
            fails = [&failedReads, &row](int i) { return row.fails(i) && ++failedReads > 0; };
        auto pStream = MakeStream(kTrack, fails);
        ASSERT_TRUE(pStream->Play(row.bLoop));
        COggStream::EStep step = COggStream::EStep::Park;
        for (int i = 0; i < row.steps; ++i) {
            step = pStream->Step();
            m_pQueue->Drain();
            if (step == COggStream::EStep::Ended)
                break;
        }
        EXPECT_EQ(pStream->GetState(), row.state);
        EXPECT_EQ(step, row.lastStep);
        EXPECT_EQ(m_Log.Contains("OggStream::Run NumFails >= 10"), row.bNumFails);
        // One line per failed chunk.
        EXPECT_EQ(LogCount("m_pOggStream->Read FAILED: 80004005"), failedReads);
        if (row.bNumFails) {
            EXPECT_EQ(failedReads, 10);
        }
        EXPECT_EQ(pStream->Play(row.bLoop), row.bPlayAfter);
        EXPECT_EQ(pStream->IsPlaying(), row.bPlayAfter);
    }
}

TEST_F(OggStreamTest, TheEndOfATrackPlayedOnceIsSilenceThenStopped)
{
    constexpr unsigned kTrack = 200000;
    auto pStream = MakeStream(kTrack);
    ASSERT_TRUE(pStream->Play(false));
    EXPECT_EQ(pStream->Step(), COggStream::EStep::Sleep);
    const std::vector<std::uint8_t> bytes = Written();
    ASSERT_GT(bytes.size(), kTrack);
    for (std::size_t i = 0; i < kTrack; ++i)
        ASSERT_EQ(bytes[i], Pattern(i)) << i;
    // 0.1 s of silence per chunk while the ring had room.
    EXPECT_EQ((bytes.size() - kTrack) % 17640, 0u);
    for (std::size_t i = kTrack; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    // Draining: the ring plays out; once it has, the stream stops. Until the
    // clock says the ring's bytes have had their time, it is still draining.
    EXPECT_TRUE(pStream->IsPlaying());
    m_pQueue->Drain();
    EXPECT_EQ(pStream->Step(), COggStream::EStep::Sleep);
    EXPECT_EQ(pStream->GetState(), COggStream::eDraining);
    // The watcher's step ends the ring, the next feeder step the stream. Both
    // are driven by hand: the ring's own watcher runs too, on the same clock,
    // and may end the ring first, but a busy machine may run it late.
    m_Now = 1u << 30;
    m_pRing->WatchStep();
    EXPECT_TRUE(m_pRing->IsFinished());
    pStream->Step();
    EXPECT_EQ(pStream->GetState(), COggStream::eStopped);
    EXPECT_FALSE(pStream->IsPlaying());
}

TEST_F(OggStreamTest, TheRingIsFilledBeforeItStartsAndADryRingIsAnUnderrunNotTheEnd)
{
    // Ten seconds: far more than the ring holds.
    constexpr unsigned kTrack = 1764000;
    auto pStream = MakeStream(kTrack);
    // Played again before the feeder came: the first priming goes.
    ASSERT_TRUE(pStream->Play(false));
    ASSERT_TRUE(pStream->Play(false));
    EXPECT_EQ(m_pQueue->plays, 0) << "started before the ring was filled";
    EXPECT_EQ(pStream->Step(), COggStream::EStep::Sleep);
    ASSERT_EQ(m_pQueue->queuedAtPlay.size(), 1u);
    // The ring holds 529200 bytes; the feeder keeps it within 81920 of full.
    EXPECT_GE(m_pQueue->queuedAtPlay[0], 529200u - COggStream::kLowWater);

    // The feeder comes back late: the source has played everything queued and
    // the clock says so too. The track is not over: its next chunk plays on.
    m_pQueue->Drain();
    m_Now += 10000;
    m_pRing->WatchStep();
    EXPECT_FALSE(m_pRing->IsFinished()) << "a dry ring was taken for the end of the data";
    EXPECT_EQ(pStream->Step(), COggStream::EStep::Sleep);
    EXPECT_EQ(m_pRing->GetUnderruns(), 1u);
    EXPECT_TRUE(pStream->IsPlaying());
    EXPECT_EQ(pStream->GetState(), COggStream::ePlayingOnce);
    {
        std::lock_guard<std::mutex> lock(m_pQueue->mutex);
        EXPECT_TRUE(m_pQueue->bPlaying) << "the dry ring was not started again";
        EXPECT_EQ(m_pQueue->plays, 2);
    }
    // Nothing was lost or repeated.
    const std::vector<std::uint8_t> bytes = Written();
    ASSERT_GT(bytes.size(), 529200u);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], Pattern(i)) << i;
}

TEST_F(OggStreamTest, ALoopedTrackRewindsWithoutAGap)
{
    constexpr unsigned kTrack = 200000;
    auto pStream = MakeStream(kTrack);
    ASSERT_TRUE(pStream->Play(true));
    pStream->Step();
    const std::vector<std::uint8_t> bytes = Written();
    ASSERT_GT(bytes.size(), 2 * kTrack);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], Pattern(i % kTrack)) << i;
}

TEST_F(OggStreamTest, DestroyedWhileTheFeederReadsItWaitsForTheRead)
{
    // Every read after the priming takes 200 ms.
    auto pStream = MakeStream(2000000, {}, true, 200);
    ASSERT_TRUE(pStream->Play(true));
    while (m_pProbe->reads < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pStream.reset();
    EXPECT_TRUE(m_pProbe->bDeleted);
    EXPECT_FALSE(m_pProbe->bUsedAfterDelete) << "the reader went while the feeder was inside it";
}

TEST_F(OggStreamTest, DamagedPagesInTheMiddleNeitherStallNorLoop)
{
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        m_Log.Clear();
        m_pQueue = std::make_shared<CFakeQueueState>();
        std::string ogg = MakeOggSine(440.0, 10.0);
        const std::vector<Page> pages = Pages(ogg);
        for (std::size_t p = pages.size() / 2; p < pages.size() / 2 + 3; ++p)
            Damage(ogg, pages[p], variant);
        auto pReader = std::make_unique<COggSoundRead>();
        ASSERT_EQ(pReader->Open(StreamOf(ogg)), S_OK);
        COggStream stream(false);
        ASSERT_TRUE(stream.Init());
        auto pRing = std::make_unique<DirectSoundStream>([this] { return m_Now.load(); });
        ASSERT_TRUE(pRing->Create(std::make_unique<CFakeStreamQueue>(m_pQueue), StereoFormat()));
        ASSERT_TRUE(stream.Open(std::move(pReader), std::move(pRing)));
        ASSERT_TRUE(stream.Play(false));
        int steps = 0;
        for (; steps < 100 && stream.GetState() == COggStream::ePlayingOnce; ++steps) {
            stream.Step();
            m_pQueue->Drain();
        }
        // vorbisfile reads past a damaged page as a gap; whatever the decoder
        // refuses is one failed chunk and one line.
        const int failed = LogCount("m_pOggStream->Read FAILED");
        std::printf("damage %d: the end reached after %d feeder steps, %d failed chunks\n", variant, steps, failed);
        EXPECT_EQ(stream.GetState(), COggStream::eDraining);
        EXPECT_EQ(failed, LogCount("COggSoundRead::Read error"));
        EXPECT_FALSE(m_Log.Contains("NumFails"));
    }
}

// Before the null device opens: the set-up is made once per process.
TEST_F(OggStreamTest, WithoutADeviceTheStreamCannotOpen)
{
    COggStream stream;
    ASSERT_TRUE(stream.Init());
    EXPECT_FALSE(stream.Open(StreamOf(MakeOggSine(440.0, 0.5)))) << "no DirectSound set-up was made";
    EXPECT_FALSE(stream.Open(StreamOf("not ogg at all")));
    EXPECT_TRUE(m_Log.Contains("m_pOggStream->Open FAILED: 80004005"));
    EXPECT_FALSE(stream.Play(false));
}

TEST_F(OggStreamTest, OnTheNullDeviceATrackPlayedOnceStopsAfterItsEnd)
{
    ASSERT_EQ(InitDirectSound(nullptr, 1), S_OK);
    COggStream stream;
    ASSERT_TRUE(stream.Init());
    ASSERT_TRUE(stream.Open(StreamOf(MakeOggSine(440.0, 0.5))));
    EXPECT_NEAR(stream.GetDuration(), 0.5f, 0.001f);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(stream.Play(false));
    // Never before its end. How soon after it depends on how soon the machine
    // runs the feeder and the watcher (seconds late when busy): only a track
    // that plays on fails.
    while (stream.IsPlaying() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("A 0.5 s track played once on the null device: stopped %.3f s after Play\n", seconds);
    EXPECT_FALSE(stream.IsPlaying());
    EXPECT_EQ(stream.GetState(), COggStream::eStopped);
    EXPECT_GE(seconds, 0.5);
    // And again, from the start.
    ASSERT_TRUE(stream.Play(false));
    EXPECT_TRUE(stream.IsPlaying());
    EXPECT_TRUE(stream.Stop());
    EXPECT_FALSE(stream.IsPlaying());
}
