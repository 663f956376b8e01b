// The renderer as a user starts it, its sound output captured by OpenAL Soft's
// wave writer (a WAV file written in real time from the moment the device opens).
#include "shared/Node.h"
#include "shared/WinUtils.h"

#include "CapturedRendererRunTest.h"
#include "ProgramRun.h"
#include "TestSounds.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace RendererRun;

namespace
{
constexpr double kAudible = kCaptureAudible;
} // namespace

class RendererSoundEndToEndTest : public CCapturedRendererRunTest
{
protected:
    void TearDown() override
    {
        unsetenv("MIREL_UI_CONTROL");
        CCapturedRendererRunTest::TearDown();
    }

    // For the tests that listen to the music: the pond's own sounds stay off.
    void HearTheMusicAlone()
    {
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"DisableSound", u"2: 1", true), S_OK);
    }
    // The same with the pond's sound manager still running (it starts the
    // audio library the music shares): its sounds at no volume.
    void HearTheMusicOverSilentEffects()
    {
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"SoundsVolumePercentage", u"2: 0", true), S_OK);
    }

    // Until the capture holds that many seconds: it grows with the time the
    // renderer plays, whatever the machine's load does to the test's own steps.
    bool WaitForCapture(const CCapture& format, double seconds)
    {
        return WaitUntil([&] { return CapturedSeconds(format) >= seconds; }, 60000);
    }

    // The first 0.1 s window from `from` on that is loud (heard), or silent,
    // once the capture holds `hold` seconds past it; -1 when none comes within
    // 20 s of sound. A change reaches the sound at the renderer's next turn,
    // which a busy machine holds up: the capture says when it came.
    double WaitForChange(const CCapture& format, double from, bool bLoud, double hold)
    {
        double found = -1;
        double scanned = from;
        WaitUntil(
            [&] {
                const double length = CapturedSeconds(format);
                // The file is read again only once it has grown a little.
                if (found < 0 && length >= scanned + 0.2) {
                    CCapture sofar;
                    if (ReadCapture(CapturePath(), sofar)) {
                        for (std::size_t i = static_cast<std::size_t>(from / kCaptureWindowSeconds);
                             found < 0 && i < sofar.rms.size(); ++i) {
                            // A hair into the window: the capture's readers truncate
                            // time / 0.1, and 17.7 / 0.1 comes out just below 177.
                            if (bLoud ? sofar.rms[i] > kAudible : sofar.rms[i] < kAudible / 10)
                                found = (static_cast<double>(i) + 0.01) * kCaptureWindowSeconds;
                        }
                        scanned = length;
                    }
                }
                return found >= 0 ? length >= found + hold : length >= from + 20;
            },
            120000);
        return found >= 0 && CapturedSeconds(format) >= found + hold ? found : -1;
    }

    // The 0.1 s levels around a place in the capture, for a failure's message.
    static std::string LevelsAround(const CCapture& capture, double at)
    {
        std::string text;
        const std::size_t first = static_cast<std::size_t>(std::max(at - 0.5, 0.0) / kCaptureWindowSeconds);
        for (std::size_t i = first; i < first + 20 && i < capture.rms.size(); ++i)
            text += FormatWindow(static_cast<double>(i) * kCaptureWindowSeconds, capture.rms[i]);
        return text;
    }
    static std::string FormatWindow(double at, double rms)
    {
        char text[48];
        std::snprintf(text, sizeof(text), "%.1f s: %.6f\n", at, rms);
        return text;
    }

    // A settings change as the front end sends it, or any X client can: the
    // registered message's name as the type, kind and value in the first two
    // numbers. Where the capture stood when it was sent.
    double PostSettingsChange(const CCapture& format, unsigned long window, long kind, long value)
    {
        SendClientMessage(window, "ChangeWallpaperSettingsMirel Pond - Vandolin", {kind, value, 0});
        return CapturedSeconds(format);
    }

    // A client message of that type and numbers, as any X client can send one.
    void SendClientMessage(unsigned long window, const char* pType, const std::array<long, 3>& numbers)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_pDisplay, pType, False);
        event.xclient.format = 32;
        for (size_t i = 0; i < numbers.size(); ++i)
            event.xclient.data.l[i] = numbers[i];
        XSendEvent(m_pDisplay, window, False, NoEventMask, &event);
        XFlush(m_pDisplay);
    }

    // A compositing manager the wallpaper needs, which drops out on SIGUSR1.
    int StartCompositor()
    {
        const std::string console = TempPath("compositor.txt");
        std::filesystem::remove(console);
        const int compositor = StartProgramWithConsole(MIREL_TEST_FAKE_COMPOSITOR, {}, console);
        m_Started.push_back(compositor);
        EXPECT_TRUE(WaitUntil([&] { return ReadText(console).find("ready\n") != std::string::npos; }, 10000));
        return compositor;
    }

    // The wallpaper's tray is worked through the recording tray's control file.
    void UseTrayControl() { setenv("MIREL_UI_CONTROL", TempPath("control.txt").c_str(), 1); }

    // The recording tray's lines that begin with a kind.
    size_t CountTrayRecords(const std::string& kind)
    {
        const std::string text = ReadText(TempPath("ui.txt"));
        size_t found = 0;
        for (size_t at = text.find(kind); at != std::string::npos; at = text.find(kind, at + 1))
            found += at == 0 || text[at - 1] == '\n';
        return found;
    }

    // A right click, and the choice in the menu it opens ("" dismisses it);
    // true once the menu was shown, which the renderer's main thread does.
    bool ChooseFromTrayMenu(const std::string& id)
    {
        const size_t menus = CountTrayRecords("TrayMenu\t");
        std::ofstream(TempPath("control.txt"), std::ios::app)
            << (id.empty() ? "" : "TrayMenu\t" + id + "\n") << "TrayRightClick\n";
        return WaitUntil([&] { return CountTrayRecords("TrayMenu\t") > menus; }, 10000);
    }

    // The screensaver started as a user starts it, up to its first pond frame;
    // its top-level render window, which settings changes go to (0 for none).
    unsigned long StartForSettingsChanges(int& id, CCapture& format, double& firstFrame)
    {
        if (!StartAndWaitForFirstFrame(id, format, firstFrame))
            return 0;
        const std::vector<unsigned long> windows = m_Probe.FindTopLevel("Direct3D Window");
        return windows.empty() ? 0 : windows.front();
    }

    // The renderer started as a user starts it, playing for some seconds after
    // its first pond frame, then ended by a key with code 0; what it played.
    void PlayFor(double seconds, CCapture& capture, double& firstFrame)
    {
        int id = 0;
        CCapture format;
        ASSERT_TRUE(StartAndWaitForFirstFrame(id, format, firstFrame)) << "no pond frame, or no capture at " << CapturePath();
        ASSERT_TRUE(WaitForCapture(format, firstFrame + seconds));
        PressKey(XK_Escape);
        EXPECT_EQ(WaitForExit(id, 10000), 0);
        ASSERT_TRUE(ReadCapture(CapturePath(), capture));
    }
};

