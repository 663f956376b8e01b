// The settings and playlist dialogs used as a user uses them: build/bin/mirel-pond-scr
// "/c" on the test display, driven by keyboard only (XTest), while a wallpaper
// renderer runs with OpenAL Soft's wave writer capturing what it plays. The test
// plays the window manager: it gives the keyboard to each window the front end
// maps. Screenshots of the windows as shown go to
// <build>/tests/settings-output/SettingsDialogAsUserTest.
#include "shared/Node.h"
#include "shared/WinUtils.h"

#include "CapturedRendererRunTest.h"
#include "ProgramRun.h"
#include "TestSounds.h"
#include "WindowShot.h"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace RendererRun;

namespace
{
const std::string kFrontEnd = std::string(MIREL_TEST_BIN_DIR) + "/mirel-pond-scr";
// GTK names its windows' class after the program.
const std::string kFrontEndClass = "Mirel-pond-scr";
constexpr double kAudible = kCaptureAudible;

// Tab stops of the settings dialog, in the template's order, as one monitor
// and this test's store leave them enabled: the monitor list and the
// blank-screen box greyed, so the focus starts on "Exit on mouse move";
// antialiasing (its list greyed), the session box, "Enable music", the music
// slider.
constexpr int kTabsToMusicSlider = 4;

} // namespace

