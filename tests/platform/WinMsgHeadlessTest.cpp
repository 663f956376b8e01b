// Window procedures and messages on the in-memory window system: the queue,
// DefWindowProcW, registered messages, and the table that turns window-system
// events into the messages a Windows program expects.
#include "platform/WindowBackend.h"
#include "platform/winmsg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace
{
// One message as the window procedure received it.
struct CSeen
{
    HWND m_Window;
    UINT m_Message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};
// Shared by every window of the class, since they all use RecordMessage; SetUp clears it, and
// tests index it by the order messages arrived.
std::vector<CSeen> g_Seen;

LRESULT RecordMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_Seen.push_back(CSeen{window, message, wParam, lParam});
    // Each message goes on to DefWindowProcW, so default handling, such as a close leading to a
    // destroy, still runs while it is recorded.
    return DefWindowProcW(window, message, wParam, lParam);
}

class WinMsgHeadlessTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite, so the headless window system and the single registration of
    // the class serve every test in it.
    static void SetUpTestSuite()
    {
        UseHeadlessWindowSystem();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = RecordMessage;
        windowClass.lpszClassName = u"Direct3D Window";
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        // A second registration of the name is refused.
        EXPECT_EQ(RegisterClassExW(&windowClass), 0);
    }
    void SetUp() override
    {
        // Visible at 10,20 with size 300×200; the style and rectangle test relies on these
        // numbers.
        m_Window = CreateWindowExW(0, u"Direct3D Window", u"Pond", WS_POPUP | WS_VISIBLE, 10, 20, 300, 200, nullptr,
            nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        // Whatever creating the window queued is drained, and the record cleared, so each test
        // starts with an empty queue and an empty g_Seen.
        DrainQueue();
        g_Seen.clear();
    }
    void TearDown() override
    {
        DestroyWindow(m_Window);
        // The message queue is shared by all tests, so whatever destroying the window queued is
        // removed before the next test.
        DrainQueue();
    }
    static void DrainQueue()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Every queued message after the event, dispatched (and translated).
    std::vector<MSG> Deliver(const CNativeWindowEvent& event)
    {
        // The caller's event is copied, then aimed at this test's window through its native id.
        CNativeWindowEvent copy = event;
        copy.m_Window = GetNativeWindowId(m_Window);
        InjectHeadlessEvent(copy);
        std::vector<MSG> messages;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // TranslateMessage can post a WM_CHAR for a WM_KEYDOWN; since the loop keeps peeking,
            // that message is dispatched and returned by the same call.
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            // Messages are collected in queue order, including any posted while an earlier one was
            // being dispatched.
            messages.push_back(msg);
        }
        return messages;
    }

    HWND m_Window = nullptr;
};
} // namespace

TEST_F(WinMsgHeadlessTest, PostedMessagesArriveInOrderAndQuitEndsTheLoop)
{
    EXPECT_TRUE(PostMessageW(m_Window, WM_USER, 1, 2));
    EXPECT_TRUE(PostMessageW(m_Window, WM_USER + 1, 3, 4));
    // WM_QUIT, carrying exit code 5, is checked after the two posted messages.
    PostQuitMessage(5);
    // Posting to no window fails.
    EXPECT_FALSE(PostMessageW(nullptr, WM_USER, 0, 0));

    MSG msg;
    // PM_NOREMOVE leaves the message queued; the front of the queue is the first post.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    // A range filter passes the others by.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    // Filtering on WM_QUIT alone finds it behind the two user messages, with the exit code in
    // wParam.
    EXPECT_EQ(msg.wParam, 5u);

    std::vector<UINT> order;
    // GetMessageW returns false for WM_QUIT, so the loop ends after the two user messages with msg
    // holding the quit message and its code.
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
        order.push_back(msg.message);
    }
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 1}));
    // WM_QUIT is never dispatched, so the procedure saw only the two posts.
    ASSERT_EQ(g_Seen.size(), 2u);
    EXPECT_EQ(g_Seen[1].m_wParam, 3u);
    EXPECT_EQ(g_Seen[1].m_lParam, 4);
}

TEST_F(WinMsgHeadlessTest, CloseFromTheWindowSystemDestroysThroughTheDefaultProcedure)
{
    CNativeWindowEvent close;
    close.m_Kind = CNativeWindowEvent::CloseRequested;
    // The close request arrives as WM_SYSCOMMAND with SC_CLOSE; the default procedure turns it
    // into WM_CLOSE, and that into destruction, which gives the three messages in this order.
    Deliver(close);
    ASSERT_GE(g_Seen.size(), 3u);
    EXPECT_EQ(g_Seen[0].m_Message, WM_SYSCOMMAND);
    EXPECT_EQ(g_Seen[0].m_wParam, SC_CLOSE);
    EXPECT_EQ(g_Seen[1].m_Message, WM_CLOSE);
    EXPECT_EQ(g_Seen[2].m_Message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(m_Window));
    // Once the window is gone, the default procedure still answers WM_ERASEBKGND with 1.
    EXPECT_EQ(DefWindowProcW(m_Window, WM_ERASEBKGND, 0, 0), 1);
}

