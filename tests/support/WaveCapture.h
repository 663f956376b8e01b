// Reads what OpenAL Soft's wave writer captured: the levels of a WAV file,
// which may still be growing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The capture as mono levels: the root mean square of every 0.1 s.
struct CCapture
{
    int rate = 0;
    std::size_t dataStart = 0; // file offset of the first sample
    std::size_t frameBytes = 0;
    std::vector<double> rms;
    // Zero crossings of the first channel in every 0.1 s, as a frequency: a sine's pitch.
    std::vector<double> pitch;
    // Seconds to the first sample louder than kCaptureAudible; -1 for none.
    double firstAudible = -1;
};

constexpr double kCaptureWindowSeconds = 0.1;
constexpr double kCaptureAudible = 1e-3;

// OpenAL Soft writes what this process (and the programs it starts) plays
// into capturePath, through a configuration file at confPath; the environment
// beats the file, so the writer is named in both. Until StopWaveWriter, which
// puts the tests' null output back.
void StartWaveWriter(const std::string& confPath, const std::string& capturePath);
void StopWaveWriter();

// 16-bit integer or 32-bit float PCM; the data runs to the end of the file
// whatever the header says (a writer may not have finished it).
bool ReadCapture(const std::string& path, CCapture& capture);
// Seconds of sound in the file so far, from its size: a writer in real time
// makes it grow with the time it plays. 0 while it is not there.
double CapturedSeconds(const std::string& path, const CCapture& format);
// The mean level of the windows in [from, to) seconds; -1 when there are none.
double CaptureLevel(const CCapture& capture, double from, double to);
// The loudest window in [from, to) seconds.
double CapturePeak(const CCapture& capture, double from, double to);
// The tracks heard one after another, by the pitch of each (indices into
// pitches): a track counts once three windows in a row louder than level are
// at its pitch, as a window across a change of track has no one pitch.
std::vector<int> TracksHeardInTurn(const CCapture& capture, const std::vector<double>& pitches, double level);
