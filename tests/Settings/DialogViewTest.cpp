// The dialogs' GTK views on the test display: both templates in every language
// (screenshots in <build>/tests/settings-output/DialogViewTest), the control-id
// map with its null controls, the user's changes reaching the handler on the
// thread that runs the dialog while the code's own changes never do, the keys
// a Windows dialog answers, and the owner from the command line.
#include "GtkDialogKit.h"
#include "RunMode.h"
#include "SettingsDialog.h"

#include "platform/dialog.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "shared/Translator.h"
#include "shared/WinUtils.h"

#include "TestEnvironment.h"
#include "WindowShot.h"
#include "ProgramRun.h"
#include "XProbe.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
constexpr unsigned int kTranslationResource = 11;
// Only a window that never comes (or goes) waits this long; a busy machine takes seconds.
constexpr int kLimitMs = 30000;

struct SEvent
{
    int m_Id;
    EViewEvent m_Event;
    std::thread::id m_Thread;
    bool m_bCheck;
    int m_Pos;
};

// A dialog shown by a thread of its own, as the front end's main thread shows
// it; its handler records what the user did and ends on Close.
class CShownDialog
{
public:
    CShownDialog(CGtkDialogKit& kit, int templateId, std::uint32_t owner = 0)
    {
        kit.SetCreatedHook([this](CGtkDialog& dialog, int) { m_pDialog = &dialog; });
        m_pView = kit.CreateDialog(templateId, nullptr, owner);
        kit.SetCreatedHook(nullptr);
        m_pView->SetHandler([this](int id, EViewEvent event) {
            if (m_Reaction)
                m_Reaction(*m_pView, id);
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Events.push_back({id, event, std::this_thread::get_id(), m_pView->GetCheck(id), m_pView->GetPos(id)});
            if (event == EViewEvent::Close || (event == EViewEvent::Clicked && (id == 1 || id == 2)))
                m_pView->EndDialog(id);
        });
    }
    ~CShownDialog()
    {
        if (m_Result.valid()) {
            m_pView->EndDialog(0);
            m_Result.wait();
        }
    }

    // Starts the modal run and waits until the window is on screen and
    // painted (GTK lays it out before it maps it); 0 when it does not come.
    Window Show()
    {
        m_Result = std::async(std::launch::async, [this] {
            m_RunThread = std::this_thread::get_id();
            return m_pView->RunModal();
        });
        Window window = 0;
        if (!WaitUntil([&] {
                window = m_pDialog->GetWindowId();
                return window && m_Probe.IsOnScreen(window) && IsWindowPainted(m_Probe, window);
            }, kLimitMs))
            return 0;
        return window;
    }
    // The result, once the handler has ended the dialog.
    int Wait()
    {
        EXPECT_EQ(m_Result.wait_for(std::chrono::milliseconds(kLimitMs)), std::future_status::ready);
        return m_Result.get();
    }
    std::vector<SEvent> WaitForEvents(size_t count)
    {
        return WaitForEvents([count](const std::vector<SEvent>& events) { return events.size() >= count; });
    }
    // The events recorded so far once they satisfy the condition, or at the limit.
    std::vector<SEvent> WaitForEvents(const std::function<bool(const std::vector<SEvent>&)>& condition)
    {
        WaitUntil([&] {
            std::lock_guard<std::mutex> lock(m_Mutex);
            return condition(m_Events);
        }, kLimitMs);
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }

    IDialogView& View() { return *m_pView; }
    CGtkDialog& Driver() { return *m_pDialog; }
    // What the dialog's logic does with a change, before it is recorded.
    std::function<void(IDialogView& view, int id)> m_Reaction;
    std::thread::id m_RunThread;
    CXProbe m_Probe;

private:
    CGtkDialog* m_pDialog = nullptr;
    std::unique_ptr<IDialogView> m_pView;
    std::future<int> m_Result;
    std::mutex m_Mutex;
    std::vector<SEvent> m_Events;
};