class SettingsDialogAsUserTest : public CCapturedRendererRunTest
{
protected:
    void SetUp() override
    {
        CCapturedRendererRunTest::SetUp();
        // No accessibility bus and no settings daemon on the test display.
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("MIREL_FAKE_MONITORS", "640x480+0+0", 1);
        // Music alone in the capture: the pond's own sounds stay off.
        Node settings;
        settings.AtUtf8("MusicInWallpaper") = Node::Value(1);
        settings.AtUtf8("SoundsInWallpaper") = Node::Value(0);
        settings.AtUtf8("DisableSound") = Node::Value(1);
        settings.AtUtf8("Antialiasing") = Node::Value(0);
        ASSERT_TRUE(settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));
    }

    void TearDown() override
    {
        for (const char* name : {"NO_AT_BRIDGE", "GSETTINGS_BACKEND"})
            unsetenv(name);
        CCapturedRendererRunTest::TearDown();
    }

    double CapturedSeconds() { return CCapturedRendererRunTest::CapturedSeconds(m_Format); }

    // Seconds more of sound: the capture grows with the time the renderer plays.
    double PlayOn(double seconds)
    {
        const double until = CapturedSeconds() + seconds;
        EXPECT_TRUE(WaitUntil([&] { return CapturedSeconds() >= until; }, 60000));
        return CapturedSeconds();
    }

    // The renderer ("/w": the wallpaper, the test playing its compositing manager) playing its music
    // past the fade-in; false when it does not come.
    bool StartRenderer(const std::vector<std::string>& arguments = {"/w"})
    {
        if (arguments == std::vector<std::string>{"/w"} && !m_Manager) {
            m_Manager = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(m_pDisplay, XInternAtom(m_pDisplay, "_NET_WM_CM_S0", False), m_Manager, CurrentTime);
            XSync(m_pDisplay, False);
        }
        double firstFrame = 0.0;
        if (!StartAndWaitForFirstFrame(m_nRenderer, m_Format, firstFrame, arguments, 1))
            return false;
        PlayOn(4);
        return true;
    }

    CCapture Capture()
    {
        CCapture capture;
        EXPECT_TRUE(ReadCapture(CapturePath(), capture));
        return capture;
    }

    // The front end's newest top-level window on the screen (X gives one
    // client's windows rising ids), or 0.
    Window NewestFrontEndWindow()
    {
        Window newest = 0;
        for (const unsigned long window : m_Probe.FindTopLevel(kFrontEndClass)) {
            if (window > newest && m_Probe.IsOnScreen(window))
                newest = window;
        }
        return newest;
    }

    // Waits for a new window of the front end and gives it the keyboard, as a
    // window manager does with a window that maps; 0 when none comes.
    Window FocusNewWindow(Window previous)
    {
        Window window = 0;
        if (!WaitUntil(
                [&] {
                    window = NewestFrontEndWindow();
                    return window != 0 && window != previous;
                },
                20000))
            return 0;
        Focus(window);
        return window;
    }

    // The server hands GTK the focus change before any key typed after it;
    // the wait for the paint is for the screenshots.
    void Focus(Window window)
    {
        XSetInputFocus(m_pDisplay, window, RevertToParent, CurrentTime);
        XSync(m_pDisplay, False);
        EXPECT_TRUE(WaitUntil(
            [&] {
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(m_pDisplay, &focus, &revert);
                return focus == window;
            },
            20000));
        EXPECT_TRUE(WaitUntil([&] { return IsWindowPainted(m_Probe, window); }, 20000));
    }

    // The settings dialog of a new front end, with the keyboard; 0 when it
    // does not show.
    Window OpenSettings(double* pSeconds = nullptr)
    {
        const auto started = std::chrono::steady_clock::now();
        // The renderer's boxes and tray are recorded; the dialogs are real.
        unsetenv("MIREL_UI_BACKEND");
        m_nFrontEnd = StartProgram(kFrontEnd, {"/c"});
        setenv("MIREL_UI_BACKEND", "record", 1);
        if (m_nFrontEnd <= 0)
            return 0;
        Window window = 0;
        if (!WaitUntil([&] { return (window = NewestFrontEndWindow()) != 0; }, 20000))
            return 0;
        if (pSeconds)
            *pSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        Focus(window);
        return window;
    }

    // Keys reach the focused window in the order typed, however busy GTK is;
    // a key the dialog's logic must see handled first waits inside the dialog.
    void Key(KeySym key, int times = 1, bool bShift = false)
    {
        for (int i = 0; i < times; ++i)
            Chord(bShift ? XK_Shift_L : NoSymbol, key);
    }

    // A key with a modifier held (none for NoSymbol).
    void Chord(KeySym modifier, KeySym key)
    {
        const KeyCode held = modifier == NoSymbol ? 0 : XKeysymToKeycode(m_pDisplay, modifier);
        const KeyCode code = XKeysymToKeycode(m_pDisplay, key);
        if (held)
            XTestFakeKeyEvent(m_pDisplay, held, True, CurrentTime);
        XTestFakeKeyEvent(m_pDisplay, code, True, CurrentTime);
        XTestFakeKeyEvent(m_pDisplay, code, False, CurrentTime);
        if (held)
            XTestFakeKeyEvent(m_pDisplay, held, False, CurrentTime);
        XSync(m_pDisplay, False);
    }

    // Printable ASCII, with Shift where the keyboard map needs it.
    void Type(const std::string& text)
    {
        for (const char c : text) {
            const KeySym key = static_cast<KeySym>(static_cast<unsigned char>(c));
            const KeyCode code = XKeysymToKeycode(m_pDisplay, key);
            ASSERT_NE(code, 0) << "no key for " << c;
            Key(key, 1, XkbKeycodeToKeysym(m_pDisplay, code, 0, 0) != key);
        }
    }

    // The focused text field's whole text as other programs see it: Ctrl+A
    // selects it, and GTK offers a selection as the PRIMARY selection. Empty
    // while the field has not taken the key (X answers at once when nothing
    // holds that selection).
    std::string FieldText()
    {
        Chord(XK_Control_L, XK_a);
        if (!m_Requestor)
            m_Requestor = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 1, 1, 0, 0, 0);
        const Atom property = XInternAtom(m_pDisplay, "MIREL_TEST_FIELD", False);
        XConvertSelection(
            m_pDisplay, XA_PRIMARY, XInternAtom(m_pDisplay, "UTF8_STRING", False), property, m_Requestor, CurrentTime);
        XSync(m_pDisplay, False);
        XEvent event{};
        if (!WaitUntil([&] { return XCheckTypedWindowEvent(m_pDisplay, m_Requestor, SelectionNotify, &event); }, 20000) ||
            event.xselection.property == None)
            return "";
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* pData = nullptr;
        std::string text;
        if (XGetWindowProperty(m_pDisplay, m_Requestor, property, 0, 1 << 16, True, AnyPropertyType, &type, &format,
                &count, &after, &pData) == Success &&
            pData) {
            text.assign(reinterpret_cast<const char*>(pData), count);
            XFree(pData);
        }
        return text;
    }

    // Types an absolute path into the file chooser's location field. The "/"
    // turns the chooser to that field, and keys that come while it turns are
    // lost: the rest waits until the field takes keys and holds the "/" (End
    // then keeps the "/" that Ctrl+A selected). From there GTK takes the keys
    // in order, its completions only adding selected text that the next key
    // replaces.
    void TypeIntoChooser(const std::string& path)
    {
        Type("/");
        ASSERT_TRUE(WaitUntil([&] { return FieldText() == "/"; }, 60000)) << "the location field never took keys";
        Key(XK_End);
        Type(path.substr(1));
    }

    void SaveShot(Window window, const std::string& name)
    {
        EXPECT_TRUE(SaveWindowShot(
            m_Probe, window, std::string(MIREL_TEST_OUTPUT_DIR) + "/SettingsDialogAsUserTest", name));
    }

    // The front end ended by the dialog's own OK or Cancel, with code 0.
    void ExpectFrontEndEnded()
    {
        EXPECT_EQ(WaitForExit(m_nFrontEnd, 20000), 0);
    }

    WString Stored(const char16_t* pName)
    {
        WString value;
        ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, pName, value, true);
        return value;
    }

    CCapture m_Format;
    Window m_Manager = 0;
    Window m_Requestor = 0;
    int m_nRenderer = 0;
    int m_nFrontEnd = 0;
};

