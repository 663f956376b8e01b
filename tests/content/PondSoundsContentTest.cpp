// The pond's sound effects as the renderer gets them from Resources.dat,
// decoded as it decodes them: format, length, level, and that the loops join
// without a click and the one-shots start at once and end in silence; what
// the ambient and the drops are made of. (The same recipes giving the same
// bytes is ContentRulesTest's.)
#include "FileBytes.h"
#include "SoundSpectrum.h"
#include "ZipArchive.h"

#include "platform/audio/AudioDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
constexpr std::size_t kRate = 44100;
constexpr std::size_t kTenMs = kRate / 100;

double Db(double level)
{
    return 20.0 * std::log10(std::max(level, 1e-12));
}

// One channel's samples in [from, to).
double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double squares = 0.0;
    for (std::size_t i = from; i < to; ++i)
        squares += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(squares / static_cast<double>(std::max<std::size_t>(to - from, 1)));
}
} // namespace

TEST(PondSoundsContentTest, EverySoundIsCleanOggVorbisOfItsShapeAndLevel)
{
    const struct
    {
        const char* m_pName;
        int m_Channels;
        double m_MinSeconds, m_MaxSeconds;
        bool m_bLoop;
    } sounds[] = {
        {"ambient01.ogg", 2, 30.0, 60.0, true},
        {"dragonfly01.ogg", 1, 1.0, 2.0, true},
        {"splash_1_01.ogg", 2, 0.4, 1.2, false},
        {"splash_2_01.ogg", 2, 0.4, 1.2, false},
        {"splash_3_01.ogg", 2, 0.4, 1.2, false},
        {"water_drop_1_01.ogg", 2, 0.15, 0.5, false},
        {"water_drop_2_01.ogg", 2, 0.15, 0.5, false},
        {"water_drop_3_01.ogg", 2, 0.15, 0.5, false},
    };
    const Content::CZipEntries entries =
        Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat"));
    for (const auto& sound : sounds) {
        SCOPED_TRACE(sound.m_pName);
        const auto found = entries.find(sound.m_pName);
        ASSERT_NE(found, entries.end()) << "not in Resources.dat";
        int error = 0;
        std::unique_ptr<IPcmDecoder> pDecoder = OpenPcmDecoder(found->second.data(), found->second.size(), {}, &error);
        ASSERT_TRUE(pDecoder) << error;
        ASSERT_EQ(pDecoder->GetChannels(), sound.m_Channels);
        EXPECT_EQ(pDecoder->GetRate(), static_cast<int>(kRate));
        const std::size_t frames = pDecoder->GetTotalFrames();
        const double seconds = static_cast<double>(frames) / kRate;
        EXPECT_GE(seconds, sound.m_MinSeconds);
        EXPECT_LE(seconds, sound.m_MaxSeconds);

        const std::size_t channels = static_cast<std::size_t>(sound.m_Channels);
        std::vector<std::int16_t> pcm(frames * channels);
        std::size_t done = 0;
        while (const long got = pDecoder->Read(pcm.data() + done * channels, static_cast<long>(frames - done))) {
            ASSERT_GT(got, 0);
            done += static_cast<std::size_t>(got);
        }
        ASSERT_EQ(done, frames);
        ASSERT_GT(frames, 2 * kTenMs);

        for (std::size_t channel = 0; channel < channels; ++channel) {
            SCOPED_TRACE(channel);
            std::vector<float> samples(frames);
            for (std::size_t i = 0; i < frames; ++i)
                samples[i] = pcm[i * channels + channel] / 32768.0f;
            const float peak = *std::max_element(samples.begin(), samples.end(),
                [](float a, float b) { return std::fabs(a) < std::fabs(b); });
            EXPECT_LE(Db(std::fabs(peak)), -1.0);
            double sum = 0.0;
            for (const float sample : samples)
                sum += sample;
            EXPECT_LT(std::fabs(sum / static_cast<double>(frames)), 0.001) << "a DC offset";
            const double level = Db(Rms(samples, 0, frames));
            std::printf("%s channel %zu: %.2f s, peak %.1f dBFS, RMS %.1f dBFS\n", sound.m_pName, channel, seconds,
                Db(std::fabs(peak)), level);

            if (sound.m_bLoop) {
                // Across the joint the sound moves no further than it does in its last 10 ms.
                float largest = 0.0f;
                for (std::size_t i = frames - kTenMs; i < frames; ++i)
                    largest = std::max(largest, std::fabs(samples[i] - samples[i - 1]));
                EXPECT_LE(std::fabs(samples[0] - samples[frames - 1]), largest) << "a click where the loop joins";
                // Never silent: no 10 ms of the loop drops out.
                double quietest = 1.0;
                for (std::size_t from = 0; from + kTenMs <= frames; from += kTenMs)
                    quietest = std::min(quietest, Rms(samples, from, from + kTenMs));
                EXPECT_GT(Db(quietest), level - 20.0);
            } else {
                // A one-shot is heard at once and fades out to nothing before its end.
                EXPECT_GT(Db(Rms(samples, 0, kTenMs)), -40.0);
                EXPECT_LT(Db(Rms(samples, frames - kTenMs, frames)), -60.0);
            }
        }
    }
}

