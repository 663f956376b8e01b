/*
 * Builds stereo sound in a CSoundBuffer, which holds two float channels of equal length at one
 * rate. Notes sum sine partials, noise voices pass xorshift white noise through a state-variable
 * filter, and drones fit whole cycles into the buffer. All three add into the channels with
 * equal-power panning; notes and noise go through MixMono, which can wrap past the end. The buffer
 * can then be folded into a loop, given a comb and all-pass reverb, centred, scaled and measured,
 * and finally read out interleaved or as mono.
 */
#include "Synth.h"

#include "Noise.h"

#include <algorithm>
#include <cmath>

namespace Content
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

// A comb filter with a one-pole low-pass in its feedback (Schroeder/Moorer).
class CComb
{
public:
    explicit CComb(std::size_t length) : m_Line(length, 0.0f) {}
    // Returns the sample written one line length ago. The feedback path is low-passed by damping:
    // a damping of 0 keeps every frequency, and values near 1 dull the repeats.
    float Process(float input, float feedback, float damping)
    {
        const float out = m_Line[m_At];
        // m_Store is a one-pole low-pass state that carries over from one sample to the next.
        m_Store = out * (1.0f - damping) + m_Store * damping;
        m_Line[m_At] = input + m_Store * feedback;
        m_At = (m_At + 1) % m_Line.size();
        return out;
    }

private:
    std::vector<float> m_Line;
    std::size_t m_At = 0;
    float m_Store = 0.0f;
};

class CAllPass
{
public:
    explicit CAllPass(std::size_t length) : m_Line(length, 0.0f) {}
    float Process(float input)
    {
        const float delayed = m_Line[m_At];
        // The gain is fixed at 0.5, and the output is the delayed value minus the input.
        const float out = delayed - input;
        m_Line[m_At] = input + delayed * 0.5f;
        m_At = (m_At + 1) % m_Line.size();
        return out;
    }

private:
    std::vector<float> m_Line;
    std::size_t m_At = 0;
};
// Adds a mono source to the buffer from start for the given seconds, panned
// with equal power; with bLoop what falls past the end wraps to the start.
// source(i, t) gives the sample i frames (t seconds) into the sound.
template <typename Source>
void MixMono(std::vector<float>& left, std::vector<float>& right, int rate, float start, float seconds, float gain,
    float pan, bool bLoop, Source source)
{
    const std::size_t frames = left.size();
    // The frame count truncates while the start frame rounds; a start of 0.5 s at 44100 gives
    // frame 22050.
    const std::size_t count = static_cast<std::size_t>(static_cast<double>(seconds) * rate);
    const std::size_t first = static_cast<std::size_t>(std::llround(static_cast<double>(start) * rate));
    // A pan of -1 maps to angle 0 (all left), 0 maps to a quarter pi (0.707 on each side) and 1
    // maps to half pi (all right), so left squared plus right squared stays equal to gain squared.
    const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * 0.25f * static_cast<float>(kTwoPi / 2.0);
    const float leftGain = gain * std::cos(angle);
    const float rightGain = gain * std::sin(angle);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = first + i;
        if (at >= frames) {
            if (!bLoop)
                break;
            // Only with bLoop: frame frames+5 lands on frame 5 and adds to what is already there.
            at %= frames;
        }
        // The source sees its own frame i and its own time, not the buffer position, so wrapping
        // does not change the sound.
        const float sample = source(i, static_cast<float>(static_cast<double>(i) / static_cast<double>(rate)));
        left[at] += sample * leftGain;
        right[at] += sample * rightGain;
    }
}
} // namespace

float CEnvelope::Level(float t, float length) const
{
    if (t < 0.0f)
        return 0.0f;
    // The level rises linearly from 0 to 1 over the attack and then decays exponentially towards
    // sustain, with decay as the time constant.
    const auto held = [this](float time) {
        if (time < attack)
            return time / attack;
        const float since = time - attack;
        // The max keeps a decay of 0 from dividing by zero.
        return sustain + (1.0f - sustain) * std::exp(-since / std::max(decay, 1e-4f));
    };
    if (t < length)
        return held(t);
    // After length, the release fades from the level reached at length; a release of 2.5 leaves
    // about 37 % after 2.5 s.
    return held(length) * std::exp(-(t - length) / std::max(release, 1e-4f));
}

