// The content synthesiser: loops (wrapped notes and reverb, folded noise,
// drones), glides, its filter's response and its noise source.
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

// The filter's steady gain in dB for a sine of the given frequency.
struct CFilterGains
{
    double band;
    double low;
};

CFilterGains MeasureFilter(float centre, float q, double frequency)
{
    constexpr int kRate = 44100;
    Content::CStateVariableFilter filter(centre, q, kRate);
    double input = 0.0;
    double band = 0.0;
    double low = 0.0;
    // Half a second to settle, then a whole second measured.
    for (int i = 0; i < kRate * 3 / 2; ++i) {
        const double sample = std::sin(6.283185307179586 * frequency * i / kRate);
        filter.Process(static_cast<float>(sample));
        if (i < kRate / 2)
            continue;
        input += sample * sample;
        band += static_cast<double>(filter.BandPass()) * filter.BandPass();
        low += static_cast<double>(filter.LowPass()) * filter.LowPass();
    }
    return {10.0 * std::log10(band / input), 10.0 * std::log10(low / input)};
}
} // namespace

// A band-pass passes its band: 0 dB at the centre and, an octave and three
// octaves away, what a two-pole band-pass of its q gives (above the centre at
// least as little, as the response closes to nothing at half the rate). The
// low-q bands are those the pond's ambient is made of; a filter that turns
// into a high-pass there fills it with hiss.
TEST(SynthTest, TheBandPassPassesItsBandAndTheLowPassItsLows)
{
    const struct
    {
        float m_Centre, m_Q;
        double m_OctaveDb, m_ThreeOctavesDb;
    } cases[] = {
        {250.0f, 0.5f, -1.94, -12.18},
        {500.0f, 0.6f, -2.58, -13.68},
        {1000.0f, 4.0f, -15.68, -29.97},
        {1800.0f, 0.9f, -4.51, -17.10},
        {3800.0f, 0.8f, -3.87, -16.09},
        {5200.0f, 0.8f, -3.87, -16.09},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_Centre << " Hz, q " << c.m_Q);
        EXPECT_NEAR(MeasureFilter(c.m_Centre, c.m_Q, c.m_Centre).band, 0.0, 0.3);
        EXPECT_NEAR(MeasureFilter(c.m_Centre, c.m_Q, c.m_Centre / 2.0).band, c.m_OctaveDb, 1.0);
        EXPECT_NEAR(MeasureFilter(c.m_Centre, c.m_Q, c.m_Centre / 8.0).band, c.m_ThreeOctavesDb, 1.0);
        EXPECT_LT(MeasureFilter(c.m_Centre, c.m_Q, c.m_Centre * 2.0).band, c.m_OctaveDb + 0.5);
        const CFilterGains far = MeasureFilter(c.m_Centre, c.m_Q, std::min(c.m_Centre * 8.0, 20000.0));
        EXPECT_LT(far.band, c.m_ThreeOctavesDb + 0.5);
        // The same filter's low-pass: flat three octaves below, -30 dB or less three above.
        EXPECT_NEAR(MeasureFilter(c.m_Centre, c.m_Q, c.m_Centre / 8.0).low, 0.0, 0.5);
        EXPECT_LT(far.low, -30.0);
    }
}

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
