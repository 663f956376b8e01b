// The content synthesiser: loops (wrapped notes and reverb, folded noise,
// drones), glides, and its noise source.
#include "Synth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double Energy(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return sum;
}
} // namespace

TEST(SynthTest, NotesAndReverbPastTheEndOfALoopComeBackAtItsStart)
{
    for (const bool bLoop : {true, false}) {
        SCOPED_TRACE(bLoop);
        Content::CSoundBuffer sound(44100, 44100);
        // A bell struck 0.2 s before the end rings on for seconds.
        sound.AddNote(Content::BellVoice(440.0f), 0.8f, 0.1f, 0.5f, 0.0f, bLoop);
        const double start = Energy(sound.Left(), 0, 4410);
        EXPECT_EQ(start > 1.0, bLoop);
        Content::CSoundBuffer dry(44100, 44100);
        dry.AddNote(Content::MarimbaVoice(440.0f), 0.9f, 0.05f, 0.5f, 0.0f, false);
        const double before = Energy(dry.Left(), 0, 4410);
        dry.AddReverb(1.0f, 0.86f, 0.3f, bLoop);
        EXPECT_EQ(Energy(dry.Left(), 0, 4410) > before + 1e-3, bLoop);
    }
}

TEST(SynthTest, FilteredNoiseIsDarkerThanWhiteAndFollowsItsSeed)
{
    Content::CFilteredNoise low(5, 500.0f, 0.7f, 44100);
    Content::CFilteredNoise same(5, 500.0f, 0.7f, 44100);
    Content::CFilteredNoise other(6, 500.0f, 0.7f, 44100);
    double level = 0.0;
    double change = 0.0;
    float previous = 0.0f;
    bool bDiffers = false;
    for (int i = 0; i < 44100; ++i) {
        const float sample = low.NextLowPass();
        EXPECT_EQ(sample, same.NextLowPass());
        bDiffers = bDiffers || sample != other.NextLowPass();
        ASSERT_LT(std::fabs(sample), 4.0f);
        level += static_cast<double>(sample) * sample;
        change += static_cast<double>(sample - previous) * (sample - previous);
        previous = sample;
    }
    EXPECT_TRUE(bDiffers);
    // White noise changes by about its own level from sample to sample; a
    // 500 Hz low-pass by far less.
    EXPECT_LT(change / level, 0.05);
}

// The loop tools: a folded buffer joins where the sound went on, a drone's two
// ends meet; and a glide rises onto its note within its time.
TEST(SynthTest, FoldedLoopsAndDronesJoinAndGlidesSettleOnTheirNote)
{
    Content::CNoiseVoice rush;
    rush.cutoff = rush.cutoffEnd = 2000.0f;
    rush.envelope = {0.001f, 1.0f, 1.0f, 0.01f};
    Content::CSoundBuffer loop(44100 + 4410, 44100);
    loop.AddNoise(rush, 0.0f, 1.1f, 1.0f, 0.0f, false);
    const float beforeFold = loop.Left()[44100];
    loop.FoldLoop(4410);
    ASSERT_EQ(loop.GetFrames(), 44100u);
    // The first sample is nearly the one that followed the loop's last.
    EXPECT_NEAR(loop.Left()[0], beforeFold, 0.01f * std::fabs(beforeFold) + 1e-3f);
    // The crossfade keeps the level: no dip where the two ends overlap.
    const double overlap = Energy(loop.Left(), 0, 4410);
    const double rest = Energy(loop.Left(), 4410, 8820);
    EXPECT_NEAR(overlap / rest, 1.0, 0.25);

    // 61.3 Hz does not fit 0.75 s: the drone is tuned to whole cycles.
    Content::CSoundBuffer drone(33075, 44100);
    Content::CVoice hum;
    hum.frequency = 61.3f;
    hum.partials = {{1.0f, 1.0f}, {2.0f, 0.5f}};
    drone.AddDrone(hum, 0.5f, 0.0f);
    const float step = std::fabs(drone.Left()[0] - drone.Left().back());
    EXPECT_LT(step, 2.0f * std::fabs(drone.Left()[1] - drone.Left()[0]) + 1e-4f);

    // A drop's plink: 0.55 x its pitch at the start, its pitch after 30 ms.
    Content::CSoundBuffer drop(8820, 44100);
    Content::CVoice plink;
    plink.frequency = 1500.0f;
    plink.partials = {{1.0f, 1.0f}};
    plink.envelope = {0.0005f, 10.0f, 1.0f, 0.01f};
    plink.glideFrom = 0.55f;
    plink.glideTime = 0.03f;
    drop.AddNote(plink, 0.0f, 0.19f, 0.5f, 0.0f, false);
    const auto crossings = [&](std::size_t from, std::size_t to) {
        int count = 0;
        for (std::size_t i = from + 1; i < to; ++i)
            count += (drop.Left()[i - 1] < 0.0f) != (drop.Left()[i] < 0.0f);
        return count * 44100.0 / 2.0 / static_cast<double>(to - from);
    };
    EXPECT_NEAR(crossings(0, 220), 1500.0 * 0.6, 200.0);
    EXPECT_NEAR(crossings(2205, 6615), 1500.0, 30.0);
}