CVoice BellVoice(float frequency)
{
    CVoice voice;
    voice.frequency = frequency;
    // Partials of a struck bar or small bell; the high ones die first, so the
    // attack has a bright shimmer and the ring is nearly pure.
    voice.partials = {{1.0f, 1.0f, 2.6f}, {2.0f, 0.18f, 1.4f}, {2.76f, 0.22f, 0.9f}, {5.40f, 0.08f, 0.35f},
        {8.93f, 0.1f, 0.2f}, {13.34f, 0.05f, 0.1f}};
    voice.envelope = {0.004f, 3.0f, 0.0f, 2.5f};
    return voice;
}

CVoice MarimbaVoice(float frequency)
{
    CVoice voice;
    voice.frequency = frequency;
    voice.partials = {{1.0f, 1.0f, 0.9f}, {3.93f, 0.12f, 0.18f}, {9.2f, 0.02f, 0.05f}};
    voice.envelope = {0.006f, 1.2f, 0.0f, 0.4f};
    return voice;
}

CVoice PadVoice(float frequency)
{
    CVoice voice;
    voice.frequency = frequency;
    // Detuned pairs beat slowly; no partial above the fourth keeps it dark.
    voice.partials = {{1.0f, 1.0f}, {1.003f, 0.7f}, {2.0f, 0.25f}, {2.004f, 0.2f}, {3.0f, 0.08f}, {4.0f, 0.03f}};
    voice.envelope = {2.5f, 2.0f, 0.8f, 3.0f};
    voice.vibratoRate = 0.2f;
    voice.vibratoDepth = 0.0015f;
    return voice;
}

CStateVariableFilter::CStateVariableFilter(float cutoff, float resonance, int rate)
    : m_Rate(rate), m_K(1.0 / std::max(resonance, 0.2f))
{
    SetCutoff(cutoff);
}

void CStateVariableFilter::SetCutoff(float cutoff)
{
    // Prewarped so that the centre lands where it is asked for; tan() runs off
    // towards half the rate.
    const double g = std::tan(kTwoPi * 0.5 * std::clamp(static_cast<double>(cutoff), 1.0, 0.45 * m_Rate) / m_Rate);
    // These are the coefficients of a trapezoidal state-variable filter. They depend only on g and
    // k, so SetCutoff can retune the filter without touching its state.
    m_A1 = 1.0 / (1.0 + g * (g + m_K));
    m_A2 = g * m_A1;
    m_A3 = g * m_A2;
}

void CStateVariableFilter::Process(float input)
{
    // m_Ic1 and m_Ic2 hold the state of the two integrators between samples.
    const double v3 = input - m_Ic2;
    const double v1 = m_A1 * m_Ic1 + m_A2 * v3;
    const double v2 = m_Ic2 + m_A2 * m_Ic1 + m_A3 * v3;
    m_Ic1 = 2.0 * v1 - m_Ic1;
    m_Ic2 = 2.0 * v2 - m_Ic2;
    m_LowOut = static_cast<float>(v2);
    // The band output peaks at q; scaled by 1/q it peaks at 1 whatever the q.
    m_BandOut = static_cast<float>(m_K * v1);
}

CFilteredNoise::CFilteredNoise(std::uint64_t seed, float cutoff, float resonance, int rate)
    : m_State(seed * 0x9E3779B97F4A7C15ull + 1), m_Filter(cutoff, resonance, rate)
{
}

void CFilteredNoise::Step()
{
    m_State ^= m_State << 13;
    m_State ^= m_State >> 7;
    m_State ^= m_State << 17;
    // The top 24 bits divided by 2^23 span 0..2, and subtracting 1 gives white noise in -1..1.
    const float white = static_cast<float>(m_State >> 40) / static_cast<float>(1ull << 23) - 1.0f;
    m_Filter.Process(white);
}

float CFilteredNoise::NextLowPass()
{
    Step();
    return m_Filter.LowPass();
}

float CFilteredNoise::NextBandPass()
{
    Step();
    return m_Filter.BandPass();
}

CSoundBuffer::CSoundBuffer(std::size_t frames, int rate) : m_Left(frames, 0.0f), m_Right(frames, 0.0f), m_Rate(rate) {}