// The window as shown, into the test output folder.
void SaveShot(const CXProbe& probe, Window window, const std::string& name)
{
    EXPECT_TRUE(SaveWindowShot(probe, window, std::string(MIREL_TEST_OUTPUT_DIR) + "/DialogViewTest", name));
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// As a window manager does with a window that maps. The server delivers the
// focus change to GTK before any key typed after it.
void GiveKeyboard(Display* pDisplay, Window window)
{
    XSetInputFocus(pDisplay, window, RevertToParent, CurrentTime);
    XSync(pDisplay, False);
    EXPECT_TRUE(WaitUntil([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(pDisplay, &focus, &revert);
        return focus == window;
    }, kLimitMs));
}

// Keys reach the focused window in the order typed, however busy GTK is.
void PressKey(Display* pDisplay, KeySym key)
{
    const KeyCode code = XKeysymToKeycode(pDisplay, key);
    XTestFakeKeyEvent(pDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(pDisplay, code, False, CurrentTime);
    XSync(pDisplay, False);
}

class DialogViewTest : public CTempDirTest
{
protected:
    // Let go of the display before the test's Xvfb ends.
    static void TearDownTestSuite() { ShutdownUi(); }

    void SetUp() override
    {
        CTempDirTest::SetUp();
        // No accessibility bus in the tests.
        setenv("NO_AT_BRIDGE", "1", 1);
        unsetenv("MIREL_UI_BACKEND");
        m_pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(m_pDisplay, nullptr);
    }
    void TearDown() override
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
        CTempDirTest::TearDown();
    }

    CGtkDialogKit m_Kit;
    Display* m_pDisplay = nullptr;
};
} // namespace

TEST_F(DialogViewTest, BothDialogsInEveryLanguageShowEveryTextWhole)
{
    CTranslator translator("", kTranslationResource);
    ASSERT_TRUE(translator.SelectTextBlock(u"Screensaver Settings Dialog"));
    struct SCase
    {
        const char16_t* m_pLanguage;
        const char16_t* m_pOk;
        const char16_t* m_pEnableMusic;
    };
    const SCase cases[] = {
        {u"en", u"OK", u"Enable music"},
        {u"de", nullptr, nullptr},
        {u"fr", nullptr, nullptr},
        {u"ru", nullptr, nullptr},
    };
    for (const SCase& c : cases) {
        ASSERT_TRUE(translator.SelectLanguage(c.m_pLanguage));
        for (const int templateId : {kSettingsDialogTemplate, kPlaylistDialogTemplate}) {
            SCOPED_TRACE(Utf16ToUtf8(c.m_pLanguage) + " " + std::to_string(templateId));
            CShownDialog dialog(m_Kit, templateId);
            translator.TranslateWindow(dialog.View());
            // Texts the translation walk reaches at every depth.
            EXPECT_EQ(dialog.View().GetText(1), translator.Translate(u"OK"));
            EXPECT_EQ(dialog.View().GetText(2), translator.Translate(u"Cancel"));
            if (templateId == kSettingsDialogTemplate) {
                EXPECT_EQ(dialog.View().GetText(1032), translator.Translate(u"Enable music"));
                EXPECT_EQ(dialog.View().GetText(1015), translator.Translate(u"Monitor selection"));
                dialog.View().SetTitle(u"Mirel Pond " + std::u16string(c.m_pLanguage));
                dialog.View().AddItem(1002, u"1. Monitor 1920x1080", 0);
                dialog.View().SetCurSel(1002, 0);
                dialog.View().AddItem(1069, u"4x", 4);
                dialog.View().SetCurSel(1069, 0);
                // Sliders where their labels' template texts say.
                for (const int slider : {1044, 1046}) {
                    dialog.View().SetRange(slider, 0, 100);
                    dialog.View().SetPos(slider, 100);
                }
            } else {
                EXPECT_EQ(dialog.View().GetText(1080), translator.Translate(u"Add..."));
                dialog.View().AddItem(1082,
                    u"/home/user/Music/A rather long folder name/and "
                    u"a long file name.ogg",
                    0);
                dialog.View().AddItem(1082, u"/home/user/Music/short.mp3", 0);
            }
            const Window window = dialog.Show();
            ASSERT_NE(window, 0u);
            std::string clipped;
            EXPECT_TRUE(dialog.Driver().AreTextsUnclipped(&clipped)) << clipped;
            SaveShot(dialog.m_Probe, window,
                (templateId == kSettingsDialogTemplate ? "Settings-" : "Playlist-") + Utf16ToUtf8(c.m_pLanguage));
            // Centred on the 1280 x 720 screen.
            int x = 0;
            int y = 0;
            int width = 0;
            int height = 0;
            ASSERT_TRUE(dialog.m_Probe.GetGeometry(window, x, y, width, height));
            EXPECT_NEAR(x + width / 2, 640, 2);
            EXPECT_NEAR(y + height / 2, 360, 2);
            dialog.Driver().ClickAsUser(2);
            EXPECT_EQ(dialog.Wait(), 2);
        }
    }
}