TEST_F(WinMsgHeadlessTest, WindowSystemEventsBecomeWindowsMessages)
{
    struct CCase
    {
        const char* m_Name;
        CNativeWindowEvent m_Event;
        UINT m_Message;
        WPARAM m_wParam;
        LPARAM m_lParam;
    };
    // Builds an event from a kind, a position, a button number and the flags of the keys and
    // buttons held.
    auto event = [](CNativeWindowEvent::EKind kind, int x, int y, int button, unsigned flags) {
        CNativeWindowEvent e;
        e.m_Kind = kind;
        e.m_X = x;
        e.m_Y = y;
        e.m_Button = button;
        e.m_KeyFlags = flags;
        return e;
    };
    // Buttons 1, 2 and 3 are left, middle and right. A press adds its own MK_ flag to the held
    // flags, and a release drops it, so "left up" gives 0. A wheel step of +1 puts 120 in the high
    // word; −1 puts −120 there, which as 16 bits is 0x10000 − 120 = 0xFF88.
    const CCase cases[] = {
        {"left down", event(CNativeWindowEvent::ButtonDown, 5, 6, 1, MK_SHIFT), WM_LBUTTONDOWN,
            MK_LBUTTON | MK_SHIFT, MakeLParam(5, 6)},
        {"middle down", event(CNativeWindowEvent::ButtonDown, 0, 0, 2, 0), WM_MBUTTONDOWN, MK_MBUTTON, 0},
        {"right down", event(CNativeWindowEvent::ButtonDown, 0, 0, 3, MK_LBUTTON), WM_RBUTTONDOWN,
            MK_RBUTTON | MK_LBUTTON, 0},
        {"left up", event(CNativeWindowEvent::ButtonUp, 1, 1, 1, MK_LBUTTON), WM_LBUTTONUP, 0, MakeLParam(1, 1)},
        {"move left of the window", event(CNativeWindowEvent::Motion, -3, 7, 0, 0), WM_MOUSEMOVE, 0,
            MakeLParam(-3, 7)},
        {"wheel away", event(CNativeWindowEvent::Wheel, 100, 50, 1, 0), WM_MOUSEWHEEL, WPARAM(120) << 16,
            MakeLParam(100, 50)},
        {"wheel towards", event(CNativeWindowEvent::Wheel, 0, 0, -1, MK_CONTROL), WM_MOUSEWHEEL,
            (WPARAM(0xFF88) << 16) | MK_CONTROL, 0},
        {"expose", event(CNativeWindowEvent::Exposed, 0, 0, 0, 0), WM_PAINT, 0, 0},
        {"display change", event(CNativeWindowEvent::DisplayChanged, 0, 0, 0, 0), WM_DISPLAYCHANGE, 0, 0},
        {"focus to another program", event(CNativeWindowEvent::FocusLost, 0, 0, 0, 0), WM_ACTIVATEAPP, 0, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_Name);
        const std::vector<MSG> messages = Deliver(c.m_Event);
        // Each of these events gives exactly one message.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].hwnd, m_Window);
        EXPECT_EQ(messages[0].message, c.m_Message);
        EXPECT_EQ(messages[0].wParam, c.m_wParam);
        EXPECT_EQ(messages[0].lParam, c.m_lParam);
    }
    // The macros sign-extend each 16-bit half, so −3 and −32768 come back unchanged.
    EXPECT_EQ(GET_X_LPARAM(MakeLParam(-3, 7)), -3);
    EXPECT_EQ(GET_Y_LPARAM(MakeLParam(-3, -32768)), -32768);

    // Focus moving to another of our own windows is no deactivation.
    HWND other = CreateWindowExW(0, u"Direct3D Window", u"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr,
        nullptr);
    CNativeWindowEvent focus = event(CNativeWindowEvent::FocusLost, 0, 0, 0, 0);
    // m_Atom names the window that took the focus; when it is one of ours, no WM_ACTIVATEAPP is
    // sent.
    focus.m_Atom = GetNativeWindowId(other);
    EXPECT_TRUE(Deliver(focus).empty());
    // Nor is focus moving into a window inside one of ours.
    focus.m_Atom = 0x7777;
    // The focused window is unknown, but the ids in m_Data include one of ours, and that is enough
    // for nothing to be sent.
    focus.m_Data[0] = 0x7778;
    focus.m_Data[1] = static_cast<long>(GetNativeWindowId(other));
    EXPECT_TRUE(Deliver(focus).empty());
    DestroyWindow(other);
}

