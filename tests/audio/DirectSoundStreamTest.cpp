// The streaming ring: its accounting over a fake queue, the watcher's end of
// the data with a fake clock, its volume, and the real queue on the null device.
#include "audio/DirectSoundSetup.h"
#include "audio/DirectSoundStream.h"
#include "audio/WorkerThread.h"

#include "FakeStreamQueue.h"
#include "HeadlessEngine.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace
{
constexpr unsigned kRing = 529200;

class DirectSoundStreamTest : public ::testing::Test
{
protected:
    void TearDown() override { ResetDirectSoundForTests(); }

    // A ring over the fake queue with the fake clock.
    std::unique_ptr<DirectSoundStream> MakeRing()
    {
        auto pRing = std::make_unique<DirectSoundStream>([this] { return m_Now.load(); });
        EXPECT_TRUE(pRing->Create(std::make_unique<CFakeStreamQueue>(m_pQueue), StereoFormat()));
        return pRing;
    }
    bool Write(DirectSoundStream& ring, unsigned size)
    {
        const std::vector<BYTE> data(size, 1);
        return ring.AddSoundData(data.data(), size);
    }
    std::size_t QueuedBuffers()
    {
        std::lock_guard<std::mutex> lock(m_pQueue->mutex);
        return m_pQueue->queued.size();
    }

    CLogLines m_Log;
    CHeadlessEngine m_Engine{"DirectSoundStreamTest.log", &m_Log};
    std::shared_ptr<CFakeQueueState> m_pQueue = std::make_shared<CFakeQueueState>();
    std::atomic<std::uint64_t> m_Now{1000};
};
} // namespace

TEST(WorkerThreadTest, AWakeBeforeTheParkIsKeptAndQuitEndsAParkOrASleep)
{
    std::atomic<int> passes{0};
    std::atomic<bool> bSecondWake{false};
    std::atomic<bool> bSleepEnded{false};
    std::unique_ptr<CWorkerThread> pThread;
    pThread = std::make_unique<CWorkerThread>([&] {
        ++passes;
        // The owner's wake comes while the thread is busy, before it parks.
        WaitUntil([&] { return bSecondWake.load(); }, 60000);
        if (!pThread->Park())
            return;
        ++passes;
        bSleepEnded = !pThread->Sleep(60000);
    });
    EXPECT_EQ(passes, 0) << "made parked";
    pThread->Wake();
    // The second wake must land while the first pass is busy, not before it began:
    // two wakes before the thread runs are one wake.
    ASSERT_TRUE(WaitUntil([&] { return passes >= 1; }, 60000));
    pThread->Wake();
    bSecondWake = true;
    EXPECT_TRUE(WaitUntil([&] { return passes >= 2; }, 60000)) << "the wake that came before the park was lost";
    // Now inside (or on its way into) its minute-long sleep: Quit ends it at once.
    const auto quitStart = std::chrono::steady_clock::now();
    pThread->Quit();
    EXPECT_TRUE(bSleepEnded);
    EXPECT_LT(std::chrono::steady_clock::now() - quitStart, std::chrono::seconds(30));
}

TEST_F(DirectSoundStreamTest, AccountingOverTheRing)
{
    auto pRing = MakeRing();
    struct Row
    {
        const char* pStep;
        std::function<bool()> action;
        bool bResult;
        unsigned available;
        std::size_t buffers;
    };
    DirectSoundStream& ring = *pRing;
    const Row rows[] = {
        {"fresh: the whole ring is free", [] { return true; }, true, kRing, 0},
        {"40960 bytes written", [&] { return Write(ring, 40960); }, true, kRing - 40960, 1},
        {"filled to 4 bytes short", [&] { return Write(ring, kRing - 40960 - 4); }, true, 4, 2},
        {"8 bytes refused", [&] { return Write(ring, 8); }, false, 4, 2},
        {"the first buffer played and taken back",
         [&] {
             std::lock_guard<std::mutex> lock(m_pQueue->mutex);
             m_pQueue->played = 1;
             return true;
         },
         true, 40964, 1},
        {"nothing to write", [&] { return ring.AddSoundData(nullptr, 16); }, false, 40964, 1},
        {"stopped: everything dropped", [&] { return !ring.Stop() && ring.Play() && ring.Stop(); }, true, kRing, 0},
    };
    for (const Row& row : rows) {
        m_Log.Clear();
        EXPECT_EQ(row.action(), row.bResult) << row.pStep;
        EXPECT_EQ(ring.GetAvailableSize(), row.available) << row.pStep;
        EXPECT_EQ(QueuedBuffers(), row.buffers) << row.pStep;
        EXPECT_EQ(m_Log.Contains("DirectSoundStream::AddSoundData: GetAvailableSize() < dwSize"),
            std::string(row.pStep) == "8 bytes refused")
            << row.pStep;
    }
    EXPECT_EQ(ring.GetBufferSize(), kRing);
    EXPECT_EQ(ring.GetBytesWritten(), 0u);
}