TEST_F(DialogViewTest, ControlsTheTemplateLacksAreNullAndEveryOtherIdIsThere)
{
    CShownDialog settings(m_Kit, kSettingsDialogTemplate);
    for (const int id :
        {1002, 1013, 1023, 1068, 1069, 1079, 1032, 1044, 1078, 4, 6, 3, 1, 2, 1027, 1015, 1045, 1070, 1022, 1046, 1047})
        EXPECT_TRUE(settings.View().HasControl(id)) << id;
    for (const int id : {1001, 1012, 1030, 1031}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(settings.View().HasControl(id));
        settings.View().SetCheck(id, true);
        settings.View().SetText(id, u"x");
        settings.View().SetPos(id, 5);
        EXPECT_FALSE(settings.View().GetCheck(id));
        EXPECT_EQ(settings.View().GetText(id), u"");
        EXPECT_EQ(settings.View().GetPos(id), 0);
        EXPECT_EQ(settings.View().AddItem(id, u"x", 1), -1);
        EXPECT_EQ(settings.View().GetItemCount(id), 0);
        EXPECT_EQ(settings.View().GetCurSel(id), -1);
        EXPECT_FALSE(settings.View().IsEnabled(id));
    }
    // Lists keep their items, data and selection as the code gave them.
    EXPECT_EQ(settings.View().AddItem(1069, u"8x", 8), 0);
    EXPECT_EQ(settings.View().AddItem(1069, u"2x", 2), 1);
    EXPECT_EQ(settings.View().GetItemText(1069, 1), u"2x");
    EXPECT_EQ(settings.View().GetItemData(1069, 0), 8);
    EXPECT_EQ(settings.View().GetCurSel(1069), -1);
    settings.View().SetCurSel(1069, 1);
    EXPECT_EQ(settings.View().GetCurSel(1069), 1);
    settings.View().SetRange(1044, 0, 100);
    settings.View().SetPos(1044, 150);
    EXPECT_EQ(settings.View().GetPos(1044), 100);

    CShownDialog playlist(m_Kit, kPlaylistDialogTemplate);
    for (const char16_t* pPath : {u"/a.ogg", u"/b.ogg", u"/c.ogg", u"/d.ogg"})
        playlist.View().AddItem(1082, pPath, 0);
    playlist.View().SetSelected(1082, 1, true);
    playlist.View().SetSelected(1082, 3, true);
    playlist.View().DeleteItem(1082, 0);
    EXPECT_EQ(playlist.View().GetItemCount(1082), 3);
    EXPECT_EQ(playlist.View().GetItemText(1082, 0), u"/b.ogg");
    EXPECT_TRUE(playlist.View().IsSelected(1082, 0));
    EXPECT_FALSE(playlist.View().IsSelected(1082, 1));
    EXPECT_TRUE(playlist.View().IsSelected(1082, 2));
}

TEST_F(DialogViewTest, UserChangesReachTheHandlerOnTheRunningThreadAndTheCodesOwnNever)
{
    CShownDialog dialog(m_Kit, kSettingsDialogTemplate);
    IDialogView& view = dialog.View();
    view.SetRange(1044, 0, 100);
    view.AddItem(1002, u"All monitors", 0);
    view.AddItem(1002, u"Monitor 1", 1);
    ASSERT_NE(dialog.Show(), 0u);
    // Filling the controls while the dialog is open tells nobody: the events
    // come in order, so once the user's last one is there, any the code's
    // changes made would be there before the user's.
    view.SetCheck(1032, true);
    view.SetPos(1044, 70);
    view.SetCurSel(1002, 0);
    view.SetCheck(1068, true);

    dialog.Driver().ClickAsUser(1032);
    dialog.Driver().SetPosAsUser(1044, 35);
    dialog.Driver().ChooseAsUser(1002, 1);
    dialog.Driver().ClickAsUser(4);
    const std::vector<SEvent> events = dialog.WaitForEvents([](const std::vector<SEvent>& recorded) {
        return std::any_of(recorded.begin(), recorded.end(), [](const SEvent& event) { return event.m_Id == 4; });
    });
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].m_Id, 1032);
    EXPECT_EQ(events[0].m_Event, EViewEvent::Clicked);
    // The box already reads its new state when the handler runs.
    EXPECT_FALSE(events[0].m_bCheck);
    EXPECT_EQ(events[1].m_Id, 1044);
    EXPECT_EQ(events[1].m_Event, EViewEvent::Scrolled);
    EXPECT_EQ(events[1].m_Pos, 35);
    EXPECT_EQ(events[2].m_Id, 1002);
    EXPECT_EQ(events[2].m_Event, EViewEvent::SelectionChosen);
    EXPECT_EQ(events[3].m_Id, 4);
    for (const SEvent& event : events)
        EXPECT_EQ(event.m_Thread, dialog.m_RunThread);
    EXPECT_EQ(view.GetCurSel(1002), 1);
    dialog.Driver().ClickAsUser(1);
    EXPECT_EQ(dialog.Wait(), 1);
}