TEST_F(RendererSoundEndToEndTest, BuiltInTrackFadesInAndMuteSilencesItUntilPressedAgain)
{
    HearTheMusicOverSilentEffects();
    int id = 0;
    CCapture format;
    double firstFrame = 0;
    ASSERT_TRUE(StartAndWaitForFirstFrame(id, format, firstFrame)) << "no pond frame, or no capture at " << CapturePath();

    // Past the fade-in: the music holds its level.
    ASSERT_TRUE(WaitForCapture(format, firstFrame + 4));
    const double muted = CapturedSeconds(format);
    PressKey(XK_m);
    // The key takes effect at the renderer's next frame, which a busy machine
    // holds up: the silence is looked for in the capture, and held for 2.5 s.
    const double silent = WaitForChange(format, muted, false, 2.5);
    ASSERT_GE(silent, 0) << "no silence after M";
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
    const double onset = static_cast<double>(onsetWindow - capture.rms.begin()) * kCaptureWindowSeconds;
    ASSERT_LT(onset, muted);

    // The fade rises over about 1.5 s from the first sound to the held level.
    const double start = CaptureLevel(capture, onset, onset + 0.3);
    const double middle = CaptureLevel(capture, onset + 0.6, onset + 0.9);
    const double held = CaptureLevel(capture, onset + 1.7, std::min(onset + 3.0, muted));
    std::printf("Music level (RMS) after its first sound: 0-0.3 s %.4f, 0.6-0.9 s %.4f, 1.7-3 s %.4f\n", start, middle,
        held);
    std::printf("Music first heard %.3f s after the sound device opened, %.3f s after the first pond frame; M pressed "
                "at %.2f s, again at %.2f s\n",
        capture.firstAudible, capture.firstAudible - firstFrame, muted, unmuted);
    EXPECT_LT(start, 0.6 * held);
    EXPECT_LT(start, middle);
    EXPECT_GT(held, 10 * kAudible);

    // Muted: silence from the first M's frame until the second M.
    const double mutedPeak = CapturePeak(capture, silent, unmuted);
    std::printf("Loudest 0.1 s while muted: %.6f; silent %.2f s after M\n", mutedPeak, silent - muted);
    EXPECT_GE(unmuted - silent, 2.0);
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

// The pond's own sounds with the music off: ten seconds of the pond are
// clearly heard, and "DisableSound" silences them.
TEST_F(RendererSoundEndToEndTest, PondSoundsAreHeardUnlessSoundIsDisabled)
{
    for (const int disabled : {0, 1}) {
        SCOPED_TRACE(disabled);
        Node settings;
        settings.AtUtf8("DisableMusic") = Node::Value(1);
        settings.AtUtf8("DisableSound") = Node::Value(disabled);
        settings.AtUtf8("SoundsVolumePercentage") = Node::Value(100);
        ASSERT_TRUE(settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));
        CCapture capture;
        double firstFrame = 0;
        PlayFor(10, capture, firstFrame);
        ASSERT_FALSE(HasFatalFailure());
        const double level = CaptureLevel(capture, firstFrame + 0.5, firstFrame + 10);
        const double peak = CapturePeak(capture, 0, firstFrame + 10);
        std::printf("Pond sounds with DisableSound %d: level (RMS) over 10 s %.5f, loudest 0.1 s %.5f\n", disabled, level,
            peak);
        const std::string log = ReadText(LogPath());
        if (disabled) {
            EXPECT_LT(peak, kAudible / 10);
            EXPECT_EQ(log.find("*** --- Loaded sound"), std::string::npos);
        } else {
            EXPECT_GT(level, 10 * kAudible);
            EXPECT_NE(log.find("*** --- Loaded sound: ambient01.ogg(Looped)"), std::string::npos) << log;
            EXPECT_NE(log.find("*** --- Loaded 3D sound: dragonfly01.ogg(Looped)"), std::string::npos);
        }
    }
}

