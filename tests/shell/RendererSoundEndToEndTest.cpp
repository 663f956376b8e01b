// The renderer as a user starts it, its sound output captured by OpenAL Soft's
// wave writer (a WAV file written in real time from the moment the device opens).
#include "ProgramRun.h"
#include "RendererRunTest.h"
#include "WaveCapture.h"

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
    const double onset = static_cast<double>(onsetWindow - capture.rms.begin()) * kCaptureWindowSeconds;
    ASSERT_LT(onset, muted);

    // The fade rises over about 1.5 s from the first sound to the held level.
    const double start = CaptureLevel(capture, onset, onset + 0.3);
    const double middle = CaptureLevel(capture, onset + 0.6, onset + 0.9);
    const double held = CaptureLevel(capture, onset + 1.7, std::min(onset + 3.0, muted));
    std::printf("Music level (RMS) after its first sound: 0-0.3 s %.4f, 0.6-0.9 s %.4f, 1.7-3 s %.4f\n", start, middle,
        held);
    std::printf("Music first heard %.2f s after the sound device opened; M pressed at %.2f s, again at %.2f s\n", onset,
        muted, unmuted);
    EXPECT_LT(start, 0.6 * held);
    EXPECT_LT(start, middle);
    EXPECT_GT(held, 10 * kAudible);

    // Muted: silence from shortly after the first M until the second.
    const double mutedPeak = CapturePeak(capture, muted + 0.3, unmuted);
    std::printf("Loudest 0.1 s while muted: %.6f\n", mutedPeak);
    EXPECT_GE(unmuted - muted, 2.0);
    EXPECT_LT(mutedPeak, kAudible / 10);
    // And back after the second.
    EXPECT_GT(CaptureLevel(capture, unmuted + 0.5, unmuted + 2.5), 10 * kAudible);

    // The scene's sound manager started the audio library; the music player
    // shared it and the manager's end freed it.
    const std::string log = ReadText(LogPath());
    const size_t effects = log.find("*** --- BASS successfully initialized");
    ASSERT_NE(effects, std::string::npos) << log;
    EXPECT_LT(effects, log.find("Using bass library"));
    EXPECT_EQ(log.find("Bass init FAILED"), std::string::npos);
    EXPECT_NE(log.find("*** --- BASS shutdown"), std::string::npos);
}

TEST_F(RendererSoundEndToEndTest, WithoutTheAudioLibraryTheBuiltInTrackPlaysThroughTheStreamingRing)
{
    setenv("MIREL_AUDIO_BINDING", "missing", 1);
    const int id = Start({});
    unsetenv("MIREL_AUDIO_BINDING");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(2));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    PressKey(XK_Escape);
    EXPECT_EQ(WaitForExit(id, 10000), 0);

    const std::string log = ReadText(LogPath());
    EXPECT_NE(log.find("Loading bass library FAILED!"), std::string::npos);
    EXPECT_EQ(log.find("Using bass library"), std::string::npos);
    EXPECT_EQ(log.find("FAILED:"), std::string::npos) << "no call of the fallback failed";
    CCapture capture;
    ASSERT_TRUE(ReadCapture(CapturePath(), capture)) << "no wave capture at " << CapturePath();
    // This path's volume scale makes the default level about a sixteenth of
    // the library's (the factor 5000 of the attenuation), hence a lower mark.
    const double kQuiet = kAudible / 10;
    const auto onsetWindow = std::find_if(capture.rms.begin(), capture.rms.end(), [&](double rms) { return rms > kQuiet; });
    ASSERT_NE(onsetWindow, capture.rms.end()) << "the capture stays silent";
    const double onset = static_cast<double>(onsetWindow - capture.rms.begin()) * kCaptureWindowSeconds;
    // On a loaded machine the music starts late: what was captured of it, up
    // to the last moments before the renderer closed.
    const double until = std::min(onset + 3.0, static_cast<double>(capture.rms.size()) * kCaptureWindowSeconds - 0.5);
    ASSERT_GT(until - onset, 1.5) << "too little of the music was captured";
    const double held = CaptureLevel(capture, onset + 0.5, until);
    const auto firstWindow = onsetWindow + 5;
    const auto lastWindow = capture.rms.begin() + static_cast<std::ptrdiff_t>(until / kCaptureWindowSeconds);
    const double lowest = *std::min_element(firstWindow, lastWindow);
    std::printf("Without the audio library: music first heard %.2f s after the sound device opened, level (RMS) "
                "0.5-%.1f s after %.5f, quietest 0.1 s %.5f\n",
        onset, until - onset, held, lowest);
    EXPECT_GT(lowest, kQuiet) << "a gap in the music";
    EXPECT_GT(held, 3 * kQuiet);
}