void CSoundBuffer::AddNote(const CVoice& voice, float start, float length, float gain, float pan, bool bLoop)
{
    const double rate = m_Rate;
    // Each partial keeps its own running phase, so vibrato and glide bend the pitch without jumps
    // in the waveform.
    std::vector<double> phases(voice.partials.size(), 0.0);
    // The note is rendered for its length plus the envelope's Tail(), so the release is heard.
    MixMono(m_Left, m_Right, m_Rate, start, length + voice.envelope.Tail(), gain, pan, bLoop, [&](std::size_t, float t) {
        double bend = 1.0 + voice.vibratoDepth * std::sin(kTwoPi * voice.vibratoRate * t);
        // The glide settles to within 5 % of its span by glideTime.
        if (voice.glideTime > 0.0f)
            bend *= 1.0 + (voice.glideFrom - 1.0) * std::exp(-3.0 * t / voice.glideTime);
        double sample = 0.0;
        for (std::size_t p = 0; p < voice.partials.size(); ++p) {
            const CPartial& partial = voice.partials[p];
            const double frequency = voice.frequency * partial.ratio * bend;
            // Partials at or above 0.45 times the rate are skipped; at 44100 that silences
            // anything from 19845 Hz up.
            if (frequency >= rate * 0.45)
                continue;
            phases[p] += kTwoPi * frequency / rate;
            // A partial decay of 0 means the partial does not decay on its own.
            const double decay = partial.decay > 0.0f ? std::exp(-t / partial.decay) : 1.0;
            sample += partial.gain * decay * std::sin(phases[p]);
        }
        return static_cast<float>(sample * voice.envelope.Level(t, length));
    });
}

void CSoundBuffer::AddNoise(const CNoiseVoice& voice, float start, float length, float gain, float pan, bool bLoop)
{
    CFilteredNoise noise(voice.seed, voice.cutoff, voice.resonance, m_Rate);
    // The swell noise gets a seed derived from the voice seed, kept apart from the filter's own
    // random state.
    const std::uint32_t swellSeed = static_cast<std::uint32_t>(voice.seed * 2654435761u);
    MixMono(m_Left, m_Right, m_Rate, start, length + voice.envelope.Tail(), gain, pan, bLoop, [&](std::size_t i, float t) {
        // The sweep is geometric, as pitch is heard; the filter is retuned every 32 samples.
        if (voice.cutoffEnd != voice.cutoff && i % 32 == 0) {
            const float through = std::min(t / std::max(length, 1e-4f), 1.0f);
            // With through = 0.5 on a sweep from 200 to 800 Hz, the cutoff is 200 × 4^0.5 = 400
            // Hz, the geometric midpoint.
            noise.SetCutoff(voice.cutoff * std::pow(voice.cutoffEnd / voice.cutoff, through));
        }
        float level = voice.envelope.Level(t, length);
        if (voice.amDepth > 0.0f) {
            // A pulse per cycle, sharper than a sine: a wingbeat's push.
            const float pulse = 0.5f + 0.5f * static_cast<float>(std::sin(kTwoPi * voice.amRate * t));
            // An amDepth of 1 swings the level between 0 and 1; a depth of 0.3 swings it between
            // 0.7 and 1.
            level *= 1.0f - voice.amDepth + voice.amDepth * pulse * pulse;
        }
        if (voice.swellDepth > 0.0f) {
            const float swell = 0.5f + 0.5f * Fbm2(t * voice.swellRate, 0.5f, 3, swellSeed);
            // The swell is clamped to 0..1, so a depth of 0.5 keeps the level between half and
            // full.
            level *= 1.0f - voice.swellDepth + voice.swellDepth * std::clamp(swell, 0.0f, 1.0f);
        }
        return (voice.bBandPass ? noise.NextBandPass() : noise.NextLowPass()) * level;
    });
}

void CSoundBuffer::AddDrone(const CVoice& voice, float gain, float pan)
{
    const std::size_t frames = GetFrames();
    const double seconds = static_cast<double>(frames) / m_Rate;
    const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * 0.25f * static_cast<float>(kTwoPi / 2.0);
    for (const CPartial& partial : voice.partials) {
        // Rounds each partial to a whole number of cycles over the buffer so that its end meets
        // its start. For example, 440 Hz over 1.5 s gives exactly 660 cycles, and every partial
        // gets at least one cycle.
        const double cycles = std::max(1.0, std::round(voice.frequency * partial.ratio * seconds));
        // The alias limit is checked on the rounded frequency, the one actually played.
        if (cycles / seconds >= m_Rate * 0.45)
            continue;
        for (std::size_t i = 0; i < frames; ++i) {
            const float sample = gain * partial.gain *
                static_cast<float>(std::sin(kTwoPi * cycles * static_cast<double>(i) / static_cast<double>(frames)));
            m_Left[i] += sample * std::cos(angle);
            m_Right[i] += sample * std::sin(angle);
        }
    }
}