TEST_F(SettingsDialogAsUserTest, KeyboardChangesReachTheRunningWallpaperAndOkTheStore)
{
    ASSERT_TRUE(StartRenderer()) << "no wallpaper music, or no capture at " << CapturePath();

    // Tab to the music slider, End, Return: louder while the dialog is open,
    // and stored by OK.
    double seconds = 0;
    Window window = OpenSettings(&seconds);
    ASSERT_NE(window, 0u);
    std::printf("[ figure ] mirel-pond-scr /c to the dialog on screen: %.0f ms\n", seconds * 1000);
    SaveShot(window, "Settings-stored");
    const double louder = CapturedSeconds();
    Key(XK_Tab, kTabsToMusicSlider);
    Key(XK_End);
    const double ok = PlayOn(3);
    SaveShot(window, "Settings-music-at-end");
    Key(XK_Return);
    ExpectFrontEndEnded();
    EXPECT_EQ(Stored(u"MusicVolumePercentage"), u"2: 100");

    // Opened again: "Enable music" off silences it and on brings it back; the
    // slider's Home silences it and Escape brings back the stored volume.
    window = OpenSettings();
    ASSERT_NE(window, 0u);
    Key(XK_Tab, kTabsToMusicSlider - 1);
    const double untick = CapturedSeconds();
    Key(XK_space);
    const double ticked = PlayOn(3);
    SaveShot(window, "Settings-music-off");
    Key(XK_space);
    const double home = PlayOn(3);
    Key(XK_Tab);
    const double homePressed = CapturedSeconds();
    Key(XK_Home);
    const double escape = PlayOn(3);
    Key(XK_Escape);
    ExpectFrontEndEnded();
    const double cancelled = PlayOn(3);
    EXPECT_EQ(Stored(u"MusicVolumePercentage"), u"2: 100") << "Cancel stores nothing";
    EXPECT_EQ(Stored(u"DisableMusic"), u"2: 0");

    const CCapture capture = Capture();
    const double stored = CaptureLevel(capture, louder - 2, louder);
    const double full = CaptureLevel(capture, louder + 1, ok);
    const double off = CapturePeak(capture, untick + 1, ticked);
    const double on = CaptureLevel(capture, ticked + 1, home);
    const double silent = CapturePeak(capture, homePressed + 1, escape);
    const double back = CaptureLevel(capture, escape + 1, cancelled);
    std::printf("Music level (RMS): stored 15%% %.4f, slider at End %.4f; loudest 0.1 s unticked %.6f; ticked again "
                "%.4f; loudest at Home %.6f; after Escape %.4f\n",
        stored, full, off, on, silent, back);
    // The track's own loudness changes over its course: 100% is told from
    // 15% by a margin, not matched against another passage at 100%.
    EXPECT_GT(stored, 10 * kAudible);
    EXPECT_GT(full, 2 * stored);
    EXPECT_LT(off, kAudible / 10);
    EXPECT_GT(on, 2 * stored);
    EXPECT_LT(silent, kAudible / 10);
    EXPECT_GT(back, 2 * stored);
    EXPECT_EQ(ReadText(ConsolePath()), "");
}