TEST_F(DialogViewTest, KeysWorkAsInAWindowsDialog)
{
    // Tab follows the template's order across the groups; Return on a check
    // box presses OK; End moves a slider; Escape closes.
    CShownDialog dialog(m_Kit, kSettingsDialogTemplate);
    dialog.View().SetRange(1044, 0, 100);
    dialog.View().SetPos(1044, 10);
    const Window window = dialog.Show();
    ASSERT_NE(window, 0u);
    GiveKeyboard(m_pDisplay, window);
    // 1002 has the focus first; 1013, 1023, 1068, 1069, 1079, 1032, 1044.
    for (int i = 0; i < 7; ++i)
        PressKey(m_pDisplay, XK_Tab);
    PressKey(m_pDisplay, XK_End);
    std::vector<SEvent> events = dialog.WaitForEvents(1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().m_Id, 1044);
    EXPECT_EQ(events.back().m_Pos, 100);
    // Back to 1032: Return presses OK instead of toggling it.
    PressKey(m_pDisplay, XK_ISO_Left_Tab);
    PressKey(m_pDisplay, XK_Return);
    events = dialog.WaitForEvents(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].m_Id, 1);
    EXPECT_EQ(dialog.Wait(), 1);

    CShownDialog second(m_Kit, kSettingsDialogTemplate);
    const Window secondWindow = second.Show();
    ASSERT_NE(secondWindow, 0u);
    GiveKeyboard(m_pDisplay, secondWindow);
    PressKey(m_pDisplay, XK_Escape);
    events = second.WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].m_Event, EViewEvent::Close);
    EXPECT_EQ(events[0].m_Id, 0);
    second.Wait();
}

TEST_F(DialogViewTest, KeysWaitUntilTheLogicHasHandledTheChangeBeforeThem)
{
    // The logic enables "Edit Playlist..." when "Play my music" is ticked, on
    // its own thread and late, once the keys after the tick have been typed:
    // the Tab typed at once still lands on it, as in a Windows dialog, whose
    // handler runs before the next key.
    std::promise<void> typed;
    const std::shared_future<void> typedAfterTick = typed.get_future().share();
    CShownDialog dialog(m_Kit, kSettingsDialogTemplate);
    dialog.m_Reaction = [typedAfterTick](IDialogView& view, int id) {
        if (id == 1078) {
            typedAfterTick.wait_for(std::chrono::milliseconds(kLimitMs));
            view.Enable(4, view.GetCheck(1078));
        }
    };
    dialog.View().Enable(4, false);
    const Window window = dialog.Show();
    ASSERT_NE(window, 0u);
    GiveKeyboard(m_pDisplay, window);
    // From 1002 to 1078: 1013, 1023, 1068, 1069, 1079, 1032, 1044, 1078.
    for (int i = 0; i < 8; ++i)
        PressKey(m_pDisplay, XK_Tab);
    PressKey(m_pDisplay, XK_space);
    PressKey(m_pDisplay, XK_Tab);
    PressKey(m_pDisplay, XK_Return);
    PressKey(m_pDisplay, XK_Escape);
    typed.set_value();
    const std::vector<SEvent> events = dialog.WaitForEvents(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].m_Id, 1078);
    EXPECT_EQ(events[1].m_Id, 4) << "the button the logic enabled";
    EXPECT_EQ(events[2].m_Event, EViewEvent::Close);
    dialog.Wait();
}