TEST_F(RendererSoundEndToEndTest, SettingsChangeFromAnyClientSetsTheMusicVolumeWithinItsRange)
{
    HearTheMusicAlone();
    // A steady tone for music: its level changes only with the volume.
    const std::string tone = TempPath("tone.wav");
    std::ofstream(tone, std::ios::binary) << MakeWavSine(440.0, 60.0, 1);
    Node settings;
    settings.AtUtf8("UsePlaylist") = Node::Value(1);
    settings.AtUtf8("ShufflePlayList") = Node::Value(0);
    ASSERT_TRUE(settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"PlayList", Utf8ToUtf16(tone) + u"\n", true), 0);
    int id = 0;
    CCapture format;
    double firstFrame = 0;
    const unsigned long window = StartForSettingsChanges(id, format, firstFrame);
    ASSERT_NE(window, 0u) << "no pond frame, no capture at " << CapturePath() << ", or no render window";
    const auto post = [&](long kind, long value) { return PostSettingsChange(format, window, kind, value); };

    // Past the 1.5 s fade-in at the stored volume, then each value until the
    // capture shows it: silence at 0, sound at 200, silence, sound at 100.
    const double onset = WaitForChange(format, firstFrame, true, 3.5);
    ASSERT_GE(onset, 0) << "the music is not heard";
    const double off = post(1, 0);
    const double silent = WaitForChange(format, off, false, 1.5);
    ASSERT_GE(silent, 0) << "volume 0 does not silence the music";
    const double above = WaitForChange(format, post(1, 200), true, 2.5);
    ASSERT_GE(above, 0) << "volume 200 is not heard";
    ASSERT_GE(WaitForChange(format, post(1, 0), false, 1), 0);
    const double full = WaitForChange(format, post(1, 100), true, 2.5);
    ASSERT_GE(full, 0) << "volume 100 is not heard";
    EXPECT_EQ(WaitForExit(id, 0), -1);
    PressKey(XK_Escape);
    EXPECT_EQ(WaitForExit(id, 10000), 0);

    CCapture capture;
    ASSERT_TRUE(ReadCapture(CapturePath(), capture));
    const double stored = CaptureLevel(capture, onset + 2, std::min(onset + 3.5, off));
    const double silentPeak = CapturePeak(capture, silent, silent + 1.5);
    const double levelAbove = CaptureLevel(capture, above + 0.5, above + 2.5);
    const double levelFull = CaptureLevel(capture, full + 0.5, full + 2.5);
    std::printf("Tone level (RMS) at the stored volume %.4f; loudest 0.1 s at 0 %.6f; at 200 %.4f; at 100 %.4f\n",
        stored, silentPeak, levelAbove, levelFull);
    EXPECT_LT(silentPeak, kAudible / 10) << LevelsAround(capture, silent);
    EXPECT_GT(levelFull, 2 * stored) << "100 is louder than the stored 15";
    // 200 is taken as 100: the same steady tone, as loud.
    EXPECT_NEAR(levelAbove / levelFull, 1.0, 0.05);
}

