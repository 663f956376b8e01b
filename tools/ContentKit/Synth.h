// A small synthesiser for the content's sounds: oscillators, envelopes,
// filtered noise (with swept filters and amplitude modulation) and a simple
// stereo reverb, all deterministic. Sounds are
// rendered into a CSoundBuffer (stereo float frames); a buffer can be treated
// as a loop, so that notes and reverb tails past its end wrap to its start.
//
//   Content::CSoundBuffer music(44100 * 90, 44100);
//   Content::CVoice bell = Content::BellVoice(523.25f);
//   music.AddNote(bell, 12.0f, 2.5f, 0.3f, -0.2f); // start s, length s, gain, pan
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Content
{

// Attack, decay and release in seconds; sustain level 0..1. Exponential decay
// towards the sustain level, linear attack, exponential release.
struct CEnvelope
{
    float attack = 0.01f;
    float decay = 0.3f;
    float sustain = 0.7f;
    float release = 0.5f;
    // Level at t seconds after the start of a note held for length seconds.
    float Level(float t, float length) const;
    float Tail() const { return release * 4.0f; }
};

// One partial of a tone: frequency ratio to the fundamental, gain, and its own
// decay time (0: follows the envelope only).
struct CPartial
{
    float ratio = 1.0f;
    float gain = 1.0f;
    float decay = 0.0f;
};

// A pitched sound: partials under an envelope, with an optional slow vibrato
// and a glide that starts at glideFrom x the frequency and settles on it
// within glideTime seconds (a drop's bubble falling onto its note, a bird's
// chirp).
struct CVoice
{
    float frequency = 440.0f;
    std::vector<CPartial> partials;
    CEnvelope envelope;
    float vibratoRate = 0.0f;
    float vibratoDepth = 0.0f; // fraction of the frequency
    float glideFrom = 1.0f;
    float glideTime = 0.0f;
};

// Filtered noise under an envelope: the filter's centre moves from cutoff to
// cutoffEnd over the note; amRate/amDepth pulse the level (a wingbeat), and
// swellRate/swellDepth let it rise and fall slowly at random (gusts, a
// waterfall's surge).
struct CNoiseVoice
{
    std::uint64_t seed = 1;
    float cutoff = 1000.0f;
    float cutoffEnd = 1000.0f;
    float resonance = 0.7f;
    bool bBandPass = false;
    CEnvelope envelope;
    float amRate = 0.0f;
    float amDepth = 0.0f;
    float swellRate = 0.0f;
    float swellDepth = 0.0f;
};

// Mallet tones: a bell (inharmonic, long ring) and a marimba (woody, short).
CVoice BellVoice(float frequency);
CVoice MarimbaVoice(float frequency);
// A soft pad: a few detuned harmonics with slow attack and release.
CVoice PadVoice(float frequency);

// A two-pole state-variable filter in its trapezoidal form, tuned exactly at
// its centre and stable up to near half the rate however low its q. The
// band-pass peaks at 1 at the centre and falls 6 dB an octave on either side
// far from it (by 1 / sqrt(1 + q^2 (r - 1/r)^2) at r times the centre); the
// low-pass passes 1 below the cutoff, q at it, and falls 12 dB an octave above.
class CStateVariableFilter
{
public:
    CStateVariableFilter(float cutoff, float resonance, int rate);
    void SetCutoff(float cutoff);
    // Feeds one sample; LowPass() and BandPass() are then its outputs.
    void Process(float input);
    float LowPass() const { return m_LowOut; }
    float BandPass() const { return m_BandOut; }

private:
    int m_Rate;
    double m_K;
    double m_A1 = 0.0;
    double m_A2 = 0.0;
    double m_A3 = 0.0;
    double m_Ic1 = 0.0;
    double m_Ic2 = 0.0;
    float m_LowOut = 0.0f;
    float m_BandOut = 0.0f;
};

// Uniform white noise in -1..1 from a seed, through a state-variable filter.
class CFilteredNoise
{
public:
    CFilteredNoise(std::uint64_t seed, float cutoff, float resonance, int rate);
    void SetCutoff(float cutoff) { m_Filter.SetCutoff(cutoff); }
    // Low-pass and band-pass outputs of the next sample.
    float NextLowPass();
    float NextBandPass();

private:
    void Step();
    std::uint64_t m_State;
    CStateVariableFilter m_Filter;
};

class CSoundBuffer
{
public:
    CSoundBuffer(std::size_t frames, int rate);

    std::size_t GetFrames() const { return m_Left.size(); }
    int GetRate() const { return m_Rate; }
    std::vector<float>& Left() { return m_Left; }
    std::vector<float>& Right() { return m_Right; }
    const std::vector<float>& Left() const { return m_Left; }
    const std::vector<float>& Right() const { return m_Right; }

    // Adds a note; with bLoop set, what falls past the end wraps to the start.
    void AddNote(const CVoice& voice, float start, float length, float gain, float pan, bool bLoop = true);
    void AddNoise(const CNoiseVoice& voice, float start, float length, float gain, float pan, bool bLoop = true);
    // A tone held through the whole buffer with no envelope, each partial
    // tuned to whole cycles of the buffer so that it loops without a seam.
    void AddDrone(const CVoice& voice, float gain, float pan);
    // Turns a buffer rendered overlap frames longer than the loop into the
    // loop: its last overlap frames fade in over its first ones (equal power,
    // for sounds whose two ends are unrelated, as noise is), and it is cut to
    // length. The sample before the joint and the one after it are then
    // neighbours of the original sound.
    void FoldLoop(std::size_t overlap);
    // A stereo reverb (parallel combs and series all-passes); with bLoop the
    // buffer is run through twice, so the tail of the end rings into the start.
    void AddReverb(float wet, float roomSize, float damping, bool bLoop = true);
    // Removes the mean of each channel.
    void RemoveDc();
    // Scales both channels by gain.
    void Scale(float gain);
    float Peak() const;
    float Rms() const;
    // Interleaved frames.
    std::vector<float> Interleaved() const;
    // The two channels' mean.
    std::vector<float> Mono() const;

private:
    std::vector<float> m_Left;
    std::vector<float> m_Right;
    int m_Rate;
};

} // namespace Content
