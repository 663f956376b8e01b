// The renderer as a user starts it, its sound output captured by OpenAL Soft's
// wave writer (a WAV file written in real time from the moment the device opens).
#include "ProgramRun.h"
#include "RendererRunTest.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace RendererRun;

namespace
{
// The capture as mono levels: the root mean square of every 0.1 s.
struct CCapture
{
    int rate = 0;
    size_t dataStart = 0; // file offset of the first sample
    size_t frameBytes = 0;
    std::vector<double> rms;
};

uint32_t Le(const std::string& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

constexpr double kWindowSeconds = 0.1;

// Reads 16-bit integer or 32-bit float PCM; the data runs to the end of the
// file whatever the header says (a writer may not have finished it).
bool ReadCapture(const std::string& path, CCapture& capture)
{
    const std::string bytes = ReadText(path);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    int channels = 0, bits = 0;
    bool bFloat = false;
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
            capture.dataStart = at + 8;
            break;
        }
        at += 8 + size + (size & 1);
    }
    if (capture.dataStart == 0 || channels <= 0 || capture.rate <= 0 || !(bits == 16 || (bits == 32 && bFloat)))
        return false;
    capture.frameBytes = static_cast<size_t>(channels * bits / 8);
    const size_t frames = (bytes.size() - capture.dataStart) / capture.frameBytes;
    const size_t window = static_cast<size_t>(capture.rate * kWindowSeconds);
    for (size_t first = 0; first + window <= frames; first += window) {
        double sum = 0;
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
            }
        capture.rms.push_back(std::sqrt(sum / static_cast<double>(window * static_cast<size_t>(channels))));
    }
    return true;
}

// The mean level of the windows in [from, to) seconds of the capture.
double Level(const CCapture& capture, double from, double to)
{
    const size_t first = static_cast<size_t>(std::max(0.0, from / kWindowSeconds));
    const size_t last = std::min(capture.rms.size(), static_cast<size_t>(to / kWindowSeconds));
    double sum = 0;
    for (size_t i = first; i < last; ++i)
        sum += capture.rms[i];
    return last > first ? sum / static_cast<double>(last - first) : -1.0;
}

// The loudest window in [from, to) seconds.
double Peak(const CCapture& capture, double from, double to)
{
    const size_t first = static_cast<size_t>(std::max(0.0, from / kWindowSeconds));
    const size_t last = std::min(capture.rms.size(), static_cast<size_t>(to / kWindowSeconds));
    double peak = last > first ? 0.0 : -1.0;
    for (size_t i = first; i < last; ++i)
        peak = std::max(peak, capture.rms[i]);
    return peak;
}

constexpr double kAudible = 1e-3;
} // namespace

class RendererSoundEndToEndTest : public CRendererRunTest
{
protected:
    void SetUp() override
    {
        CRendererRunTest::SetUp();
        // The environment beats the configuration file, so the wave writer is named in both.
        std::ofstream(TempPath("alsoft.conf")) << "[general]\ndrivers = wave\n[wave]\nfile = " << CapturePath() << "\n";
        setenv("ALSOFT_CONF", TempPath("alsoft.conf").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }

    void TearDown() override
    {
        unsetenv("ALSOFT_CONF");
        setenv("ALSOFT_DRIVERS", "null", 1);
        CRendererRunTest::TearDown();
    }

    std::string CapturePath() const { return TempPath("capture.wav"); }

    // Seconds of sound written so far, from the size of the growing capture.
    double CapturedSeconds(const CCapture& format)
    {
        const auto size = static_cast<size_t>(std::filesystem::file_size(CapturePath()));
        return static_cast<double>(size - format.dataStart) / static_cast<double>(format.frameBytes) / format.rate;
    }
};

TEST_F(RendererSoundEndToEndTest, BuiltInTrackFadesInAndMuteSilencesItUntilPressedAgain)
{
    const int id = Start({});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));
    // The header is written when the device opens.
    CCapture format;
    ASSERT_TRUE(ReadCapture(CapturePath(), format)) << "no wave capture at " << CapturePath();

    // Past the fade-in: the music holds its level.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double muted = CapturedSeconds(format);
    PressKey(XK_m);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double unmuted = CapturedSeconds(format);
    PressKey(XK_m);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(WaitForExit(id, 0), -1) << "M closes nothing";
    PressKey(XK_Escape);
    EXPECT_EQ(WaitForExit(id, 10000), 0);

    CCapture capture;
    ASSERT_TRUE(ReadCapture(CapturePath(), capture));
    const auto onsetWindow = std::find_if(capture.rms.begin(), capture.rms.end(), [](double rms) { return rms > kAudible; });
    ASSERT_NE(onsetWindow, capture.rms.end()) << "the capture stays silent";
    const double onset = static_cast<double>(onsetWindow - capture.rms.begin()) * kWindowSeconds;
    ASSERT_LT(onset, muted);

    // The fade rises over about 1.5 s from the first sound to the held level.
    const double start = Level(capture, onset, onset + 0.3);
    const double middle = Level(capture, onset + 0.6, onset + 0.9);
    const double held = Level(capture, onset + 1.7, std::min(onset + 3.0, muted));
    std::printf("Music level (RMS) after its first sound: 0-0.3 s %.4f, 0.6-0.9 s %.4f, 1.7-3 s %.4f\n", start, middle,
        held);
    std::printf("Music first heard %.2f s after the sound device opened; M pressed at %.2f s, again at %.2f s\n", onset,
        muted, unmuted);
    EXPECT_LT(start, 0.6 * held);
    EXPECT_LT(start, middle);
    EXPECT_GT(held, 10 * kAudible);

    // Muted: silence from shortly after the first M until the second.
    const double mutedPeak = Peak(capture, muted + 0.3, unmuted);
    std::printf("Loudest 0.1 s while muted: %.6f\n", mutedPeak);
    EXPECT_GE(unmuted - muted, 2.0);
    EXPECT_LT(mutedPeak, kAudible / 10);
    // And back after the second.
    EXPECT_GT(Level(capture, unmuted + 0.5, unmuted + 2.5), 10 * kAudible);

    // The scene's sound manager started the audio library; the music player
    // shared it and the manager's end freed it.
    const std::string log = ReadText(LogPath());
    const size_t effects = log.find("*** --- BASS successfully initialized");
    ASSERT_NE(effects, std::string::npos) << log;
    EXPECT_LT(effects, log.find("Using bass library"));
    EXPECT_EQ(log.find("Bass init FAILED"), std::string::npos);
    EXPECT_NE(log.find("*** --- BASS shutdown"), std::string::npos);
}