// The sound volume and "Enable sounds" from the settings act on the pond as it
// runs: volume 0 silences the effects, 100 brings them back; off silences them
// (they run on, unheard), on again brings them back.
TEST_F(RendererSoundEndToEndTest, SoundVolumeAndSwitchFromTheSettingsActOnTheRunningPond)
{
    Node settings;
    settings.AtUtf8("DisableMusic") = Node::Value(1);
    settings.AtUtf8("SoundsVolumePercentage") = Node::Value(100);
    ASSERT_TRUE(settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));
    int id = 0;
    CCapture format;
    double firstFrame = 0;
    const unsigned long window = StartForSettingsChanges(id, format, firstFrame);
    ASSERT_NE(window, 0u) << "no pond frame, no capture at " << CapturePath() << ", or no render window";
    const auto post = [&](long kind, long value) { return PostSettingsChange(format, window, kind, value); };

    const struct
    {
        const char* m_Name;
        long m_Kind;
        long m_Value;
        bool m_bHeard;
    } steps[] = {
        {"volume 0", 3, 0, false},
        {"volume 100", 3, 100, true},
        {"sounds off", 4, 0, false},
        {"sounds on", 4, 1, true},
    };
    ASSERT_GE(WaitForChange(format, firstFrame, true, 1), 0) << "the pond is not heard";
    std::vector<double> changed;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.m_Name);
        changed.push_back(WaitForChange(format, post(step.m_Kind, step.m_Value), step.m_bHeard, 3));
        ASSERT_GE(changed.back(), 0) << "no change in the sound";
    }
    EXPECT_EQ(WaitForExit(id, 0), -1);
    PressKey(XK_Escape);
    EXPECT_EQ(WaitForExit(id, 10000), 0);

    CCapture capture;
    ASSERT_TRUE(ReadCapture(CapturePath(), capture));
    for (std::size_t i = 0; i < changed.size(); ++i) {
        SCOPED_TRACE(steps[i].m_Name);
        // Held for 3 s of sound from the change on.
        const double level = CaptureLevel(capture, changed[i] + 0.2, changed[i] + 3);
        const double peak = CapturePeak(capture, changed[i], changed[i] + 3);
        std::printf("Pond sounds after %s: level (RMS) %.5f, loudest 0.1 s %.5f\n", steps[i].m_Name, level, peak);
        if (steps[i].m_bHeard)
            EXPECT_GT(level, 3 * kAudible) << LevelsAround(capture, changed[i]);
        else
            EXPECT_LT(peak, kAudible / 10) << LevelsAround(capture, changed[i]);
    }
}

