// Rounds of play, stop and destroy on the streaming ring, the Ogg stream and
// the file player, each with its threads at work; meant for the thread
// sanitizer build (-DMIREL_TSAN=ON), where any race or lock-order fault ends
// the test. MIREL_STRESS_ROUNDS sets the number of rounds.
#include "audio/DirectShowObject.h"
#include "audio/DirectSoundSetup.h"
#include "audio/DirectSoundStream.h"
#include "audio/OggStream.h"

#include "platform/crand.h"

#include "HeadlessEngine.h"
#include "TestEnvironment.h"
#include "TestSounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
// Without MIREL_STRESS_ROUNDS: 1000 rounds, or as many as two minutes hold
// but 100 at the least. A round is a few dozen hand-overs between threads
// (each object's worker started, woken and joined; the engine's service
// thread), and on a busy machine each waits its turn for a processor: there
// 1000 rounds took over ten minutes on a few seconds of processor time.
class CRounds
{
public:
    CRounds()
    {
        if (const char* pValue = std::getenv("MIREL_STRESS_ROUNDS"))
            m_Exact = std::atoi(pValue);
    }
    bool More(int done) const
    {
        if (m_Exact >= 0)
            return done < m_Exact;
        return done < 1000 && (done < 100 || std::chrono::steady_clock::now() < m_End);
    }

private:
    int m_Exact = -1;
    std::chrono::steady_clock::time_point m_End = std::chrono::steady_clock::now() + std::chrono::minutes(2);
};

// 0 to 3 ms, so each round stops and destroys at another point of the threads' work.
void Jitter()
{
    std::this_thread::sleep_for(std::chrono::microseconds(CRand() % 3000));
}

class MusicFallbackStressTest : public CTempDirTest
{
protected:
    void TearDown() override
    {
        ResetDirectSoundForTests();
        CTempDirTest::TearDown();
    }

    CLogLines m_Log;
    CHeadlessEngine m_Engine{"MusicFallbackStressTest.log", &m_Log};
};
} // namespace

TEST_F(MusicFallbackStressTest, PlayStopAndDestroyRounds)
{
    ASSERT_EQ(InitDirectSound(nullptr, 1), S_OK);
    CSRand(27);
    const std::string ogg = MakeOggSine(440.0, 0.3);
    const std::string wavPath = TempPath("tone.wav");
    std::ofstream(wavPath, std::ios::binary) << MakeWavSine(440.0, 0.05);
    const std::vector<BYTE> chunk(8192, 0);
    const CRounds rounds;
    int round = 0;
    for (; rounds.More(round); ++round) {
        {
            DirectSoundStream ring;
            ASSERT_TRUE(ring.Create(GetDirectSound(), {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}));
            ring.AddSoundData(chunk.data(), 8192);
            ASSERT_TRUE(ring.Play());
            Jitter();
            ring.AddSoundData(chunk.data(), 8192);
            if (round % 2)
                ring.Stop();
        }
        {
            auto pStream = std::make_shared<Ogre::MemoryDataStream>(ogg.size());
            std::memcpy(pStream->getPtr(), ogg.data(), ogg.size());
            COggStream stream;
            ASSERT_TRUE(stream.Init());
            ASSERT_TRUE(stream.Open(pStream));
            ASSERT_TRUE(stream.Play(round % 3 == 0));
            Jitter();
            if (round % 2)
                stream.Stop();
            stream.Play(false);
            Jitter();
        }
        {
            DirectShowObject file;
            ASSERT_TRUE(file.Init());
            ASSERT_TRUE(file.Open(Utf8ToUtf16(wavPath)));
            ASSERT_TRUE(file.Play(round % 3 == 0));
            Jitter();
            if (round % 2)
                file.Stop();
            file.Play(false);
            Jitter();
        }
    }
    RecordProperty("Rounds", round);
    std::printf("%d rounds\n", round);
    EXPECT_FALSE(m_Log.Contains("FAILED"));
}
