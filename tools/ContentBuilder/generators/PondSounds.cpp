// The pond's sound effects ("ambient01.ogg", "dragonfly01.ogg", the splashes
// and the drops): each is rendered by the content synthesiser from its recipe
// in content/PondSounds.txt (the file says what the lines mean) and encoded as
// Ogg Vorbis, 44.1 kHz, with a stream serial of its own.
#include "ContentGenerator.h"
#include "Noise.h"
#include "OggVorbisWriter.h"
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Every recipe is rendered and encoded at this rate.
constexpr int kRate = 44100;
// Vorbis may overshoot the peak of what it is given by a little; the recipes'
// peaks stay under this, and the bar of -1 dBFS holds after decoding.
constexpr float kHighestPeakDb = -3.0f;

// Only these keys may appear on a layer line; any other key stops the build at parse time.
const std::set<std::string> kLayerKeys = {"start", "length", "attack", "decay", "sustain", "release", "cutoff", "to", "q",
    "band", "gain", "pan", "am", "amdepth", "swell", "swelldepth", "freq", "glide", "glidetime", "partials", "count", "from",
    "low", "high", "gainlow", "spread", "call"};

// Converts decibels to an amplitude factor: -3 dB gives about 0.708, and -20 dB gives 0.1.
float FromDb(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// One layer line: its kind and its key=value pairs.
struct CLayer
{
    std::string kind;
    std::map<std::string, std::string> values;

    // Values stay strings until used here, so a non-numeric value such as "gain=x" throws from
    // std::stof only at render time.
    float Get(const std::string& key, float fallback) const
    {
        const auto found = values.find(key);
        return found == values.end() ? fallback : std::stof(found->second);
    }

    // Items are "a:b" pairs separated by commas. An item without a colon yields its one number
    // twice, because npos + 1 wraps to 0. With no list, a single {1, 1} partial is used.
    std::vector<Content::CPartial> Partials() const
    {
        const auto found = values.find("partials");
        if (found == values.end())
            return {{1.0f, 1.0f}};
        std::vector<Content::CPartial> partials;
        std::istringstream list(found->second);
        std::string item;
        while (std::getline(list, item, ',')) {
            const size_t colon = item.find(':');
            partials.push_back({std::stof(item.substr(0, colon)), std::stof(item.substr(colon + 1))});
        }
        return partials;
    }

    Content::CEnvelope Envelope() const
    {
        return {Get("attack", 0.01f), Get("decay", 0.3f), Get("sustain", 0.0f), Get("release", 0.1f)};
    }
};

// Defaults apply to every key a recipe leaves out; the peak defaults to the -3 dB ceiling.
struct CRecipe
{
    std::string name;
    int channels = 2;
    float seconds = 1.0f;
    std::uint64_t seed = 1;
    float loopOverlap = 0.0f;
    bool bRmsTarget = false;
    float rmsDb = 0.0f;
    float peakDb = kHighestPeakDb;
    bool bReverb = false;
    float reverb[3] = {0.0f, 0.0f, 0.0f};
    float fade = 0.0f;
    std::vector<CLayer> layers;
};

// Text after '#' is dropped and blank lines are skipped. A "sound" line opens a recipe, and every
// later setting or layer line belongs to the most recent one.
std::vector<CRecipe> ParseRecipes(const std::string& text)
{
    std::vector<CRecipe> recipes;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key;
        if (!(words >> key))
            continue;
        if (key == "sound") {
            recipes.emplace_back();
            words >> recipes.back().name;
            continue;
        }
        if (recipes.empty())
            throw std::runtime_error("PondSounds.txt line " + std::to_string(number) + ": no sound yet");
        CRecipe& recipe = recipes.back();
        if (key == "channels")
            words >> recipe.channels;
        else if (key == "seconds")
            words >> recipe.seconds;
        else if (key == "seed")
            words >> recipe.seed;
        else if (key == "loop")
            words >> recipe.loopOverlap;
        else if (key == "rms")
            recipe.bRmsTarget = static_cast<bool>(words >> recipe.rmsDb);
        else if (key == "peak")
            words >> recipe.peakDb;
        else if (key == "reverb")
            recipe.bReverb = static_cast<bool>(words >> recipe.reverb[0] >> recipe.reverb[1] >> recipe.reverb[2]);
        else if (key == "fade")
            words >> recipe.fade;
        else if (key == "noise" || key == "tone" || key == "chirps" || key == "drone") {
            CLayer layer{key, {}};
            std::string pair;
            while (words >> pair) {
                const size_t equals = pair.find('=');
                // A misspelt key would quietly fall back to its default.
                if (equals == std::string::npos || !kLayerKeys.count(pair.substr(0, equals)))
                    throw std::runtime_error("PondSounds.txt line " + std::to_string(number) + ": " + pair);
                // A key repeated on one line keeps its last value.
                layer.values[pair.substr(0, equals)] = pair.substr(equals + 1);
            }
            recipe.layers.push_back(layer);
            continue;
        } else {
            // Any line keyword not handled above is an error.
            throw std::runtime_error("PondSounds.txt line " + std::to_string(number) + ": unknown " + key);
        }
        // This catches a missing or non-numeric value for the setting keys. Extra words after the
        // value are never read, so they are ignored.
        if (words.fail())
            throw std::runtime_error("PondSounds.txt line " + std::to_string(number) + ": bad value");
    }
    return recipes;
}

