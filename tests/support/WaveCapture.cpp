/*
 * Turns a WAV file into one loudness value and one zero-crossing pitch for every full 0.1 s
 * window, then answers questions about those windows. ReadCapture walks the RIFF chunks to find
 * the format and the start of the samples, and reads the samples to the end of the file.
 * CaptureLevel, CapturePeak and TracksHeardInTurn only read the rms and pitch vectors it fills, so
 * ReadCapture runs first. CapturedSeconds reuses the offset and frame size it stored.
 * StartWaveWriter and StopWaveWriter steer OpenAL Soft through process environment variables.
 */
#include "WaveCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// Little-endian unsigned value of bytes[at] to bytes[at+size-1], built from the highest byte down:
// the bytes 0x10 0x27 give 0x2710.
uint32_t Le(const std::string& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// A file that cannot be opened gives an empty string, which ReadCapture rejects as shorter than
// the 12-byte RIFF header.
std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}
} // namespace

bool ReadCapture(const std::string& path, CCapture& capture)
{
    const std::string bytes = ReadBytes(path);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    int channels = 0, bits = 0;
    bool bFloat = false;
    // Each chunk starts with an 8-byte header: a 4-byte id, then a 4-byte length.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = Le(bytes, at + 4, 4);
        if (id == "fmt ") {
            const uint32_t tag = Le(bytes, at + 8, 2);
            channels = static_cast<int>(Le(bytes, at + 10, 2));
            capture.rate = static_cast<int>(Le(bytes, at + 12, 4));
            bits = static_cast<int>(Le(bytes, at + 22, 2));
            // WAVE_FORMAT_EXTENSIBLE names the real tag at the start of its sub-format.
            bFloat = (tag == 0xFFFE ? Le(bytes, at + 32, 2) : tag) == 3;
        } else if (id == "data") {
            // The data chunk's length field is ignored and the search stops here, so samples run
            // to the end of the file.
            capture.dataStart = at + 8;
            break;
        }
        // Chunks are padded to an even length: a 17-byte chunk moves on by 8 + 17 + 1 = 26.
        at += 8 + size + (size & 1);
    }
    // A dataStart of 0 means no data chunk was found, because a real one lies at least 20 bytes
    // in.
    if (capture.dataStart == 0 || channels <= 0 || capture.rate <= 0 || !(bits == 16 || (bits == 32 && bFloat)))
        return false;
    // For example, 2 channels of 16 bits give 4 bytes a frame.
    capture.frameBytes = static_cast<size_t>(channels * bits / 8);
    // A partial frame at the end, which a writer may still be adding to, is dropped.
    const size_t frames = (bytes.size() - capture.dataStart) / capture.frameBytes;
    const size_t window = static_cast<size_t>(capture.rate * kCaptureWindowSeconds);
    // Only full windows are measured; leftover frames shorter than a window add nothing.
    for (size_t first = 0; first + window <= frames; first += window) {
        double sum = 0;
        int crossings = 0;
        bool bNegative = false;
        for (size_t frame = first; frame < first + window; ++frame)
            for (int c = 0; c < channels; ++c) {
                const size_t at = capture.dataStart + frame * capture.frameBytes + static_cast<size_t>(c * bits / 8);
                double sample = 0;
                if (bFloat) {
                    float value = 0;
                    std::memcpy(&value, bytes.data() + at, sizeof value);
                    sample = value;
                } else
                    sample = static_cast<int16_t>(Le(bytes, at, 2)) / 32768.0;
                sum += sample * sample;
                // Set once, from the first loud sample of any channel: frame 22050 at 44100 Hz
                // gives 0.5 s.
                if (capture.firstAudible < 0 && std::abs(sample) > kCaptureAudible)
                    capture.firstAudible = static_cast<double>(frame) / capture.rate;
                // Crossings are counted on channel 0 only. A window's first frame only records the
                // sign, so no crossing is counted across two windows.
                if (c == 0) {
                    if (frame > first && (sample < 0) != bNegative)
                        ++crossings;
                    bNegative = sample < 0;
                }
            }
        // One value for all channels: the mean square is taken over window × channels samples.
        capture.rms.push_back(std::sqrt(sum / static_cast<double>(window * static_cast<size_t>(channels))));
        // A sine crosses zero twice each cycle: 88 crossings in 0.1 s give 440 Hz.
        capture.pitch.push_back(crossings / 2.0 / kCaptureWindowSeconds);
    }
    return true;
}