TEST_F(SettingsDialogAsUserTest, PlaylistFilledThroughTheFileChooserPlaysInOrder)
{
    // Each file its own pitch, long enough to be told apart after the fade-in.
    // The first is longer: on a busy machine the first frames, which build
    // what the pond makes once, hold the fade low for seconds.
    const struct
    {
        const char* m_Name;
        double m_Pitch;
        double m_Seconds;
    } tracks[] = {{"low.ogg", 300.0, 6.0}, {"middle.ogg", 500.0, 3.0}, {"high.ogg", 700.0, 3.0}};
    std::filesystem::create_directories(TempPath("music"));
    WString expected;
    for (const auto& track : tracks) {
        std::ofstream(TempPath("music/") + track.m_Name, std::ios::binary) << MakeOggSine(track.m_Pitch, track.m_Seconds);
        expected += Utf8ToUtf16(TempPath("music/") + track.m_Name) + u"\n";
    }

    // "Play my music", "Edit Playlist...".
    const Window settings = OpenSettings();
    ASSERT_NE(settings, 0u);
    Key(XK_Tab, kTabsToMusicSlider + 1);
    Key(XK_space);
    Key(XK_Tab);
    Key(XK_Return);
    const Window playlist = FocusNewWindow(settings);
    ASSERT_NE(playlist, 0u);
    // From OK to "Add...": Cancel, the list, "Add...".
    Key(XK_Tab, 3);
    for (const auto& track : tracks) {
        SCOPED_TRACE(track.m_Name);
        Key(XK_Return);
        const Window chooser = FocusNewWindow(playlist);
        ASSERT_NE(chooser, 0u);
        // GTK sizes the chooser taller than the test display; a window
        // manager would keep its top, with the buttons, on the screen.
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(m_Probe.GetGeometry(chooser, x, y, width, height));
        if (y < 0) {
            XMoveWindow(m_pDisplay, chooser, x, 0);
            XSync(m_pDisplay, False);
        }
        // Return once the completion list that typing opens has closed.
        TypeIntoChooser(TempPath("music/") + track.m_Name);
        ASSERT_TRUE(WaitUntil([&] { return m_Probe.FindPopups().empty(); }, 20000));
        if (&track == &tracks[0])
            SaveShot(chooser, "FileChooser-path-typed");
        Key(XK_Return);
        ASSERT_TRUE(WaitUntil([&] { return !m_Probe.IsOnScreen(chooser); }, 60000))
            << "the location field holds " << FieldText();
        Focus(playlist);
    }
    SaveShot(playlist, "Playlist-three-files");
    // "Shuffle" off, then Return on it is OK; Return on "Play my music" is
    // the settings dialog's OK.
    Key(XK_Tab, 2);
    Key(XK_space);
    Key(XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return !m_Probe.IsOnScreen(playlist); }, 60000));
    EXPECT_EQ(Stored(u"PlayList"), expected) << "the playlist's OK writes it at once";
    Focus(settings);
    Key(XK_Tab, 1, true);
    Key(XK_Return);
    ExpectFrontEndEnded();
    EXPECT_EQ(Stored(u"PlayList"), expected);
    EXPECT_EQ(Stored(u"UsePlaylist"), u"2: 1");
    EXPECT_EQ(Stored(u"ShufflePlayList"), u"2: 0");

    // The screensaver plays them in the chooser's order.
    ASSERT_TRUE(StartRenderer({})) << "no music, or no capture at " << CapturePath();
    PlayOn(11);
    PressKey(XK_Escape);
    EXPECT_EQ(WaitForExit(m_nRenderer, 10000), 0);
    const CCapture capture = Capture();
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
    EXPECT_EQ(ReadText(ConsolePath()), "");
}