TEST_F(DialogViewTest, OwnerFromTheCommandLineOnlyWhenItIsALiveWindow)
{
    const Window root = DefaultRootWindow(m_pDisplay);
    const Window owner = XCreateSimpleWindow(m_pDisplay, root, 0, 0, 100, 100, 0, 0, 0);
    const Window child = XCreateSimpleWindow(m_pDisplay, owner, 0, 0, 10, 10, 0, 0, 0);
    const Window gone = XCreateSimpleWindow(m_pDisplay, root, 0, 0, 100, 100, 0, 0, 0);
    XDestroyWindow(m_pDisplay, gone);
    XSync(m_pDisplay, False);
    struct SCase
    {
        std::uint32_t m_Given;
        Window m_Expected;
    };
    const SCase cases[] = {{static_cast<std::uint32_t>(owner), owner}, {static_cast<std::uint32_t>(child), owner},
        {static_cast<std::uint32_t>(gone), 0}, {0x7ffffff0u, 0}, {static_cast<std::uint32_t>(root), 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_Given);
        CShownDialog dialog(m_Kit, kSettingsDialogTemplate, c.m_Given);
        const Window window = dialog.Show();
        ASSERT_NE(window, 0u);
        Window transientFor = 0;
        XGetTransientForHint(m_pDisplay, window, &transientFor);
        EXPECT_EQ(transientFor, c.m_Expected);
        // The program's icon, in more than one size.
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* pData = nullptr;
        XGetWindowProperty(m_pDisplay, window, XInternAtom(m_pDisplay, "_NET_WM_ICON", False), 0, 1 << 20, False,
            XA_CARDINAL, &type, &format, &count, &after, &pData);
        EXPECT_GT(count, 2u + 16u * 16u);
        if (pData)
            XFree(pData);
        dialog.Driver().ClickAsUser(2);
        dialog.Wait();
    }
}

TEST_F(DialogViewTest, TheUsersChangesThroughTheRealDialogReachTheStoreOnOk)
{
    // The whole front end's dialog: its logic over the GTK view, driven by id.
    CGtkDialog* pDialog = nullptr;
    std::mutex mutex;
    m_Kit.SetCreatedHook([&](CGtkDialog& dialog, int templateId) {
        std::lock_guard<std::mutex> lock(mutex);
        if (templateId == kSettingsDialogTemplate)
            pDialog = &dialog;
    });
    const std::string hive = std::string(std::getenv("MIREL_REGISTRY_DIR")) + "/machine.reg";
    auto result = std::async(std::launch::async, [this] { return RunSettingsDialog(m_Kit, 0); });
    CXProbe probe;
    Window window = 0;
    WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        if (pDialog && pDialog->GetWindowId() && probe.IsOnScreen(pDialog->GetWindowId()))
            window = pDialog->GetWindowId();
        return window != 0;
    }, kLimitMs);
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(
        std::filesystem::exists(hive) && ReadWholeFile(hive).find("MusicVolumePercentage") != std::string::npos);
    // Each volume label tells where its slider stands.
    for (const auto& [slider, label, text] : {std::tuple{1044, 1045, "Music volume: "},
             std::tuple{1046, 1047, "Sound volume: "}}) {
        EXPECT_EQ(Utf16ToUtf8(pDialog->GetText(label)), text + std::to_string(pDialog->GetPos(slider)) + "%");
    }
    const bool exitOnMouseMove = pDialog->GetCheck(1023);
    pDialog->SetPosAsUser(1044, 37);
    pDialog->ClickAsUser(1023);
    // The handler's label follows the slider.
    WaitUntil([&] { return pDialog->GetText(1045) == u"Music volume: 37%"; }, kLimitMs);
    EXPECT_EQ(pDialog->GetText(1045), u"Music volume: 37%");
    pDialog->ClickAsUser(1);
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(kLimitMs)), std::future_status::ready);
    result.get();

    const std::string stored = ReadWholeFile(hive);
    EXPECT_NE(stored.find("MusicVolumePercentage"), std::string::npos);
    WString value;
    ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"MusicVolumePercentage", value, true);
    EXPECT_EQ(value, u"2: 37");
    ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, u"DisableOnMouseActivate", value, true);
    EXPECT_EQ(value, exitOnMouseMove ? u"2: 1" : u"2: 0");
}
