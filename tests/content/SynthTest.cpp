// The content synthesiser's loop rendering and its noise source.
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