Content::CVoice ToneVoice(const CLayer& layer)
{
    Content::CVoice voice;
    voice.frequency = layer.Get("freq", 440.0f);
    voice.partials = layer.Partials();
    voice.envelope = layer.Envelope();
    voice.glideFrom = layer.Get("glide", 1.0f);
    voice.glideTime = layer.Get("glidetime", 0.0f);
    return voice;
}

// Random chirps (bubbles, trickles, a bird's calls of a few quick chirps).
void AddChirps(Content::CSoundBuffer& sound, const CLayer& layer, Content::CRandom& random, bool bLoop)
{
    // The count is truncated: count=2.9 gives two chirps. call is at least 1.
    const int count = static_cast<int>(layer.Get("count", 1.0f));
    const int call = std::max(1, static_cast<int>(layer.Get("call", 1.0f)));
    for (int i = 0; i < count; ++i) {
        const float start = random.Range(layer.Get("from", 0.0f), layer.Get("to", 0.0f));
        const float pan = random.Range(-1.0f, 1.0f) * layer.Get("spread", 0.0f);
        // Without gainlow, both bounds are gain, so every chirp gets the same gain.
        const float gain = random.Range(layer.Get("gainlow", layer.Get("gain", 0.1f)), layer.Get("gain", 0.1f));
        const float frequency = random.Range(layer.Get("low", 1000.0f), layer.Get("high", 1000.0f));
        for (int note = 0; note < call; ++note) {
            Content::CVoice voice = ToneVoice(layer);
            // A call wavers a little from chirp to chirp and fades towards its end.
            voice.frequency = frequency * random.Range(0.94f, 1.06f);
            voice.glideFrom = layer.Get("glide", 1.0f) * random.Range(0.9f, 1.1f);
            // The spacing is drawn again for each note: note 2 starts 0.2 to 0.32 s after the
            // call's start.
            const float at = start + static_cast<float>(note) * random.Range(0.1f, 0.16f);
            // Each later note of a call is 15% quieter: note 0 at full gain, note 2 at 0.7.
            sound.AddNote(voice, at, 0.005f, gain * (1.0f - 0.15f * static_cast<float>(note)), pan, bLoop);
        }
    }
}

