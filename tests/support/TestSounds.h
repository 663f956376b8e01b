// Small sounds made by the tests themselves: sines as Ogg Vorbis, WAV, FLAC,
// MP3 or Ogg Opus.
#pragma once

#include <string>
#include <vector>

// Interleaved frames, the same sine on every channel.
std::vector<float> MakeSineFrames(double frequency, double seconds, int channels = 2, int rate = 44100,
                                  float amplitude = 0.5f);
// Interleaved frames of any shape (clicks, ramps) as 16-bit WAV.
std::string MakeWav(const std::vector<float>& frames, int channels = 2, int rate = 44100);
// A mono 441 Hz sine (whole periods per 10 ms) whose amplitude grows from 0 to
// 0.9 over its length, as WAV: its level says where it is played.
std::string MakeWavRamp(double seconds);
std::string MakeOggSine(double frequency, double seconds, int channels = 2, int rate = 44100);
std::string MakeWavSine(double frequency, double seconds, int channels = 2, int rate = 44100);
std::string MakeFlacSine(double frequency, double seconds, int channels = 2, int rate = 44100);
std::string MakeMp3Sine(double frequency, double seconds, int channels = 2, int rate = 44100);
// Ogg Opus runs at 48000 Hz.
std::string MakeOpusSine(double frequency, double seconds, int channels = 2);
