// The renderer as a user starts it, its sound output captured by OpenAL Soft's
// wave writer (a WAV file written in real time from the moment the device opens).
#include "shared/Node.h"

#include "ProgramRun.h"
#include "RendererRunTest.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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
    double firstAudible = -1; // seconds to the first sample above kAudible
};

uint32_t Le(const std::string& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

constexpr double kWindowSeconds = 0.1;
constexpr double kAudible = 1e-3;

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
                if (capture.firstAudible < 0 && std::abs(sample) > kAudible)
                    capture.firstAudible = static_cast<double>(frame) / capture.rate;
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
        std::error_code error;
        const auto size = static_cast<size_t>(std::filesystem::file_size(CapturePath(), error));
        if (error || size < format.dataStart)
            return 0.0;
        return static_cast<double>(size - format.dataStart) / static_cast<double>(format.frameBytes) / format.rate;
    }

    // Until the capture holds that many seconds: it grows with the time the
    // renderer plays, whatever the machine's load does to the test's own steps.
    bool WaitForCapture(const CCapture& format, double seconds)
    {
        return WaitUntil([&] { return CapturedSeconds(format) >= seconds; }, 60000);
    }

    // Starts the renderer and waits for its first pond frame; false when it
    // does not come. The capture's format and the place in the capture where
    // the log showed that frame are handed back.
    bool StartAndWaitForFirstFrame(int& id, CCapture& format, double& firstFrame,
        const std::vector<std::string>& arguments = {}, size_t windows = 2)
    {
        // The writer truncates the file as it opens it; an earlier run's capture must not be taken for it.
        std::filesystem::remove(CapturePath());
        ForgetOutput();
        id = Start(arguments);
        if (id <= 0)
            return false;
        // The header is written when the device opens, before the scene starts.
        if (!WaitUntil(
                [&] {
                    format = CCapture();
                    return ReadCapture(CapturePath(), format);
                },
                kStartLimitMs))
            return false;
        if (!WaitUntil([&] { return ReadText(LogPath()).find("First frame shown after ") != std::string::npos; },
                kStartLimitMs))
            return false;
        firstFrame = CapturedSeconds(format);
        return WaitForRunning(windows);
    }
};

