// The built-in music track as the renderer gets it from the splash archive:
// its format and level, that it loops without a seam, and that it is not muffled.
#include "FileBytes.h"
#include "SoundSpectrum.h"
#include "ZipArchive.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioLibraryStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
const std::string& MusicBytes()
{
    static const std::string bytes = [] {
        const Content::CZipEntries entries =
            Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/StartupResources.dat"));
        const auto found = entries.find("music01.ogg");
        return found == entries.end() ? std::string() : found->second;
    }();
    return bytes;
}

// Largest step between neighbouring samples of one channel, and the step
// across the loop's joint (last frame to first).
struct Steps
{
    float largest = 0.0f;
    float joint = 0.0f;
};

Steps StepsOf(const std::vector<float>& stereo, int channel)
{
    const std::size_t frames = stereo.size() / 2;
    Steps steps;
    for (std::size_t i = 1; i < frames; ++i)
        steps.largest = std::max(steps.largest, std::fabs(stereo[i * 2 + channel] - stereo[(i - 1) * 2 + channel]));
    steps.joint = std::fabs(stereo[static_cast<std::size_t>(channel)] - stereo[(frames - 1) * 2 + channel]);
    return steps;
}
} // namespace

TEST(MusicContentTest, TheBuiltInTrackIsCalmStereoMusicAtAModerateLevel)
{
    ASSERT_FALSE(MusicBytes().empty()) << "music01.ogg is not in StartupResources.dat";
    int error = 0;
    std::unique_ptr<IPcmDecoder> pDecoder = OpenPcmDecoder(MusicBytes().data(), MusicBytes().size(), {}, &error);
    ASSERT_TRUE(pDecoder) << error;
    EXPECT_EQ(pDecoder->GetChannels(), 2);
    EXPECT_EQ(pDecoder->GetRate(), 44100);
    const double seconds = static_cast<double>(pDecoder->GetTotalFrames()) / 44100.0;
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 120.0);

    std::vector<std::int16_t> pcm(pDecoder->GetTotalFrames() * 2);
    long done = 0;
    while (const long got = pDecoder->Read(pcm.data() + done * 2, static_cast<long>(pDecoder->GetTotalFrames()) - done)) {
        ASSERT_GT(got, 0);
        done += got;
    }
    ASSERT_EQ(static_cast<std::uint64_t>(done), pDecoder->GetTotalFrames());
    std::vector<float> stereo(pcm.size());
    std::transform(pcm.begin(), pcm.end(), stereo.begin(), [](std::int16_t s) { return s / 32768.0f; });

    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        double sum = 0.0;
        double squares = 0.0;
        float peak = 0.0f;
        for (std::size_t i = static_cast<std::size_t>(channel); i < stereo.size(); i += 2) {
            sum += stereo[i];
            squares += static_cast<double>(stereo[i]) * stereo[i];
            peak = std::max(peak, std::fabs(stereo[i]));
        }
        const double frames = static_cast<double>(stereo.size() / 2);
        EXPECT_LE(20.0 * std::log10(peak), -1.0);
        EXPECT_LT(std::fabs(sum / frames), 0.001); // no DC offset (below -60 dBFS)
        EXPECT_NEAR(20.0 * std::log10(std::sqrt(squares / frames)), -20.0, 2.0);
        // The loop's joint is no larger a step than the music takes elsewhere.
        const Steps steps = StepsOf(stereo, channel);
        EXPECT_LE(steps.joint, steps.largest);
    }
}

TEST(MusicContentTest, TwoLoopsOnTheLoopbackDeviceAreNeverSilentAndHaveNoGapAtTheJoint)
{
    ASSERT_FALSE(MusicBytes().empty());
    UseAudioLoopbackForTests(true);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const HSTREAM stream = BASS_StreamCreateFile(TRUE, MusicBytes().data(), 0, MusicBytes().size(), BASS_SAMPLE_LOOP);
    ASSERT_NE(stream, 0u);
    const std::size_t loopFrames = BASS_ChannelGetLength(stream, BASS_POS_BYTE) / 4;
    ASSERT_TRUE(BASS_ChannelPlay(stream, TRUE));

    // Two loops and a little more, in 10 ms steps; the quietest 100 ms, and the
    // step onto the first frame of a loop against the steps around it.
    const std::size_t chunk = 441;
    const std::size_t total = 2 * loopFrames + 44100;
    std::vector<float> out(2 * chunk);
    double quietest = 1.0;
    double windowSquares = 0.0;
    float aroundJoint = 0.0f;
    float jointStep = 0.0f;
    float previous = 0.0f;
    for (std::size_t done = 0; done < total; done += chunk) {
        ServiceAudioStreams();
        RenderAudioLoopback(out.data(), static_cast<int>(chunk));
        for (std::size_t i = 0; i < chunk; ++i) {
            const std::size_t frame = done + i;
            const float step = std::fabs(out[i * 2] - previous);
            previous = out[i * 2];
            const std::size_t fromJoint = frame % loopFrames;
            if (frame > loopFrames / 2 && fromJoint == 0)
                jointStep = std::max(jointStep, step);
            else if (frame > loopFrames / 2 && (fromJoint < 441 || fromJoint > loopFrames - 441))
                aroundJoint = std::max(aroundJoint, step);
            windowSquares += static_cast<double>(out[i * 2]) * out[i * 2];
        }
        if ((done / chunk) % 10 == 9) {
            quietest = std::min(quietest, std::sqrt(windowSquares / (10.0 * chunk)));
            windowSquares = 0.0;
        }
    }
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    EXPECT_GT(20.0 * std::log10(quietest), -40.0);
    EXPECT_LE(jointStep, aroundJoint);
    EXPECT_EQ(GetAudioStreamStats().underruns, 0u);
    BASS_Free();
}

// The bells' shimmer and a breath of air reach above 5 kHz: a track with
// nothing there sounds muffled. Still a faint share, not a hiss.
TEST(MusicContentTest, TheTrackHasAirAbove5kHz)
{
    ASSERT_FALSE(MusicBytes().empty());
    const std::vector<double> power = SoundSpectrum::LongPower(SoundSpectrum::DecodeMono(MusicBytes()));
    const double above5k = SoundSpectrum::Share(power, 5000.0, 1e9);
    std::printf("music01.ogg: %.2f %% above 5 kHz\n", 100.0 * above5k);
    EXPECT_GT(above5k, 0.005);
    EXPECT_LT(above5k, 0.05);
}
