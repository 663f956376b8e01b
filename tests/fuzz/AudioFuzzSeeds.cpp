// Writes the audio fuzzers' starting corpus into the folder given: short sounds
// of every format the decoders take, mono and stereo, and a chain of two Ogg
// streams of different formats.
#include "OggVorbisWriter.h"
#include "SeedFolder.h"
#include "TestSounds.h"

#include <string>

int main(int argc, char** argv)
{
    const CSeedFolder seeds(argc, argv);
    if (!seeds.IsOpen())
        return 2;
    Content::OggVorbisOptions mono;
    mono.channels = 1;
    mono.rate = 22050;
    mono.serial = 7;
    const std::pair<const char*, std::string> sounds[] = {
        {"stereo.ogg", MakeOggSine(440.0, 0.5)},
        {"mono.ogg", MakeOggSine(330.0, 0.5, 1, 22050)},
        {"chained.ogg", MakeOggSine(440.0, 0.3) + Content::EncodeOggVorbis(MakeSineFrames(220.0, 0.3, 1, 22050), mono)},
        {"stereo.wav", MakeWavSine(440.0, 0.2)},
        {"mono.wav", MakeWavSine(440.0, 0.2, 1, 8000)},
        {"stereo.flac", MakeFlacSine(440.0, 0.2)},
        {"stereo.opus", MakeOpusSine(440.0, 0.2)},
        {"stereo.mp3", MakeMp3Sine(440.0, 0.2)},
        {"mono.mp3", MakeMp3Sine(440.0, 0.2, 1, 22050)},
    };
    for (const auto& [name, bytes] : sounds)
        seeds.Save(name, bytes);
    return 0;
}