// The ambient stays under the effects and the music: a quiet bed, about -30
// dBFS, that the loudest tenth of a second of every effect stands clearly above.
TEST(PondSoundsContentTest, TheAmbientIsAQuietBedUnderTheEffects)
{
    const Content::CZipEntries entries =
        Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat"));
    // The whole file's level and its loudest 0.1 s, over all channels.
    const auto levels = [&](const char* pName) {
        const std::string& bytes = entries.at(pName);
        int error = 0;
        std::unique_ptr<IPcmDecoder> pDecoder = OpenPcmDecoder(bytes.data(), bytes.size(), {}, &error);
        const std::size_t channels = static_cast<std::size_t>(pDecoder->GetChannels());
        std::vector<std::int16_t> pcm(pDecoder->GetTotalFrames() * channels);
        std::size_t done = 0;
        while (const long got = pDecoder->Read(pcm.data() + done * channels, static_cast<long>(pDecoder->GetTotalFrames() - done)))
            done += static_cast<std::size_t>(std::max(got, 0L));
        std::vector<float> samples(pcm.size());
        for (std::size_t i = 0; i < pcm.size(); ++i)
            samples[i] = pcm[i] / 32768.0f;
        const std::size_t window = 10 * kTenMs * channels;
        double loudest = 0.0;
        for (std::size_t from = 0; from + window <= samples.size(); from += window / 2)
            loudest = std::max(loudest, Rms(samples, from, from + window));
        return std::make_pair(Db(Rms(samples, 0, samples.size())), Db(loudest));
    };
    const double ambient = levels("ambient01.ogg").first;
    EXPECT_NEAR(ambient, -30.0, 3.0);
    for (const char* pEffect : {"dragonfly01.ogg", "splash_1_01.ogg", "splash_2_01.ogg", "splash_3_01.ogg",
             "water_drop_1_01.ogg", "water_drop_2_01.ogg", "water_drop_3_01.ogg"})
        EXPECT_GT(levels(pEffect).second, ambient + 10.0) << pEffect;
}

// A calm garden, not a hiss: the wind, the water and the animals lie low, and
// little is left above 6 kHz.
TEST(PondSoundsContentTest, TheAmbientLiesMostlyBelow4kHz)
{
    const Content::CZipEntries entries =
        Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat"));
    const std::vector<double> power = SoundSpectrum::LongPower(SoundSpectrum::DecodeMono(entries.at("ambient01.ogg")));
    const double below4k = SoundSpectrum::Share(power, 0.0, 4000.0);
    const double above6k = SoundSpectrum::Share(power, 6000.0, 1e9);
    std::printf("ambient01.ogg: %.1f %% below 4 kHz, %.1f %% above 6 kHz\n", 100.0 * below4k, 100.0 * above6k);
    EXPECT_GT(below4k, 0.8);
    EXPECT_LT(above6k, 0.1);
}

// A drop, not a blip: a tick of noise as it meets the water (its first 3 ms
// far less tone-like than its ring), then the ring, whose pitch falls onto its
// note.
TEST(PondSoundsContentTest, ADropStartsWithATickOfNoiseAndItsPitchFalls)
{
    const Content::CZipEntries entries =
        Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat"));
    for (const char* pName : {"water_drop_1_01.ogg", "water_drop_2_01.ogg", "water_drop_3_01.ogg"}) {
        SCOPED_TRACE(pName);
        namespace S = SoundSpectrum;
        const std::vector<float> drop = S::DecodeMono(entries.at(pName));
        ASSERT_GT(drop.size(), kRate / 10);
        const std::size_t ms = kRate / 1000;
        const double tick = S::Flatness(S::Power(drop, 0, 3 * ms, 512));
        const double ring = S::Flatness(S::Power(drop, 20 * ms, 20 * ms, 4096));
        const double early = S::StrongestHz(S::Power(drop, 3 * ms, 10 * ms, 4096));
        const double late = S::StrongestHz(S::Power(drop, 40 * ms, 40 * ms, 4096));
        std::printf("%s: flatness %.3f at the start, %.4f in the ring; %.0f Hz at 3 ms, %.0f Hz at 40 ms\n", pName, tick,
            ring, early, late);
        EXPECT_GT(tick, 0.1);
        EXPECT_GT(tick, 20.0 * ring);
        EXPECT_GT(early, 1.25 * late);
    }
}