// Any X client can send our windows a client message. What another client
// sends is taken only when it is one of the messages our programs send each
// other, and only as numbers: the rest leave the screensaver, and the wallpaper
// with its helper, running, while the settings change and the helper's stop
// and start sent after them still act.
TEST_F(RendererSoundEndToEndTest, OnlyOurOwnMessagesFromOtherClientsAreTakenAndTheyStillAct)
{
    HearTheMusicAlone();
    const std::string tone = TempPath("tone.wav");
    std::ofstream(tone, std::ios::binary) << MakeWavSine(440.0, 60.0, 1);
    Node settings;
    settings.AtUtf8("UsePlaylist") = Node::Value(1);
    settings.AtUtf8("MusicInWallpaper") = Node::Value(1);
    ASSERT_TRUE(settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"PlayList", Utf8ToUtf16(tone) + u"\n", true), 0);
    // "QUILLBROOK_MESSAGE" once carried any message's number in its third number.
    const struct
    {
        const char* m_Name;
        const char* m_Type;
        std::array<long, 3> m_Numbers;
    } foreign[] = {
        {"monitor power setting at a made-up address", "QUILLBROOK_MESSAGE", {0x8013, 0x1000, 0x218}},
        {"quit with code 77", "QUILLBROOK_MESSAGE", {77, 0, 0x12}},
        {"close", "QUILLBROOK_MESSAGE", {0, 0, 0x10}},
        {"a number nobody sends", "QUILLBROOK_MESSAGE", {1, 0x1000, 0x7FFF}},
        {"the first registered number", "QUILLBROOK_MESSAGE", {1, 0x1000, 0xC000}},
        {"a name of no message", "MirelPondNoSuchMessage", {1, 0x1000, 0x218}},
        {"registered here, but never sent by another program", "TaskbarCreated", {0, 0, 0}},
        // The helper's own: answered without effect.
        {"z-order", "QuillbrookSetZOrder", {0, 0, 0}},
        {"label edit begins", "QuillbrookBeginLabelEdit", {0, 0, 0}},
        {"label edit ends", "QuillbrookEndLabelEdit", {0, 0, 0}},
    };
    bool bCompositor = false;
    for (const bool bWallpaper : {false, true}) {
        SCOPED_TRACE(bWallpaper ? "wallpaper" : "screensaver");
        if (bWallpaper && !bCompositor) {
            StartCompositor();
            bCompositor = true;
        }
        std::filesystem::remove(TempPath("ui.txt"));
        int id = 0;
        CCapture format;
        double firstFrame = 0;
        ASSERT_TRUE(StartAndWaitForFirstFrame(id, format, firstFrame,
            bWallpaper ? std::vector<std::string>{"/w"} : std::vector<std::string>{}, bWallpaper ? 1 : 2))
            << "no pond frame, or no capture at " << CapturePath();
        ASSERT_GE(WaitForChange(format, firstFrame, true, 1), 0) << "the music is not heard";
        const std::vector<unsigned long> windows = m_Probe.FindAll("Direct3D Window");
        const std::vector<unsigned long> helpers = m_Probe.FindTopLevel("LvCopyClass");
        ASSERT_EQ(helpers.size(), bWallpaper ? 1u : 0u);
        std::vector<unsigned long> targets = windows;
        targets.insert(targets.end(), helpers.begin(), helpers.end());
        for (const unsigned long target : targets) {
            for (const auto& message : foreign)
                SendClientMessage(target, message.m_Type, message.m_Numbers);
        }

        // Sent after them by the same client, the real ones act once those
        // have come and gone.
        const double silent = WaitForChange(format, PostSettingsChange(format, windows.front(), 1, 0), false, 1);
        EXPECT_GE(silent, 0) << "the settings change does not act";
        if (bWallpaper) {
            const std::vector<unsigned long> hosts = m_Probe.FindTopLevel("Mirel Pond Desktop");
            ASSERT_EQ(hosts.size(), 1u);
            SendClientMessage(helpers.front(), "QuillbrookStopWallpaper", {0, 0, 0});
            EXPECT_TRUE(WaitUntil([&] { return !m_Probe.IsOnScreen(hosts.front()); }, 10000))
                << "the helper's stop does not act";
            SendClientMessage(helpers.front(), "QuillbrookStartWallpaper", {0, 0, 0});
            EXPECT_TRUE(WaitUntil([&] { return m_Probe.IsOnScreen(hosts.front()); }, 10000))
                << "the helper's start does not act";
        }

        EXPECT_EQ(WaitForExit(id, 0), -1);
        // Behind the desktop icons no key reaches it: it ends as the session ends it.
        if (bWallpaper)
            TerminateProcess(id, false);
        else
            PressKey(XK_Escape);
        EXPECT_EQ(WaitForExit(id, 30000), 0);
        const std::string record = ReadText(TempPath("ui.txt"));
        EXPECT_EQ(record.find("MessageBox"), std::string::npos) << record;
        EXPECT_EQ(record.find("ErrorReport"), std::string::npos) << record;
        EXPECT_NE(ReadText(LogPath()).find(": FinalCleanup\n"), std::string::npos);
        EXPECT_TRUE(WaitUntil(
            [&] { return m_Probe.FindAll("Direct3D Window").empty() && m_Probe.FindTopLevel("LvCopyClass").empty(); },
            30000));
    }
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
        // "SoundsInWallpaper" is off by default: the pond's ambient, which
        // the first frame would start, stays silent too.
        const double peak = CapturePeak(capture, 0, firstFrame + 4);
        std::printf("Wallpaper with MusicInWallpaper %d: loudest 0.1 s %.6f\n", music, peak);
        if (music) {
            EXPECT_GT(CaptureLevel(capture, firstFrame + 2, firstFrame + 4), 10 * kAudible);
        } else {
            // Where the loudest window lay against the first frame, and what
            // the renderer did, should a sound ever break the silence.
            const auto end = capture.rms.begin() +
                static_cast<std::ptrdiff_t>(std::min(capture.rms.size(), static_cast<size_t>((firstFrame + 4) / kCaptureWindowSeconds)));
            const double loudest = static_cast<double>(std::max_element(capture.rms.begin(), end) - capture.rms.begin()) * kCaptureWindowSeconds;
            EXPECT_LT(peak, kAudible / 10) << "loudest at " << loudest << " s, first frame at " << firstFrame << " s:\n"
                                           << LevelsAround(capture, loudest) << ReadText(LogPath());
        }
    }
    XDestroyWindow(m_pDisplay, manager);
}