void CSoundBuffer::FoldLoop(std::size_t overlap)
{
    // The overlap is at most half the buffer, so the part cut from the end never reaches into the
    // head it is mixed into.
    overlap = std::min(overlap, GetFrames() / 2);
    const std::size_t length = GetFrames() - overlap;
    for (std::vector<float>* pChannel : {&m_Left, &m_Right}) {
        std::vector<float>& channel = *pChannel;
        for (std::size_t i = 0; i < overlap; ++i) {
            // This is a quarter-sine crossfade: the head fades in with sin while the tail, cut off
            // below, fades out with cos, so their powers sum to 1. With 1000 frames and an overlap
            // of 100, frames 900..999 are mixed into 0..99 and the buffer ends at 900.
            const double angle = 0.25 * kTwoPi * (static_cast<double>(i) + 0.5) / static_cast<double>(overlap);
            channel[i] = static_cast<float>(channel[i] * std::sin(angle) + channel[length + i] * std::cos(angle));
        }
        channel.resize(length);
    }
}

void CSoundBuffer::AddReverb(float wet, float roomSize, float damping, bool bLoop)
{
    // Delay lengths at 44.1 kHz, a little longer on the right for width.
    static const std::size_t combLengths[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const std::size_t allPassLengths[] = {556, 441, 341, 225};
    // The delay lengths are scaled to the rate; at 48000 the 1116 comb becomes 1214.
    const double scale = m_Rate / 44100.0;
    std::vector<float>* channels[] = {&m_Left, &m_Right};
    for (int c = 0; c < 2; ++c) {
        std::vector<CComb> combs;
        std::vector<CAllPass> allPasses;
        for (std::size_t length : combLengths)
            combs.emplace_back(static_cast<std::size_t>((length + 23 * c) * scale));
        for (std::size_t length : allPassLengths)
            allPasses.emplace_back(static_cast<std::size_t>((length + 23 * c) * scale));
        std::vector<float>& dry = *channels[c];
        std::vector<float> out(dry.size(), 0.0f);
        // With bLoop the buffer runs through twice and only the second pass is kept, so the
        // filters enter that pass full of the end's reverb and the loop seam carries the tail.
        const int passes = bLoop ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (std::size_t i = 0; i < dry.size(); ++i) {
                // The input is scaled by 0.015 before it reaches the combs.
                const float input = dry[i] * 0.015f;
                float sum = 0.0f;
                for (CComb& comb : combs)
                    sum += comb.Process(input, roomSize, damping);
                for (CAllPass& allPass : allPasses)
                    sum = allPass.Process(sum);
                // The last pass is the one kept: its start has the end's tail.
                if (pass == passes - 1)
                    out[i] = sum;
            }
        }
        for (std::size_t i = 0; i < dry.size(); ++i)
            dry[i] += wet * out[i];
    }
}

void CSoundBuffer::RemoveDc()
{
    for (std::vector<float>* pChannel : {&m_Left, &m_Right}) {
        double sum = 0.0;
        for (float sample : *pChannel)
            sum += sample;
        // The max guards against dividing by zero when a channel is empty.
        const float mean = static_cast<float>(sum / static_cast<double>(std::max<std::size_t>(pChannel->size(), 1)));
        for (float& sample : *pChannel)
            sample -= mean;
    }
}

void CSoundBuffer::Scale(float gain)
{
    for (std::vector<float>* pChannel : {&m_Left, &m_Right})
        for (float& sample : *pChannel)
            sample *= gain;
}

float CSoundBuffer::Peak() const
{
    float peak = 0.0f;
    for (const std::vector<float>* pChannel : {&m_Left, &m_Right})
        for (float sample : *pChannel)
            peak = std::max(peak, std::fabs(sample));
    return peak;
}

float CSoundBuffer::Rms() const
{
    double sum = 0.0;
    for (const std::vector<float>* pChannel : {&m_Left, &m_Right})
        for (float sample : *pChannel)
            sum += static_cast<double>(sample) * sample;
    // The RMS is taken over the samples of both channels together, and an empty buffer gives 0.
    return static_cast<float>(std::sqrt(sum / static_cast<double>(std::max<std::size_t>(2 * GetFrames(), 1))));
}

std::vector<float> CSoundBuffer::Interleaved() const
{
    // The samples go in the order L, R, L, R, the layout EncodeOggVorbis expects for two channels.
    std::vector<float> out(2 * GetFrames());
    for (std::size_t i = 0; i < GetFrames(); ++i) {
        out[2 * i] = m_Left[i];
        out[2 * i + 1] = m_Right[i];
    }
    return out;
}

std::vector<float> CSoundBuffer::Mono() const
{
    std::vector<float> out(GetFrames());
    for (std::size_t i = 0; i < GetFrames(); ++i)
        out[i] = 0.5f * (m_Left[i] + m_Right[i]);
    return out;
}

} // namespace Content