double CaptureLevel(const CCapture& capture, double from, double to)
{
    // Seconds become window indices by truncation: from 1.0 to 2.0 covers windows 10 to 19. A
    // negative from clamps to 0, and to clamps to the windows read.
    const size_t first = static_cast<size_t>(std::max(0.0, from / kCaptureWindowSeconds));
    const size_t last = std::min(capture.rms.size(), static_cast<size_t>(to / kCaptureWindowSeconds));
    double sum = 0;
    for (size_t i = first; i < last; ++i)
        sum += capture.rms[i];
    return last > first ? sum / static_cast<double>(last - first) : -1.0;
}

double CapturePeak(const CCapture& capture, double from, double to)
{
    const size_t first = static_cast<size_t>(std::max(0.0, from / kCaptureWindowSeconds));
    const size_t last = std::min(capture.rms.size(), static_cast<size_t>(to / kCaptureWindowSeconds));
    // Starting at 0 keeps a non-empty range at 0 or more; -1 marks an empty one.
    double peak = last > first ? 0.0 : -1.0;
    for (size_t i = first; i < last; ++i)
        peak = std::max(peak, capture.rms[i]);
    return peak;
}

double CapturedSeconds(const std::string& path, const CCapture& format)
{
    std::error_code error;
    // The size is read from the file system on each call, so the result tracks a file a writer is
    // still growing; a missing file gives 0 through error.
    const auto size = static_cast<size_t>(std::filesystem::file_size(path, error));
    if (error || format.frameBytes == 0 || format.rate <= 0 || size < format.dataStart)
        return 0.0;
    // For example, 1,764,044 bytes with dataStart 44, 4-byte frames and 44100 Hz give 10 s.
    return static_cast<double>(size - format.dataStart) / static_cast<double>(format.frameBytes) / format.rate;
}

std::vector<int> TracksHeardInTurn(const CCapture& capture, const std::vector<double>& pitches, double level)
{
    // The first track whose pitch lies within 20 Hz of the window's pitch, if the window is louder
    // than level; otherwise -1.
    auto trackAt = [&](size_t window) {
        for (size_t track = 0; track < pitches.size(); ++track) {
            if (capture.rms[window] > level && std::abs(capture.pitch[window] - pitches[track]) < 20.0)
                return static_cast<int>(track);
        }
        return -1;
    };
    std::vector<int> heard;
    // Starting at 2 lets i-2 index a window. Windows A A A B B B A A A give 0, 1, 0, while a track
    // that returns after a quiet gap with nothing else between is not listed again.
    for (size_t i = 2; i < capture.rms.size() && i < capture.pitch.size(); ++i) {
        const int track = trackAt(i);
        if (track >= 0 && trackAt(i - 1) == track && trackAt(i - 2) == track && (heard.empty() || heard.back() != track))
            heard.push_back(track);
    }
    return heard;
}

void StartWaveWriter(const std::string& confPath, const std::string& capturePath)
{
    // Names the wave driver and its output file in the configuration file.
    std::ofstream(confPath) << "[general]\ndrivers = wave\n[wave]\nfile = " << capturePath << "\n";
    ::setenv("ALSOFT_CONF", confPath.c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
}

void StopWaveWriter()
{
    ::unsetenv("ALSOFT_CONF");
    ::setenv("ALSOFT_DRIVERS", "null", 1);
}