TEST_F(WinMsgHeadlessTest, KeysGiveKeyDownCharacterAndKeyUpAndKeepTheKeyState)
{
    CNativeWindowEvent down;
    down.m_Kind = CNativeWindowEvent::KeyDown;
    down.m_VirtualKey = 'A';
    down.m_Char = u'a';
    std::vector<MSG> messages = Deliver(down);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_KEYDOWN);
    EXPECT_EQ(messages[0].wParam, WPARAM('A'));
    // Bit 30 of lParam holds the key's previous state; it is 0 on a first press.
    EXPECT_EQ(messages[0].lParam & (1 << 30), 0);
    EXPECT_EQ(messages[1].message, WM_CHAR);
    EXPECT_EQ(messages[1].wParam, WPARAM(u'a'));
    // The high bit, 0x8000, is set while the key is down.
    EXPECT_NE(GetAsyncKeyState('A') & 0x8000, 0);

    down.m_bRepeat = true;
    messages = Deliver(down);
    ASSERT_FALSE(messages.empty());
    // A repeat sets bit 30.
    EXPECT_NE(messages[0].lParam & (1 << 30), 0);

    CNativeWindowEvent up;
    up.m_Kind = CNativeWindowEvent::KeyUp;
    up.m_VirtualKey = 'A';
    messages = Deliver(up);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_KEYUP);
    // After the release, the whole state is 0.
    EXPECT_EQ(GetAsyncKeyState('A'), 0);

    // A key without a code of ours (and no character) still arrives.
    CNativeWindowEvent unknown;
    // With no virtual key and no character, only WM_KEYDOWN arrives, with no WM_CHAR.
    unknown.m_Kind = CNativeWindowEvent::KeyDown;
    messages = Deliver(unknown);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_KEYDOWN);
}

TEST_F(WinMsgHeadlessTest, RegisteredMessagesAndFindWindowAndPostsFromOtherThreads)
{
    const UINT stop = RegisterWindowMessageW(u"QuillbrookStopWallpaper");
    const UINT start = RegisterWindowMessageW(u"QuillbrookStartWallpaper");
    // Registered numbers start at 0xC000, the same name gives the same number again, and the empty
    // name gives 0.
    EXPECT_GE(stop, 0xC000u);
    EXPECT_NE(stop, start);
    EXPECT_EQ(RegisterWindowMessageW(u"QuillbrookStopWallpaper"), stop);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);

    // A message from another process names its message by atom, and comes
    // in only when the program allowed it.
    EXPECT_TRUE(ChangeWindowMessageFilter(start, MSGFLT_ADD));
    // Only registered numbers can be allowed; the system message WM_POWERBROADCAST is refused.
    EXPECT_FALSE(ChangeWindowMessageFilter(WM_POWERBROADCAST, MSGFLT_ADD));
    CNativeWindowEvent remote;
    remote.m_Kind = CNativeWindowEvent::RemoteMessage;
    // The remote message is named by the backend's atom for its name, and m_Data[0] and m_Data[1]
    // carry wParam and lParam.
    remote.m_Atom = GetHeadlessBackend()->InternAtom("QuillbrookStartWallpaper");
    remote.m_Data[0] = 7;
    remote.m_Data[1] = -1;
    std::vector<MSG> messages = Deliver(remote);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, start);
    EXPECT_EQ(messages[0].wParam, 7u);
    EXPECT_EQ(messages[0].lParam, -1);
    // Registered but not allowed, allowed no more, never registered, and the
    // name that once carried any message's number: all dropped.
    EXPECT_TRUE(ChangeWindowMessageFilter(start, MSGFLT_REMOVE));
    for (const char* pName :
        {"QuillbrookStopWallpaper", "QuillbrookStartWallpaper", "SomethingElse", "QUILLBROOK_MESSAGE"}) {
        SCOPED_TRACE(pName);
        remote.m_Atom = GetHeadlessBackend()->InternAtom(pName);
        // With m_Data[2] set to WM_POWERBROADCAST, no name, QUILLBROOK_MESSAGE included, lets that
        // number through.
        remote.m_Data[2] = WM_POWERBROADCAST;
        EXPECT_TRUE(Deliver(remote).empty());
    }

    // The class alone matches; given a title, the title must match too.
    EXPECT_EQ(FindWindowW(u"Direct3D Window", nullptr), m_Window);
    EXPECT_EQ(FindWindowW(u"Direct3D Window", u"Pond"), m_Window);
    EXPECT_EQ(FindWindowW(u"Direct3D Window", u"Other"), nullptr);
    EXPECT_EQ(FindWindowW(u"Shell_TrayWnd", nullptr), nullptr);

    // GetMessageW blocks until the other thread's post wakes it; the thread is joined only after
    // the message has been taken.
    std::thread poster([this] { PostMessageW(m_Window, WM_USER, 42, 0); });
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    poster.join();
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.wParam, 42u);
}