TEST_F(RendererSoundEndToEndTest, WithoutTheAudioLibraryTheBuiltInTrackPlaysThroughTheStreamingRing)
{
    setenv("MIREL_AUDIO_BINDING", "missing", 1);
    int id = 0;
    CCapture format;
    double firstFrame = 0;
    const bool bStarted = StartAndWaitForFirstFrame(id, format, firstFrame);
    unsetenv("MIREL_AUDIO_BINDING");
    ASSERT_TRUE(bStarted) << "no pond frame, or no capture at " << CapturePath();
    // This path's volume scale makes the default level about a sixteenth of
    // the library's (the factor 5000 of the attenuation), hence a lower mark.
    const double kQuiet = kAudible / 10;
    // The 0.1 s windows from the music's first sound on; 3 s of them are looked at.
    const auto firstSound = [&](const CCapture& capture) {
        return static_cast<size_t>(std::find_if(capture.rms.begin(), capture.rms.end(), [&](double rms) {
            return rms > kQuiet;
        }) - capture.rms.begin());
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            CCapture sofar;
            return ReadCapture(CapturePath(), sofar) && firstSound(sofar) + 31 <= sofar.rms.size();
        },
        60000))
        << "the capture stays silent";
    PressKey(XK_Escape);
    EXPECT_EQ(WaitForExit(id, 10000), 0);

    const std::string log = ReadText(LogPath());
    EXPECT_NE(log.find("Loading bass library FAILED!"), std::string::npos);
    EXPECT_EQ(log.find("Using bass library"), std::string::npos);
    EXPECT_EQ(log.find("FAILED:"), std::string::npos) << "no call of the fallback failed";
    CCapture capture;
    ASSERT_TRUE(ReadCapture(CapturePath(), capture)) << "no wave capture at " << CapturePath();
    const size_t onsetWindow = firstSound(capture);
    ASSERT_LE(onsetWindow + 30, capture.rms.size());
    const double onset = static_cast<double>(onsetWindow) * kCaptureWindowSeconds;
    const double held = CaptureLevel(capture, onset + 0.5, onset + 3.0);
    std::printf("Without the audio library: music first heard %.2f s after the sound device opened, level (RMS) "
                "0.5-3 s after %.5f\n",
        onset, held);
    // The capture says the music was heard, at this path's level; whether it
    // played without a gap is the ring's to say, which logs every time it ran
    // dry, since a busy machine's capture showed quiet windows the ring never
    // had.
    EXPECT_GT(held, 3 * kQuiet) << LevelsAround(capture, onset);
    EXPECT_EQ(log.find("the ring ran dry"), std::string::npos) << "a gap in the music; the renderer's log:\n" << log;
}

