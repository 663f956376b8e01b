// The renderer as a user starts it, its sound output captured by OpenAL Soft's
// wave writer (a WAV file written in real time from the moment the device opens).
#include "ProgramRun.h"
#include "RendererRunTest.h"
#include "WaveCapture.h"

#include "shared/WinUtils.h"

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

// The wallpaper's tray menu used as a user uses it, through the recording tray's
// control file: right-clicks and choices.
TEST_F(RendererSoundEndToEndTest, WallpaperTrayMenuStopsStartsSwitchesAndExits)
{
    // A compositing manager the wallpaper needs, which drops out on request.
    const std::string compositorConsole = TempPath("compositor.txt");
    const auto startCompositor = [&] {
        std::filesystem::remove(compositorConsole);
        const int compositor = StartProgramWithConsole(MIREL_TEST_FAKE_COMPOSITOR, {}, compositorConsole);
        m_Started.push_back(compositor);
        EXPECT_TRUE(WaitUntil([&] { return ReadText(compositorConsole).find("ready\n") != std::string::npos; }, 10000));
        return compositor;
    };
    const int compositor = startCompositor();
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"SoundsInWallpaper", u"2: 1", true), S_OK);
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"MusicInWallpaper", u"2: 1", true), S_OK);
    const std::string control = TempPath("control.txt");
    const std::string record = TempPath("ui.txt");
    setenv("MIREL_UI_CONTROL", control.c_str(), 1);
    const auto count = [&](const std::string& kind) {
        const std::string text = ReadText(record);
        size_t found = 0;
        for (size_t at = text.find(kind); at != std::string::npos; at = text.find(kind, at + 1))
            found += at == 0 || text[at - 1] == '\n';
        return found;
    };
    const auto lastMenu = [&] {
        const std::string text = ReadText(record);
        const size_t at = text.rfind("TrayMenu\t");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    // A right click, and the choice in the menu it opens ("" dismisses it).
    const auto choose = [&](const std::string& id) {
        const size_t menus = count("TrayMenu\t");
        std::ofstream(control, std::ios::app) << (id.empty() ? "" : "TrayMenu\t" + id + "\n") << "TrayRightClick\n";
        return WaitUntil([&] { return count("TrayMenu\t") > menus; }, 10000);
    };
    const auto onScreen = [this] { return IsWallpaperShown(); };

    const int id = Start({"/w"});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForRunning(1));
    ASSERT_TRUE(WaitUntil([&] { return count("TrayAdd\t") == 1; }, 10000)) << ReadText(record);
    const int helper = FindChildRunning(std::string(MIREL_TEST_BIN_DIR) + "/mirel-pond-helper", id);
    EXPECT_GT(helper, 0);
    CCapture format;
    ASSERT_TRUE(ReadCapture(CapturePath(), format)) << "no wave capture at " << CapturePath();

    ASSERT_TRUE(choose(""));
    EXPECT_EQ(lastMenu(), "TrayMenu\t1002 Start [grey]\t1003 Stop\t-\t1007 Restart\t-\t1008 Enable sounds [checked]\t"
                          "1009 Enable music [checked]\t-\t1004 Settings...\t-\t1006 Start with my session\t-\t1001 Exit");

    // Past the fade-in, Stop hides the wallpaper and silences it; Start brings both back.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double stopped = CapturedSeconds(format);
    ASSERT_TRUE(choose("1003"));
    EXPECT_TRUE(WaitUntil([&] { return !onScreen(); }, 10000));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double started = CapturedSeconds(format);
    const auto startAsked = std::chrono::steady_clock::now();
    ASSERT_TRUE(choose("1002"));
    EXPECT_TRUE(WaitUntil([&] { return onScreen() && MeanBrightness(Grab(0, 0, 64, 64)) > 1.0; }, 10000));
    std::printf("[ figure ] Stop -> Start to the next frame on screen: %.0f ms\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startAsked).count());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_NE(lastMenu().find("1002 Start\t1003 Stop [grey]"), std::string::npos) << lastMenu();

    // "Enable music" turns it off in the store on disk.
    ASSERT_TRUE(choose("1009"));
    WString music;
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"MusicInWallpaper", music, true) == S_OK &&
                   music == u"2: 0";
        },
        10000))
        << WideToUtf8(music);

    // "Start with my session": the autostart entry at once, gone after a second toggle.
    const std::string entry = std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/QuillbrookAnimatedWallpaper.desktop";
    ASSERT_TRUE(choose("1006"));
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(entry); }, 10000));
    EXPECT_NE(ReadText(entry).find("Exec=\"" + std::filesystem::canonical(kRenderer).string() + "\" /w\n"),
        std::string::npos)
        << ReadText(entry);
    ASSERT_TRUE(choose("1006"));
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(entry); }, 10000));

    // The compositing manager goes: a balloon says the wallpaper stopped, the icon stays.
    EXPECT_TRUE(onScreen());
    kill(compositor, SIGUSR1);
    EXPECT_TRUE(WaitUntil([&] { return count("TrayBalloon\t") == 1; }, 10000));
    EXPECT_NE(ReadText(record).find("\tWallpaper has been stopped.\t3000\n"), std::string::npos) << ReadText(record);
    EXPECT_TRUE(WaitUntil([&] { return !onScreen(); }, 10000));
    EXPECT_EQ(count("TrayDelete"), 0u);

    // Exit: code 0, the icon taken away and the helper gone.
    ASSERT_TRUE(choose("1001"));
    EXPECT_EQ(WaitForExit(id, 30000), 0);
    EXPECT_EQ(count("TrayDelete"), 1u);
    EXPECT_TRUE(WaitUntil([&] { return helper > 0 && IsGone(helper); }, 10000));

    CCapture capture;
    ASSERT_TRUE(ReadCapture(CapturePath(), capture));
    const double stoppedPeak = CapturePeak(capture, stopped + 0.5, started);
    const double restarted = CaptureLevel(capture, started + 0.5, started + 2.5);
    std::printf("Loudest 0.1 s while stopped: %.6f; level after Start: %.4f\n", stoppedPeak, restarted);
    EXPECT_LT(stoppedPeak, kAudible / 10);
    EXPECT_GT(restarted, 10 * kAudible);

    // Restart: a new wallpaper takes over and this one ends with 0.
    startCompositor();
    ForgetOutput();
    const int again = Start({"/w"});
    ASSERT_GT(again, 0);
    ASSERT_TRUE(WaitUntil([&] { return count("TrayAdd\t") == 2; }, kStartLimitMs));
    // Restarted once it runs: one still loading its scene ends with its start-up code.
    ASSERT_TRUE(WaitUntil([&] { return ReadText(LogPath()).find("Sound initialization completed") != std::string::npos; },
        kStartLimitMs));
    ASSERT_TRUE(choose("1007"));
    EXPECT_EQ(WaitForExit(again, 30000), 0);
    EXPECT_TRUE(WaitUntil([&] { return count("TrayAdd\t") == 3; }, kStartLimitMs)) << ReadText(record);
    EXPECT_TRUE(WaitUntil(onScreen, kStartLimitMs));
    // The new one is no child of ours: the menu ends it.
    ASSERT_TRUE(choose("1001"));
    EXPECT_TRUE(WaitUntil([&] { return m_Probe.FindAll("Direct3D Window").empty(); }, 30000));
    EXPECT_EQ(count("TrayDelete"), 3u);
    unsetenv("MIREL_UI_CONTROL");
}