TEST_F(WinMsgHeadlessTest, EndingSignalsBecomeCloseForTheNamedWindow)
{
    // From here on, the ending signals become a WM_CLOSE for this window.
    SetCloseSignalWindow(m_Window);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        // From another thread, while the loop waits: the session ends us so.
        std::thread sender([signalNumber] {
            // The delay lets the signal arrive while GetMessageW is already waiting.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(getpid(), signalNumber);
        });
        MSG msg{};
        ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
        sender.join();
        EXPECT_EQ(msg.hwnd, m_Window);
        EXPECT_EQ(msg.message, WM_CLOSE);
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "one close per signal";
    }
    // No window stays named after the test.
    SetCloseSignalWindow(nullptr);
}

TEST_F(WinMsgHeadlessTest, EndingSignalBeforeTheWindowWaitsForIt)
{
    // A signal that comes before any window is named is held, not lost.
    HoldCloseSignals();
    // On this thread, so that the handler has run when it returns.
    raise(SIGTERM);
    MSG msg{};
    // The held signal has queued nothing yet.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    SetCloseSignalWindow(m_Window);
    // Naming the window releases the held signal as a WM_CLOSE for it.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, m_Window);
    EXPECT_EQ(msg.message, WM_CLOSE);
    SetCloseSignalWindow(nullptr);
}

TEST_F(WinMsgHeadlessTest, StyleAndRectangleOfAWindow)
{
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(m_Window, &rect));
    EXPECT_EQ(rect.left, 10);
    // Bottom is top plus height: 20 + 200 = 220.
    EXPECT_EQ(rect.bottom, 220);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(m_Window, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
    ShowWindow(m_Window, SW_HIDE);
    // SW_HIDE clears WS_VISIBLE from the style.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(m_Window, GWL_STYLE)), WS_POPUP);
}

namespace
{
// ListWindow fills it in enumeration order; it is cleared before each enumeration.
std::vector<HWND> g_Listed;

BOOL ListWindow(HWND window, LPARAM /*lParam*/)
{
    g_Listed.push_back(window);
    // Returning TRUE keeps the enumeration going.
    return TRUE;
}
} // namespace

TEST_F(WinMsgHeadlessTest, ChildWindowsOfOursAndOfAnotherProgramFormOneTree)
{
    // Another program's top-level window with a child.
    IWindowBackend* pBackend = GetHeadlessBackend();
    // The backend makes windows as if another program had made them; FindWindowW still finds them
    // by class.
    const unsigned long otherTop = pBackend->CreateTopLevel("Progman", "", true, 0, 0, 100, 100);
    pBackend->CreateChild(otherTop, "SHELLDLL_DefView", "", 0, 0, 100, 100);
    HWND top = FindWindowW(u"Progman", nullptr);
    HWND view = FindWindowW(u"SHELLDLL_DefView", nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(FindWindowExW(top, nullptr, u"SHELLDLL_DefView", nullptr), view);

    // Our window is made a child of the other program's view.
    HWND child = CreateWindowExW(0, u"Direct3D Window", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, view, nullptr,
        nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    HWND inner = CreateWindowExW(0, u"Direct3D Window", u"", WS_CHILD, 0, 0, 5, 5, child, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetParent(inner), child);
    EXPECT_EQ(GetParent(child), view);
    EXPECT_EQ(GetParent(top), nullptr);
    // A child window cannot be brought to the foreground.
    EXPECT_FALSE(SetForegroundWindow(child));
    g_Listed.clear();
    EXPECT_TRUE(EnumChildWindows(top, ListWindow, 0));
    // Descendants at every depth are listed, each parent before its children.
    EXPECT_EQ(g_Listed, (std::vector<HWND>{view, child, inner}));
    // The newest top-level window is the topmost.
    g_Listed.clear();
    EnumWindows(ListWindow, 0);
    ASSERT_FALSE(g_Listed.empty());
    // The newest top-level window comes first.
    EXPECT_EQ(g_Listed.front(), top);

    // The other program ends: its windows are gone, ours inside with them.
    EXPECT_TRUE(IsWindow(view));
    // Destroying the other program's top-level window takes its whole tree with it, our windows
    // inside included.
    pBackend->Destroy(otherTop);
    EXPECT_FALSE(IsWindow(view));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_EQ(FindWindowW(u"SHELLDLL_DefView", nullptr), nullptr);
    // A destroyed window can no longer be a parent, so creation fails with nullptr.
    EXPECT_EQ(CreateWindowExW(0, u"Direct3D Window", u"", WS_CHILD, 0, 0, 5, 5, view, nullptr, nullptr, nullptr),
        nullptr);
    DestroyWindow(inner);
    DestroyWindow(child);
}