// The wallpaper's tray menu used as a user uses it, through the recording tray's
// control file: right-clicks and choices.
TEST_F(RendererSoundEndToEndTest, WallpaperTrayMenuStopsStartsSwitchesAndExits)
{
    const int compositor = StartCompositor();
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"SoundsInWallpaper", u"2: 1", true), S_OK);
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"MusicInWallpaper", u"2: 1", true), S_OK);
    UseTrayControl();
    const std::string record = TempPath("ui.txt");
    const auto count = [&](const std::string& kind) { return CountTrayRecords(kind); };
    const auto lastMenu = [&] {
        const std::string text = ReadText(record);
        const size_t at = text.rfind("TrayMenu\t");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    const auto choose = [&](const std::string& id) { return ChooseFromTrayMenu(id); };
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

    // Past the fade-in, Stop hides the wallpaper and silences it; Start brings
    // both back. Each is looked for in the capture, held for 3 s of sound.
    ASSERT_GE(WaitForChange(format, CapturedSeconds(format), true, 3), 0) << "the wallpaper is not heard";
    const double stopAsked = CapturedSeconds(format);
    ASSERT_TRUE(choose("1003"));
    EXPECT_TRUE(WaitUntil([&] { return !onScreen(); }, 10000));
    const double stopped = WaitForChange(format, stopAsked, false, 3);
    ASSERT_GE(stopped, 0) << "Stop does not silence the wallpaper";
    const double started = CapturedSeconds(format);
    const auto startAsked = std::chrono::steady_clock::now();
    ASSERT_TRUE(choose("1002"));
    EXPECT_TRUE(WaitUntil([&] { return onScreen() && MeanBrightness(Grab(0, 0, 64, 64)) > 1.0; }, 10000));
    std::printf("[ figure ] Stop -> Start to the next frame on screen: %.0f ms\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startAsked).count());
    const double heard = WaitForChange(format, started, true, 3);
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
    ASSERT_GE(heard, 0) << "Start does not bring the sound back";
    const double stoppedPeak = CapturePeak(capture, stopped, started);
    const double restarted = CaptureLevel(capture, heard + 0.5, heard + 2.5);
    std::printf("Loudest 0.1 s while stopped: %.6f; level after Start: %.4f\n", stoppedPeak, restarted);
    EXPECT_LT(stoppedPeak, kAudible / 10);
    EXPECT_GT(restarted, 10 * kAudible);

    // Restart: a new wallpaper takes over and this one ends with 0.
    StartCompositor();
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
    // The new wallpaper draws (its fade has begun) before the menu ends it.
    EXPECT_TRUE(WaitUntil([&] { return onScreen() && MeanBrightness(Grab(0, 0, 64, 64)) > 1.0; }, kStartLimitMs));
    // The new one is no child of ours: the menu ends it.
    ASSERT_TRUE(choose("1001"));
    EXPECT_TRUE(WaitUntil([&] { return m_Probe.FindAll("Direct3D Window").empty(); }, 30000));
    // Its icon goes after its windows, as it ends.
    EXPECT_TRUE(WaitUntil([&] { return count("TrayDelete") == 3; }, 30000)) << ReadText(record);
    unsetenv("MIREL_UI_CONTROL");
}

// A stopped wallpaper stays silent whatever arrives: the settings dialog's
// sound values (as its Cancel sends them), and a compositor that goes and
// comes back (two changes, each a stop notice). Start brings the sound back.
TEST_F(RendererSoundEndToEndTest, StoppedWallpaperStaysSilentUntilStartedAgain)
{
    const int compositor = StartCompositor();
    Node settings;
    settings.AtUtf8("SoundsInWallpaper") = Node::Value(1);
    settings.AtUtf8("MusicInWallpaper") = Node::Value(0);
    settings.AtUtf8("SoundsVolumePercentage") = Node::Value(100);
    ASSERT_TRUE(settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));
    UseTrayControl();
    int id = 0;
    CCapture format;
    double firstFrame = 0;
    ASSERT_TRUE(StartAndWaitForFirstFrame(id, format, firstFrame, {"/w"}, 1))
        << "no pond frame, or no capture at " << CapturePath();
    const std::vector<unsigned long> windows = m_Probe.FindAll("Direct3D Window");
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_GE(WaitForChange(format, firstFrame, true, 1), 0) << "the wallpaper's pond is not heard";

    const double stopAsked = CapturedSeconds(format);
    ASSERT_TRUE(ChooseFromTrayMenu("1003"));
    const double stopped = WaitForChange(format, stopAsked, false, 1);
    ASSERT_GE(stopped, 0) << "Stop does not silence the wallpaper";
    // Each phase ends once the renderer has shown a menu after it, so its
    // messages have been handled; then 3 s more of sound.
    const auto holdAfterMenu = [&] {
        EXPECT_TRUE(ChooseFromTrayMenu(""));
        const double at = CapturedSeconds(format);
        EXPECT_TRUE(WaitForCapture(format, at + 3));
        return at + 3;
    };
    PostSettingsChange(format, windows.front(), 3, 100);
    PostSettingsChange(format, windows.front(), 4, 1);
    const double settingsHeld = holdAfterMenu();

    kill(compositor, SIGUSR1);
    ASSERT_TRUE(WaitUntil([&] { return CountTrayRecords("TrayBalloon\t") == 1; }, 10000));
    StartCompositor();
    ASSERT_TRUE(WaitUntil([&] { return CountTrayRecords("TrayBalloon\t") == 2; }, 10000))
        << "the compositor's return is no second change";
    const double compositorHeld = holdAfterMenu();

    const double startAsked = CapturedSeconds(format);
    ASSERT_TRUE(ChooseFromTrayMenu("1002"));
    const double heard = WaitForChange(format, startAsked, true, 3);
    ASSERT_TRUE(ChooseFromTrayMenu("1001"));
    EXPECT_EQ(WaitForExit(id, 30000), 0);

    CCapture capture;
    ASSERT_TRUE(ReadCapture(CapturePath(), capture));
    const double settingsPeak = CapturePeak(capture, stopped, settingsHeld);
    const double compositorPeak = CapturePeak(capture, settingsHeld, compositorHeld);
    std::printf("Loudest 0.1 s of the stopped wallpaper: after the settings %.6f, after the compositor's return "
                "%.6f\n",
        settingsPeak, compositorPeak);
    EXPECT_LT(settingsPeak, kAudible / 10) << "the settings' values play the stopped wallpaper";
    EXPECT_LT(compositorPeak, kAudible / 10) << "the compositor's return plays the stopped wallpaper";
    ASSERT_GE(heard, 0) << "Start does not bring the sound back";
    const double level = CaptureLevel(capture, heard + 0.2, heard + 3);
    std::printf("Pond sounds after Start: level (RMS) %.5f\n", level);
    EXPECT_GT(level, 3 * kAudible);
}

