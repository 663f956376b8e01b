// The fallback back ends' sound on the loopback device, which renders only when
// the test asks: the Ogg stream's loop joint and restart, sample by sample, and
// the file player's level.
#include "audio/DirectShowObject.h"
#include "audio/DirectSoundSetup.h"
#include "audio/OggStream.h"


#include "platform/audio/AudioDevice.h"

#include "HeadlessEngine.h"
#include "LoopbackCapture.h"
#include "MemoryStream.h"
#include "ProgramRun.h"
#include "TestEnvironment.h"
#include "TestSounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
class MusicFallbackLoopbackTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        UseAudioLoopbackForTests(true);
        ASSERT_EQ(InitDirectSound(nullptr, 1), S_OK);
    }
    void TearDown() override
    {
        ResetDirectSoundForTests();
        UseAudioLoopbackForTests(false);
        CTempDirTest::TearDown();
    }

    // The left channel of seconds of the stream's output in blocks of 1024
    // frames, from the moment its feeder has filled the ring and started it
    // (the loopback device plays as fast as it is rendered), giving the feeder
    // a moment between blocks.
    static std::vector<float> Render(COggStream& stream, float seconds)
    {
        std::vector<float> left;
        if (!WaitUntil([&] { return stream.IsStarted(); }, 60000)) {
            ADD_FAILURE() << "the feeder did not start the stream";
            return left;
        }
        for (int block = static_cast<int>(seconds * 44100.0f / 1024.0f + 0.5f); block > 0; --block) {
            const std::vector<float> stereo = RenderLoopback(1024);
            for (std::size_t i = 0; i < stereo.size(); i += 2)
                left.push_back(stereo[i]);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return left;
    }

    static std::size_t Onset(const std::vector<float>& samples)
    {
        std::size_t i = 0;
        while (i < samples.size() && std::fabs(samples[i]) < 1e-3f)
            ++i;
        return i;
    }

    CLogLines m_Log;
    CHeadlessEngine m_Engine{"MusicFallbackLoopbackTest.log", &m_Log};
};
} // namespace

TEST_F(MusicFallbackLoopbackTest, ALoopedTrackHasNoGapOrClickAtItsJoint)
{
    // 100 whole periods in 0.25 s.
    COggStream stream;
    ASSERT_TRUE(stream.Init());
    ASSERT_TRUE(stream.Open(StreamOf(MakeOggSine(400.0, 0.25))));
    ASSERT_TRUE(stream.Play(true));
    const std::vector<float> out = Render(stream, 1.3f);
    const std::size_t onset = Onset(out);
    ASSERT_LT(onset, 1024u) << "a start is heard in the first rendered block";
    // A sine of amplitude 0.5 at 400 Hz moves at most 0.029 from one sample to
    // the next; a gap or a click at one of the five joints would show.
    float largestStep = 0.0f;
    std::size_t quietRun = 0, longestQuiet = 0;
    for (std::size_t i = onset + 1; i < out.size(); ++i) {
        largestStep = std::max(largestStep, std::fabs(out[i] - out[i - 1]));
        quietRun = std::fabs(out[i]) < 1e-3f ? quietRun + 1 : 0;
        longestQuiet = std::max(longestQuiet, quietRun);
    }
    std::printf("Looped 0.25 s sine over 1.3 s: largest step between samples %.4f, longest quiet run %zu samples\n",
        largestStep, longestQuiet);
    EXPECT_LT(largestStep, 0.06f);
    EXPECT_LT(longestQuiet, 4u);
    EXPECT_TRUE(stream.IsPlaying());
}

TEST_F(MusicFallbackLoopbackTest, StopThenPlayStartsFromTheFirstSample)
{
    COggStream stream;
    ASSERT_TRUE(stream.Init());
    ASSERT_TRUE(stream.Open(StreamOf(MakeOggSine(330.0, 2.0))));
    ASSERT_TRUE(stream.Play(false));
    const std::vector<float> first = Render(stream, 0.4f);
    ASSERT_TRUE(stream.Stop());
    EXPECT_FALSE(stream.IsPlaying());
    ASSERT_TRUE(stream.Play(false));
    const std::vector<float> again = Render(stream, 0.1f);
    float largest = 0.0f;
    for (std::size_t i = 0; i < again.size(); ++i)
        largest = std::max(largest, std::fabs(again[i] - first[i]));
    EXPECT_LT(largest, 1e-4f) << "the restart is not the track's beginning";
    EXPECT_GT(*std::max_element(again.begin(), again.end()), 0.3f);
}

TEST_F(MusicFallbackLoopbackTest, TheFilePlayerAtVolume50PlaysAtTheAttenuationsGain)
{
    std::ofstream(TempPath("tone.wav"), std::ios::binary) << MakeWavSine(440.0, 2.0);
    DirectShowObject file;
    ASSERT_TRUE(file.Init());
    ASSERT_TRUE(file.Open(Utf8ToUtf16(TempPath("tone.wav"))));
    ASSERT_TRUE(file.SetVolume(50));
    EXPECT_EQ(file.GetVolume(), -1505);
    ASSERT_TRUE(file.Play(false));
    const std::vector<float> out = RenderLoopback(22050);
    // A 0.5 sine has an RMS of 0.3536.
    const double gain = ChannelRms(out, 4410, out.size() / 2, 0) / 0.35355;
    std::printf("The file player at volume 50 (-1505) plays at gain %.4f\n", gain);
    EXPECT_NEAR(gain, 0.177, 0.003);
}