TEST_F(RendererSoundEndToEndTest, BuiltInTrackFadesInAndMuteSilencesItUntilPressedAgain)
{
    int id = 0;
    CCapture format;
    double firstFrame = 0;
    ASSERT_TRUE(StartAndWaitForFirstFrame(id, format, firstFrame)) << "no pond frame, or no capture at " << CapturePath();

    // Past the fade-in: the music holds its level.
    ASSERT_TRUE(WaitForCapture(format, firstFrame + 4));
    const double muted = CapturedSeconds(format);
    PressKey(XK_m);
    ASSERT_TRUE(WaitForCapture(format, muted + 3));
    const double unmuted = CapturedSeconds(format);
    PressKey(XK_m);
    ASSERT_TRUE(WaitForCapture(format, unmuted + 3));
    EXPECT_EQ(WaitForExit(id, 0), -1) << "M closes nothing";
    const auto pressed = std::chrono::steady_clock::now();
    PressKey(XK_Escape);
    EXPECT_EQ(WaitForExit(id, 10000), 0);
    std::printf("Key press to exit with music playing: %.3f s\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count());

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
    std::printf("Music first heard %.3f s after the sound device opened, %.3f s after the first pond frame; M pressed "
                "at %.2f s, again at %.2f s\n",
        capture.firstAudible, capture.firstAudible - firstFrame, muted, unmuted);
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
}

TEST_F(RendererSoundEndToEndTest, SettingsChangeFromAnyClientSetsTheMusicVolumeWithinItsRange)
{
    int id = 0;
    CCapture format;
    double firstFrame = 0;
    ASSERT_TRUE(StartAndWaitForFirstFrame(id, format, firstFrame)) << "no pond frame, or no capture at " << CapturePath();
    const std::vector<unsigned long> windows = m_Probe.FindTopLevel("Direct3D Window");
    ASSERT_FALSE(windows.empty());

    // Sent as any X client can: the registered message's name as the type,
    // kind and value in the first two numbers.
    const Atom type = XInternAtom(m_pDisplay, "ChangeWallpaperSettingsMirel Pond - Vandolin", False);
    auto post = [&](long kind, long value) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = windows.front();
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = kind;
        event.xclient.data.l[1] = value;
        XSendEvent(m_pDisplay, windows.front(), False, NoEventMask, &event);
        XFlush(m_pDisplay);
        return CapturedSeconds(format);
    };
    // Past the fade-in at the stored volume, then each value for 3 s of sound.
    ASSERT_TRUE(WaitForCapture(format, firstFrame + 4));
    const double off = post(1, 0);
    ASSERT_TRUE(WaitForCapture(format, off + 3));
    const double above = post(1, 200);
    ASSERT_TRUE(WaitForCapture(format, above + 3));
    const double full = post(1, 100);
    ASSERT_TRUE(WaitForCapture(format, full + 3));
    EXPECT_EQ(WaitForExit(id, 0), -1);
    PressKey(XK_Escape);
    EXPECT_EQ(WaitForExit(id, 10000), 0);

    CCapture capture;
    ASSERT_TRUE(ReadCapture(CapturePath(), capture));
    const double stored = Level(capture, off - 2, off);
    const double silent = Peak(capture, off + 0.3, above);
    const double levelAbove = Level(capture, above + 0.3, full);
    const double levelFull = Level(capture, full + 0.3, full + 3);
    std::printf("Music level (RMS) at the stored volume %.4f; loudest 0.1 s at 0 %.6f; at 200 %.4f; at 100 %.4f\n",
        stored, silent, levelAbove, levelFull);
    EXPECT_LT(silent, kAudible / 10);
    EXPECT_GT(levelFull, 2 * stored) << "100 is louder than the stored 15";
    // 200 is taken as 100: as loud within the music's own changes, not twice.
    EXPECT_GT(levelAbove, 0.6 * levelFull);
    EXPECT_LT(levelAbove, 1.5 * levelFull);
}

TEST_F(RendererSoundEndToEndTest, WallpaperPlaysMusicOnlyWhenItsSwitchSaysSo)
{
    // This test plays the compositing manager the wallpaper needs.
    const Window manager = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_pDisplay, XInternAtom(m_pDisplay, "_NET_WM_CM_S0", False), manager, CurrentTime);
    XSync(m_pDisplay, False);
    for (const int music : {0, 1}) {
        SCOPED_TRACE(music);
        Node settings;
        settings.AtUtf8("MusicInWallpaper") = Node::Value(music);
        ASSERT_TRUE(settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));
        int id = 0;
        CCapture format;
        double firstFrame = 0;
        ASSERT_TRUE(StartAndWaitForFirstFrame(id, format, firstFrame, {"/w"}, 1))
            << "no pond frame, or no capture at " << CapturePath();
        // Long enough for the fade-in to reach its level.
        ASSERT_TRUE(WaitForCapture(format, firstFrame + 4));
        TerminateProcess(id, false);
        EXPECT_EQ(WaitForExit(id, 30000), 0);

        CCapture capture;
        ASSERT_TRUE(ReadCapture(CapturePath(), capture));
        const double peak = Peak(capture, 0, firstFrame + 4);
        std::printf("Wallpaper with MusicInWallpaper %d: loudest 0.1 s %.6f\n", music, peak);
        if (music)
            EXPECT_GT(Level(capture, firstFrame + 2, firstFrame + 4), 10 * kAudible);
        else
            EXPECT_LT(peak, kAudible / 10);
    }
    XDestroyWindow(m_pDisplay, manager);
}