TEST_F(RendererSoundEndToEndTest, PlaylistOfOggWavAndFlacPlaysInOrder)
{
    HearTheMusicAlone();
    // Each file its own pitch, long enough to be told apart after the fade-in.
    // The first is longer: on a busy machine the first frames, which build
    // what the pond makes once, hold the fade low for seconds.
    const struct
    {
        const char* m_Name;
        std::string m_Bytes;
        double m_Pitch;
    } tracks[] = {
        {"low.ogg", MakeOggSine(300.0, 6.0), 300.0},
        {"middle.wav", MakeWavSine(500.0, 3.0), 500.0},
        {"high.flac", MakeFlacSine(700.0, 3.0), 700.0},
    };
    WString list;
    for (const auto& track : tracks) {
        std::ofstream(TempPath(track.m_Name), std::ios::binary) << track.m_Bytes;
        list += Utf8ToUtf16(TempPath(track.m_Name)) + u"\n";
    }
    Node settings;
    settings.AtUtf8("UsePlaylist") = Node::Value(1);
    settings.AtUtf8("ShufflePlayList") = Node::Value(0);
    ASSERT_TRUE(settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));
    // The list is a plain string beside the settings tree, as the playlist dialog writes it.
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"PlayList", list, true), 0);

    CCapture capture;
    double firstFrame = 0;
    PlayFor(13, capture, firstFrame);
    ASSERT_FALSE(HasFatalFailure());

    // The tracks heard in turn.
    std::vector<double> pitches;
    for (const auto& track : tracks)
        pitches.push_back(track.m_Pitch);
    const std::vector<int> heard = TracksHeardInTurn(capture, pitches, 10 * kAudible);
    std::string order;
    for (const int track : heard)
        order += std::string(tracks[track].m_Name) + " ";
    std::printf("Tracks heard in turn: %s\n", order.c_str());
    ASSERT_GE(heard.size(), 3u) << order;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(heard[static_cast<size_t>(i)], i) << order;
}

// The playlist's files go away while the music plays (a share unmounted, files
// being replaced: one deleted, one a folder, one a pipe) and come back: the
// music is heard again within one retry period.
TEST_F(RendererSoundEndToEndTest, MusicWhoseFilesWentAwayIsHeardAgainOnceTheyAreBack)
{
    HearTheMusicAlone();
    const std::vector<std::string> files = {TempPath("a.wav"), TempPath("b.wav"), TempPath("c.wav")};
    const std::string tone = MakeWavSine(440.0, 3.0, 1);
    WString list;
    for (const std::string& file : files) {
        std::ofstream(file, std::ios::binary) << tone;
        list += Utf8ToUtf16(file) + u"\n";
    }
    Node settings;
    settings.AtUtf8("UsePlaylist") = Node::Value(1);
    settings.AtUtf8("ShufflePlayList") = Node::Value(0);
    ASSERT_TRUE(settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"PlayList", list, true), 0);
    int id = 0;
    CCapture format;
    double firstFrame = 0;
    ASSERT_TRUE(StartAndWaitForFirstFrame(id, format, firstFrame)) << ReadText(LogPath());
    ASSERT_GE(WaitForChange(format, firstFrame, true, 0.3), 0) << "the music is not heard";

    std::filesystem::remove(files[0]);
    std::filesystem::remove(files[1]);
    std::filesystem::create_directory(files[1]);
    std::filesystem::remove(files[2]);
    ASSERT_EQ(mkfifo(files[2].c_str(), 0600), 0);
    ASSERT_TRUE(WaitForLogLine("Music: none of the 3 tracks could be started; trying again in 10 s"));
    std::filesystem::remove(files[1]);
    std::filesystem::remove(files[2]);
    for (const std::string& file : files)
        std::ofstream(file, std::ios::binary) << tone;
    const double back = CapturedSeconds(format);
    const double heard = WaitForChange(format, back, true, 0.3);
    ASSERT_GE(heard, 0) << "the music did not come back";
    std::printf("The music was heard again %.1f s after the files were back\n", heard - back);
    // The retry pause runs on the frame clock, and the capture's windows are 0.1 s.
    EXPECT_LE(heard - back, 11.5);
    PressKey(XK_Escape);
    EXPECT_EQ(WaitForExit(id, 10000), 0);
    const std::string log = ReadText(LogPath());
    EXPECT_NE(log.find("Music: " + files[0] + " does not exist; skipped"), std::string::npos) << log;
}