TEST_F(DirectSoundStreamTest, SilenceReportsWhetherTheRingTookIt)
{
    auto pRing = MakeRing();
    EXPECT_TRUE(pRing->AddSilence(0.1f));
    EXPECT_EQ(pRing->GetBytesWritten(), 17640u);
    ASSERT_TRUE(Write(*pRing, pRing->GetAvailableSize() - 100));
    EXPECT_FALSE(pRing->AddSilence(0.1f)) << "the ring refused the silence";
    EXPECT_EQ(pRing->GetAvailableSize(), 100u);
}

TEST_F(DirectSoundStreamTest, TheWatcherEndsTheStreamOnlyWhenTimeAndSourceAgree)
{
    auto pRing = MakeRing();
    ASSERT_TRUE(Write(*pRing, 40960));
    ASSERT_TRUE(Write(*pRing, 40960));
    ASSERT_TRUE(pRing->Play());
    // 81920 bytes last 464.4 ms at 176400 bytes per second.
    struct Row
    {
        std::uint64_t ms;
        bool bDrained;
        bool bFinished;
    };
    for (const Row& row : {Row{400, false, false}, Row{470, false, false}, Row{470, true, true}}) {
        m_Now = 1000 + row.ms;
        if (row.bDrained)
            m_pQueue->Drain();
        pRing->WatchStep();
        EXPECT_EQ(pRing->IsFinished(), row.bFinished) << row.ms << " ms, drained " << row.bDrained;
        EXPECT_EQ(pRing->IsPlaying(), !row.bFinished) << row.ms << " ms";
    }
    EXPECT_EQ(pRing->GetAvailableSize(), kRing);
    EXPECT_EQ(pRing->GetBytesWritten(), 0u);
}

TEST_F(DirectSoundStreamTest, ASourceThatRanDryBeforeTheDataEndedPlaysOn)
{
    auto pRing = MakeRing();
    ASSERT_TRUE(Write(*pRing, 40960));
    ASSERT_TRUE(pRing->Play());
    m_Now = 1100;
    m_pQueue->Drain();
    pRing->WatchStep();
    EXPECT_TRUE(pRing->IsPlaying());
    ASSERT_TRUE(Write(*pRing, 40960));
    EXPECT_EQ(m_pQueue->plays, 2) << "started again";
    EXPECT_EQ(pRing->GetUnderruns(), 1u);
}

TEST_F(DirectSoundStreamTest, PastFourGigabytesTheMusicKeepsPlaying)
{
    m_pQueue->bKeepBytes = false;
    auto pRing = MakeRing();
    ASSERT_TRUE(pRing->Play());
    const std::vector<BYTE> chunk(40960, 1);
    // About 6.8 hours of 40960-byte chunks, each played as the clock moves on,
    // the ring one second ahead of the clock.
    const std::uint64_t target = (std::uint64_t{1} << 32) + 10 * 40960;
    std::uint64_t written = 0;
    while (written < target) {
        ASSERT_TRUE(pRing->AddSoundData(chunk.data(), 40960));
        written += 40960;
        {
            std::lock_guard<std::mutex> lock(m_pQueue->mutex);
            m_pQueue->played = m_pQueue->queued.size() > 4 ? 1 : 0;
        }
        m_Now = 1000 + (written > 176400 ? (written - 176400) * 1000 / 176400 : 0);
        if (written % (40960 * 64) == 0)
            pRing->WatchStep();
    }
    // A moment's underrun at the worst time: the data is not at its end.
    m_pQueue->Drain();
    pRing->WatchStep();
    EXPECT_EQ(pRing->GetBytesWritten(), written);
    EXPECT_TRUE(pRing->IsPlaying());
    EXPECT_FALSE(pRing->IsFinished());
}

