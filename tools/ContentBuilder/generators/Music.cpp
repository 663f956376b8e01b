// The built-in music track "music01.ogg": calm music for a garden pond, soft
// pads under a slow pentatonic melody of bells and marimba, no drums, and a
// faint breath of air high above them. The
// whole track is rendered as one loop (notes and reverb that ring past the end
// come back in at the start), so it plays looped without a seam.
#include "ContentGenerator.h"
#include "Noise.h"
#include "OggVorbisWriter.h"
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kRate = 44100;
// Seconds per chord and chords per loop: 12 x 8 s = 96 s.
constexpr float kChordTime = 8.0f;
constexpr int kChords = 12;
// Long-term level of the finished track, and the highest peak allowed before
// encoding (the bar is -1 dBFS; Vorbis may overshoot a little).
constexpr float kTargetRms = 0.1f;     // -20 dBFS
constexpr float kPeakLimit = 0.80f;    // about -1.9 dBFS
// The air's level before the track is scaled to its level.
constexpr float kAirGain = 0.045f;

float MidiToFrequency(int note)
{
    return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f);
}

// Cmaj7, Am7, Fmaj7, G add 9: pad voicings around middle C.
const int kChordNotes[4][4] = {{48, 55, 59, 64}, {45, 52, 55, 60}, {41, 48, 52, 57}, {43, 50, 57, 59}};
// C major pentatonic over two octaves from C5.
const int kScale[] = {72, 74, 76, 79, 81, 84, 86, 88};
constexpr int kScaleSize = 8;

class CMusicGenerator : public Content::IContentGenerator
{
public:
    void Run(Content::COutput& output) override
    {
        Content::CSoundBuffer music(static_cast<std::size_t>(kChordTime * kChords * kRate), kRate);
        Content::CRandom random(2024);
        AddPads(music);
        AddMelody(music, random);
        music.AddReverb(0.9f, 0.86f, 0.25f);
        AddAir(music);
        music.RemoveDc();
        music.Scale(std::min(kTargetRms / music.Rms(), kPeakLimit / music.Peak()));

        Content::OggVorbisOptions options;
        options.quality = 0.3f;
        options.serial = 0x4D01;
        output.Write(Content::EArchive::Startup, "music01.ogg", Content::EncodeOggVorbis(music.Interleaved(), options));
    }

private:
    static void AddPads(Content::CSoundBuffer& music)
    {
        for (int chord = 0; chord < kChords; ++chord) {
            const int* pNotes = kChordNotes[chord % 4];
            // Each chord swells in under the end of the one before.
            const float start = chord * kChordTime - 1.0f + (chord == 0 ? kChordTime * kChords : 0.0f);
            for (int voice = 0; voice < 4; ++voice) {
                const float pan = -0.5f + voice / 3.0f;
                music.AddNote(Content::PadVoice(MidiToFrequency(pNotes[voice])), start, kChordTime - 0.5f, 0.055f, pan);
            }
            // The root an octave down, as a soft bass.
            Content::CVoice bass = Content::PadVoice(MidiToFrequency(pNotes[0] - 12));
            bass.partials.resize(3);
            music.AddNote(bass, start, kChordTime - 0.5f, 0.07f, 0.0f);
        }
    }

    // Soft noise high up, swelling slowly on either side: without it the
    // track has nothing above the bells' shimmer and sounds muffled. Rendered
    // past the loop's end and folded back over its start, so it has no seam.
    static void AddAir(Content::CSoundBuffer& music)
    {
        const std::size_t overlap = 2 * kRate;
        const float seconds = static_cast<float>(music.GetFrames() + overlap) / kRate;
        Content::CSoundBuffer air(music.GetFrames() + overlap, kRate);
        for (int side = 0; side < 2; ++side) {
            Content::CNoiseVoice breath;
            breath.seed = 4711 + side;
            breath.cutoff = breath.cutoffEnd = 7000.0f;
            breath.resonance = 0.6f;
            breath.bBandPass = true;
            breath.envelope = {0.001f, 1.0f, 1.0f, 0.01f};
            breath.swellRate = 0.06f;
            breath.swellDepth = 0.7f;
            air.AddNoise(breath, 0.0f, seconds, kAirGain, side == 0 ? -0.7f : 0.7f, false);
        }
        air.FoldLoop(overlap);
        for (std::size_t i = 0; i < music.GetFrames(); ++i) {
            music.Left()[i] += air.Left()[i];
            music.Right()[i] += air.Right()[i];
        }
    }

    static void AddMelody(Content::CSoundBuffer& music, Content::CRandom& random)
    {
        // Beats of 1 s; each chord gets a short phrase with rests between notes.
        static const float kOnsets[] = {0.0f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 4.5f, 5.0f, 6.0f};
        int degree = 2;
        for (int chord = 0; chord < kChords; ++chord) {
            const float chordStart = chord * kChordTime;
            // Every fourth chord rests, so the melody breathes.
            if (chord % 4 == 3)
                continue;
            for (float onset : kOnsets) {
                if (random.Fraction() < 0.4f)
                    continue;
                // A small step up or down the scale, staying in range.
                degree = std::clamp(degree + random.Below(5) - 2, 0, kScaleSize - 1);
                const float frequency = MidiToFrequency(kScale[degree]);
                const bool bBell = random.Fraction() < 0.65f;
                const float pan = random.Range(-0.4f, 0.4f);
                const float velocity = random.Range(0.7f, 1.0f);
                if (bBell)
                    music.AddNote(Content::BellVoice(frequency), chordStart + onset, 0.2f, 0.22f * velocity, pan);
                else
                    music.AddNote(Content::MarimbaVoice(frequency / 2.0f), chordStart + onset, 0.2f, 0.30f * velocity,
                                  pan);
            }
        }
    }
};
} // namespace

MIREL_CONTENT_GENERATOR(Music, CMusicGenerator)