// Noise layers are drawn and folded first; then tones, chirps and drones; then reverb, DC removal
// and the end fade. Noise layers take their seeds from the same random stream before the chirps
// do, so adding or removing a noise layer changes every chirp.
Content::CSoundBuffer Render(const CRecipe& recipe)
{
    const std::size_t frames = static_cast<std::size_t>(std::lround(recipe.seconds * kRate));
    // A loop of 0.5 s gives 22050 extra frames; zero makes the sound a one-shot.
    const std::size_t overlap = static_cast<std::size_t>(std::lround(recipe.loopOverlap * kRate));
    const bool bLoop = overlap > 0;
    Content::CRandom random(recipe.seed);

    // The noise runs on past the loop's end and is folded back over its start;
    // pulses are tuned to whole cycles of the loop, so they line up there.
    Content::CSoundBuffer sound(frames + overlap, kRate);
    for (const CLayer& layer : recipe.layers) {
        if (layer.kind != "noise")
            continue;
        Content::CNoiseVoice voice;
        voice.seed = random.Next();
        voice.cutoff = layer.Get("cutoff", 1000.0f);
        voice.cutoffEnd = layer.Get("to", voice.cutoff);
        voice.resonance = layer.Get("q", 0.7f);
        voice.bBandPass = layer.Get("band", 0.0f) != 0.0f;
        voice.envelope = layer.Envelope();
        voice.amRate = layer.Get("am", 0.0f);
        if (bLoop && voice.amRate > 0.0f)
            voice.amRate = std::round(voice.amRate * recipe.seconds) / recipe.seconds;
        voice.amDepth = layer.Get("amdepth", 0.0f);
        voice.swellRate = layer.Get("swell", 0.0f);
        voice.swellDepth = layer.Get("swelldepth", 0.0f);
        // Noise is added without the loop flag, since the fold above joins its ends.
        sound.AddNoise(voice, layer.Get("start", 0.0f), layer.Get("length", recipe.seconds), layer.Get("gain", 1.0f),
            layer.Get("pan", 0.0f), false);
    }
    if (bLoop)
        sound.FoldLoop(overlap);

    // Notes of a loop ring on past its end into its start.
    for (const CLayer& layer : recipe.layers) {
        if (layer.kind == "tone")
            sound.AddNote(ToneVoice(layer), layer.Get("start", 0.0f), layer.Get("length", 0.01f), layer.Get("gain", 1.0f),
                layer.Get("pan", 0.0f), bLoop);
        else if (layer.kind == "chirps")
            AddChirps(sound, layer, random, bLoop);
        else if (layer.kind == "drone")
            sound.AddDrone(ToneVoice(layer), layer.Get("gain", 1.0f), layer.Get("pan", 0.0f));
    }
    if (recipe.bReverb)
        sound.AddReverb(recipe.reverb[0], recipe.reverb[1], recipe.reverb[2], bLoop);
    sound.RemoveDc();

    // A one-shot ends in silence, whatever its reverb still rings.
    const std::size_t fade = std::min(frames, static_cast<std::size_t>(recipe.fade * kRate));
    for (std::size_t i = 0; i < fade; ++i) {
        // The gain falls as a square from 1 to 1/fade: halfway through, it is 0.25.
        const float gain = static_cast<float>(fade - i) / static_cast<float>(fade);
        sound.Left()[frames - fade + i] *= gain * gain;
        sound.Right()[frames - fade + i] *= gain * gain;
    }
    return sound;
}

class CPondSoundsGenerator : public Content::IContentGenerator
{
public:
    void Run(Content::COutput& output) override
    {
        const std::vector<CRecipe> recipes =
            ParseRecipes(output.ReadInput(Content::COutput::SourceFolder() + "/PondSounds.txt"));
        // Serials run up from this value in the file's order, so reordering recipes changes them.
        int serial = 0x5D01;
        for (const CRecipe& recipe : recipes) {
            Content::CSoundBuffer sound = Render(recipe);
            const bool bMono = recipe.channels == 1;
            std::vector<float> pcm = bMono ? sound.Mono() : sound.Interleaved();
            float peak = 0.0f;
            double sum = 0.0;
            for (const float sample : pcm) {
                peak = std::max(peak, std::fabs(sample));
                sum += static_cast<double>(sample) * sample;
            }
            // The RMS covers every sample of every channel; the max with 1 keeps an empty buffer
            // from dividing by zero.
            const float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(std::max<size_t>(pcm.size(), 1))));
            // A recipe may only lower the ceiling below -3 dB. With a peak of 0.5 and a ceiling of
            // -3 dB, the factor is 0.708 / 0.5, about 1.42.
            const float highest = FromDb(std::min(recipe.peakDb, kHighestPeakDb)) / std::max(peak, 1e-9f);
            // An RMS target wins unless it would pass the peak ceiling. A target of -20 dB over an
            // RMS of 0.05 asks for 2.0 but gets 1.42. Without a target, every sound is scaled to
            // the ceiling, so quiet ones are raised.
            const float gain = recipe.bRmsTarget ? std::min(FromDb(recipe.rmsDb) / std::max(rms, 1e-9f), highest) : highest;
            for (float& sample : pcm)
                sample *= gain;

            Content::OggVorbisOptions options;
            options.channels = recipe.channels;
            options.rate = kRate;
            options.quality = 0.4f;
            options.serial = serial++;
            output.Write(Content::EArchive::Main, recipe.name + ".ogg", Content::EncodeOggVorbis(pcm, options));
        }
    }
};
} // namespace

MIREL_CONTENT_GENERATOR(PondSounds, CPondSoundsGenerator)