TEST_F(DirectSoundStreamTest, VolumeOnTheAttenuationScaleAndItsMute)
{
    auto pRing = MakeRing();
    ASSERT_TRUE(pRing->SetVolume(50));
    EXPECT_EQ(pRing->GetVolume(), -1505);
    EXPECT_NEAR(m_pQueue->gain, 0.177f, 0.001f);
    pRing->ToggleMute();
    EXPECT_EQ(pRing->GetVolume(), -10000);
    EXPECT_EQ(m_pQueue->gain, 0.0f);
    // Remembered while muted, applied on unmuting.
    EXPECT_TRUE(pRing->SetVolume(50));
    EXPECT_EQ(pRing->GetVolume(), -10000);
    pRing->ToggleMute();
    EXPECT_EQ(pRing->GetVolume(), -1505);
    EXPECT_TRUE(pRing->SetVolume(100));
    EXPECT_EQ(m_pQueue->gain, 1.0f);

    DirectSoundStream bare;
    EXPECT_FALSE(bare.SetVolume(50));
    EXPECT_FALSE(bare.Play());
    EXPECT_TRUE(m_Log.Contains("DirectSoundStream == Can't play!"));
}

// The feeder writes while the watcher stops the stream at the end of its data
// and the player starts it again: the counts stay whole (the thread sanitizer
// build checks every access).
TEST_F(DirectSoundStreamTest, FeederWatcherAndPlayerShareTheRing)
{
    auto pRing = MakeRing();
    m_Now = 1u << 30; // the time always covers the data
    std::atomic<bool> bDone{false};
    std::thread feeder([&] {
        while (!bDone) {
            const unsigned free = pRing->GetAvailableSize();
            EXPECT_LE(free, kRing);
            if (free >= 4096)
                Write(*pRing, 4096);
            m_pQueue->Drain();
        }
    });
    std::thread watcher([&] {
        while (!bDone)
            pRing->WatchStep();
    });
    for (int i = 0; i < 500; ++i) {
        pRing->Play();
        std::this_thread::yield();
        if (i % 3 == 0)
            pRing->Stop();
    }
    bDone = true;
    feeder.join();
    watcher.join();
    EXPECT_LE(pRing->GetAvailableSize(), kRing);
}

TEST_F(DirectSoundStreamTest, OnTheNullDeviceEightyKilobytesPlayOutAndFinish)
{
    ASSERT_EQ(InitDirectSound(nullptr, 1), S_OK);
    DirectSoundStream ring([this] { return m_Now.load(); });
    ASSERT_TRUE(ring.Create(GetDirectSound(), StereoFormat()));
    EXPECT_EQ(ring.GetBufferSize(), kRing);
    std::vector<BYTE> data(40960, 0);
    for (std::size_t i = 0; i < data.size(); i += 2)
        data[i + 1] = static_cast<BYTE>(i % 64); // a quiet saw
    ASSERT_TRUE(ring.AddSoundData(data.data(), 40960));
    ASSERT_TRUE(ring.AddSoundData(data.data(), 40960));
    EXPECT_EQ(ring.GetAvailableSize(), kRing - 81920);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ring.Play());
    // The clock says the time is up at once: the source decides.
    m_Now += 465;
    while (!ring.IsFinished() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        ring.WatchStep();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("81920 bytes on the null device: finished %.3f s after Play (0.464 s of sound)\n", seconds);
    EXPECT_TRUE(ring.IsFinished());
    EXPECT_FALSE(ring.IsPlaying());
    EXPECT_GE(seconds, 0.40);
    EXPECT_EQ(ring.GetAvailableSize(), kRing);
}
