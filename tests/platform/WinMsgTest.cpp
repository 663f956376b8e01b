// Windows as other programs see them: class, title and place on the display,
// shown and hidden on request, and gone after DestroyWindow (later, for a window
// the engine still draws into).
#include "platform/winmsg.h"

#include "PumpUntil.h"
#include "XProbe.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Class name given to the windows these tests create; the probe and FindTopLevel look it up by the
// same text in UTF-8.
const char16_t kClass[] = u"Direct3D Window";

// Each test runs with a probe connection to the display, and fails if the window layer counted any
// window-system error between SetUp and TearDown.
class WinMsgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Probe.IsOpen());
        // The count covers the whole process, so only its change over one test is judged.
        m_ErrorsBefore = GetWindowSystemErrorCount();
    }
    void TearDown() override { EXPECT_EQ(GetWindowSystemErrorCount(), m_ErrorsBefore); }

    CXProbe m_Probe;
    unsigned m_ErrorsBefore = 0;
};
} // namespace

TEST_F(WinMsgTest, TopLevelWindowOfItsClassAtTheRectangleShownOnRequest)
{
    // WS_POPUP without WS_VISIBLE creates the window unmapped; the title is UTF-16 with one
    // non-ASCII letter.
    HWND window = CreateWindowExW(0, kClass, u"Mirel Pond \u00e4", WS_POPUP, 40, 30, 320, 200, nullptr, nullptr,
        nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // A destroyed handle yields 0, as checked after DestroyWindow below, so a nonzero id shows a
    // live native window.
    const unsigned long id = GetNativeWindowId(window);
    ASSERT_NE(id, 0u);

    EXPECT_EQ(m_Probe.GetClass(id), "Direct3D Window");
    // The title reaches the display as the UTF-8 bytes of the UTF-16 text.
    EXPECT_EQ(m_Probe.GetTitle(id), "Mirel Pond \xc3\xa4");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(m_Probe.GetGeometry(id, x, y, width, height));
    // Comparing the four values as one array reports all of them together when any differs.
    EXPECT_EQ((std::array<int, 4>{x, y, width, height}), (std::array<int, 4>{40, 30, 320, 200}));
    RECT client{};
    // The client rectangle starts at 0,0, so its right and bottom equal the 320 by 200 size given
    // to this popup.
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);

    // Hidden until shown: the engine starts behind the splash screen.
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(m_Probe.IsOnScreen(id));
    // ShowWindow answers whether the window was visible before the call: false here because it
    // starts hidden, true at the SW_HIDE below.
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    // Mapping happens on the server some time after the request, so the probe is polled until it
    // sees the window.
    EXPECT_TRUE(PumpUntil([&] { return m_Probe.IsOnScreen(id); }));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    EXPECT_TRUE(PumpUntil([&] { return !m_Probe.IsOnScreen(id); }));

    EXPECT_TRUE(DestroyWindow(window));
    // After DestroyWindow the handle is dead at once: it has no native id, and a second destroy
    // fails.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetNativeWindowId(window), 0u);
    EXPECT_FALSE(DestroyWindow(window));
    // The native window leaves the tree only once the server has handled the destroy, hence the
    // wait.
    EXPECT_TRUE(PumpUntil([&] { return !m_Probe.IsTopLevel(id); }));
}

TEST_F(WinMsgTest, VisibleStyleMapsAtCreationAndEveryWindowIsFoundByClass)
{
    // WS_VISIBLE maps the first window during creation; the second, without it, stays unmapped.
    HWND first = CreateWindowExW(0, kClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr, nullptr,
        nullptr);
    HWND second = CreateWindowExW(0, kClass, u"", WS_POPUP, 64, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(PumpUntil([&] { return m_Probe.IsOnScreen(GetNativeWindowId(first)); }));
    // The server takes our requests and the probe's in its own order: the second
    // window may not be made yet when the first is on screen.
    EXPECT_TRUE(PumpUntil([&] { return m_Probe.FindTopLevel("Direct3D Window").size() >= 2; }));
    // Exactly two requires that no earlier test left a window of this class behind.
    EXPECT_EQ(m_Probe.FindTopLevel("Direct3D Window").size(), 2u);
    EXPECT_FALSE(m_Probe.IsOnScreen(GetNativeWindowId(second)));

    DestroyWindow(first);
    DestroyWindow(second);
    // Waiting for both to go keeps them out of the next test's count by class.
    EXPECT_TRUE(PumpUntil([&] { return m_Probe.FindTopLevel("Direct3D Window").empty(); }));
}

TEST_F(WinMsgTest, WindowWithRenderTargetIsHiddenAtOnceAndDestroyedWhenReleased)
{
    HWND window = CreateWindowExW(0, kClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr, nullptr,
        nullptr);
    ASSERT_NE(window, nullptr);
    const unsigned long id = GetNativeWindowId(window);
    // With this flag set, DestroyWindow only hides the native window; it is removed when the flag
    // is cleared below.
    SetWindowCarriesRenderTarget(window, true);
    ASSERT_TRUE(PumpUntil([&] { return m_Probe.IsOnScreen(id); }));

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(PumpUntil([&] { return !m_Probe.IsOnScreen(id); }));
    // The handle is already invalid, yet the native window is still a top-level window of the
    // display.
    EXPECT_TRUE(m_Probe.IsTopLevel(id));

    // Clearing the flag through the destroyed handle is what lets the native window go.
    SetWindowCarriesRenderTarget(window, false);
    EXPECT_TRUE(PumpUntil([&] { return !m_Probe.IsTopLevel(id); }));
}

TEST_F(WinMsgTest, MissingClassAndChildWithoutParentAreRefused)
{
    // A child style needs a parent; a null class and a null window handle are refused as well.
    EXPECT_EQ(CreateWindowExW(0, kClass, u"", WS_CHILD, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindowExW(0, nullptr, u"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(ShowWindow(nullptr, SW_SHOW));
}

namespace
{
// Makes a mapped 100 by 80 window on the given connection whose class hint carries pClass as both
// name and class, so a search by class finds it whichever of the two fields it reads.
Window MakeNamedWindow(Display* pDisplay, Window parent, const char* pClass)
{
    const Window window = XCreateSimpleWindow(pDisplay, parent, 0, 0, 100, 80, 0, 0, 0);
    XClassHint hint;
    // XClassHint takes non-const char pointers, so the text goes into a local string that lives
    // until XSetClassHint has returned.
    std::string name = pClass;
    hint.res_name = name.data();
    hint.res_class = name.data();
    XSetClassHint(pDisplay, window, &hint);
    XMapWindow(pDisplay, window);
    return window;
}

// The enumeration callback receives only an LPARAM, so the visited windows are gathered in this
// global, which each walk clears first.
std::vector<HWND> g_Enumerated;

BOOL CollectWindow(HWND window, LPARAM stopAt)
{
    g_Enumerated.push_back(window);
    // Returning FALSE on the window passed as stopAt ends the walk after that window is recorded;
    // the tests pass 0 when they want the whole walk.
    return reinterpret_cast<HWND>(stopAt) == window ? FALSE : TRUE;
}
} // namespace

TEST_F(WinMsgTest, ChildWindowsInOursAndInAnotherProgramsAreFoundAtEveryLevel)
{
    // Another program's tree: top, view and leaf.
    Display* pOther = XOpenDisplay(nullptr);
    // This second connection plays another program; none of its windows are made through our
    // CreateWindowExW.
    ASSERT_NE(pOther, nullptr);
    const Window otherTop = MakeNamedWindow(pOther, DefaultRootWindow(pOther), "Mirel Tree Top");
    const Window otherView = MakeNamedWindow(pOther, otherTop, "Mirel Tree View");
    const Window otherLeaf = MakeNamedWindow(pOther, otherView, "Mirel Tree Leaf");
    // XSync makes the three windows exist on the server before our side searches for them.
    XSync(pOther, False);

    HWND top = FindWindowW(u"Mirel Tree Top", nullptr);
    // The leaf lies two levels below the top window, so finding it shows that FindWindowW descends
    // the whole tree.
    HWND leaf = FindWindowW(u"Mirel Tree Leaf", nullptr);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(leaf, nullptr) << "the search reaches every level";
    EXPECT_EQ(GetNativeWindowId(leaf), otherLeaf);
    HWND view = FindWindowExW(top, nullptr, u"Mirel Tree View", nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetNativeWindowId(view), otherView);
    // With a parent given, FindWindowExW looks only at its direct children, so the grandchild is
    // not found.
    EXPECT_EQ(FindWindowExW(top, nullptr, u"Mirel Tree Leaf", nullptr), nullptr) << "only direct children";
    // A null parent searches the top level and gives the same handle FindWindowW returned.
    EXPECT_EQ(FindWindowExW(nullptr, nullptr, u"Mirel Tree Top", nullptr), top);

    // Ours inside theirs, and a child of ours inside it, visible without the keyboard.
    HWND child = CreateWindowExW(0, kClass, u"", WS_CHILD | WS_VISIBLE, 5, 6, 40, 30, view, nullptr, nullptr, nullptr);
    // Our window is a visible child of the other program's view, placed at 5,6 in the view's
    // coordinates.
    ASSERT_NE(child, nullptr);
    // Without WS_VISIBLE this grandchild stays unmapped, as the checks below show.
    HWND inner = CreateWindowExW(0, u"Mirel Tree Inner", u"", WS_CHILD, 1, 2, 10, 10, child, nullptr, nullptr, nullptr);
    ASSERT_NE(inner, nullptr);
    const unsigned long childId = GetNativeWindowId(child);
    EXPECT_TRUE(PumpUntil([&] { return m_Probe.IsOnScreen(childId); }));
    EXPECT_FALSE(m_Probe.IsOnScreen(GetNativeWindowId(inner)));
    EXPECT_FALSE(m_Probe.IsTopLevel(childId));
    EXPECT_EQ(m_Probe.GetClass(childId), "Direct3D Window");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(m_Probe.GetGeometry(childId, x, y, width, height));
    EXPECT_EQ((std::array<int, 4>{x, y, width, height}), (std::array<int, 4>{5, 6, 40, 30}));
    // A child window cannot become the foreground window, so this call fails even though the child
    // shows.
    EXPECT_FALSE(SetForegroundWindow(child));

    // GetParent follows the native tree across both programs and ends with null at the top-level
    // window.
    EXPECT_EQ(GetParent(inner), child);
    EXPECT_EQ(GetParent(child), view);
    EXPECT_EQ(GetParent(view), top);
    EXPECT_EQ(GetParent(top), nullptr);
    // The topmost child first: ours came last.
    EXPECT_EQ(FindWindowExW(view, nullptr, nullptr, nullptr), child);
    // The newest child stacks on top: our child, made last, comes before the leaf, and nothing
    // follows the leaf.
    EXPECT_EQ(FindWindowExW(view, child, nullptr, nullptr), leaf);
    EXPECT_EQ(FindWindowExW(view, leaf, nullptr, nullptr), nullptr);

    // Each window before its children, every level.
    g_Enumerated.clear();
    // The walk is depth-first, each window before its children: view, then our child and its inner
    // window, then the leaf.
    EXPECT_TRUE(EnumChildWindows(top, CollectWindow, 0));
    EXPECT_EQ(g_Enumerated, (std::vector<HWND>{view, child, inner, leaf}));
    g_Enumerated.clear();
    // Stopping at our child makes EnumChildWindows return FALSE with only view and child recorded;
    // inner and leaf are never visited.
    EXPECT_FALSE(EnumChildWindows(top, CollectWindow, reinterpret_cast<LPARAM>(child)));
    EXPECT_EQ(g_Enumerated, (std::vector<HWND>{view, child}));
    g_Enumerated.clear();
    // EnumWindows reaches the other program's top window but not its view, which is a child.
    EXPECT_TRUE(EnumWindows(CollectWindow, 0));
    EXPECT_NE(std::find(g_Enumerated.begin(), g_Enumerated.end(), top), g_Enumerated.end());
    EXPECT_EQ(std::find(g_Enumerated.begin(), g_Enumerated.end(), view), g_Enumerated.end()) << "top level only";

    // The other program's window goes: the display says so, and no error is counted.
    EXPECT_TRUE(IsWindow(leaf));
    // The leaf is destroyed and synced by its own connection, so our side learns of it only from
    // the display; TearDown then checks that no error was counted meanwhile.
    XDestroyWindow(pOther, otherLeaf);
    XSync(pOther, False);
    EXPECT_FALSE(IsWindow(leaf));
    EXPECT_EQ(FindWindowW(u"Mirel Tree Leaf", nullptr), nullptr);

    DestroyWindow(inner);
    DestroyWindow(child);
    // With the leaf gone, the view has no child left once our child's destroy reaches the server.
    EXPECT_TRUE(PumpUntil([&] { return FindWindowExW(view, nullptr, nullptr, nullptr) == nullptr; }));
    // Closing the connection lets the server remove the other program's remaining windows.
    XCloseDisplay(pOther);
}

namespace
{
// Every message delivered to the input test class's procedure, in order; the input fixture clears
// it in SetUp.
std::vector<MSG> g_Received;

// Records the message and leaves the handling to DefWindowProcW, so the window otherwise behaves
// as a default one.
LRESULT RecordMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    g_Received.push_back(msg);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Dispatches until a message of that number has reached the procedure (a
// limit only for one that never comes).
bool WaitForMessageNumber(UINT message)
{
    // The 20 s deadline is only reached when the message never comes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        // All queued messages are drained before each check, and TranslateMessage turns key downs
        // into the WM_CHAR messages the tests expect.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // The whole record is scanned, so a message received during an earlier wait also counts.
        for (const MSG& seen : g_Received) {
            if (seen.message == message)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Adds a visible 200 by 100 popup at 0,0 whose procedure records messages, and a second display
// connection used to fake input through XTest and to act as another program.
class WinMsgInputTest : public WinMsgTest
{
protected:
    void SetUp() override
    {
        WinMsgTest::SetUp();
        // A class registration outlives a single test, so it is done once per process.
        static bool s_Registered = false;
        if (!s_Registered) {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = RecordMessage;
            windowClass.lpszClassName = u"Mirel Input Test";
            ASSERT_NE(RegisterClassExW(&windowClass), 0);
            s_Registered = true;
        }
        // Cleared before the window is made, so the record holds only this test's messages, those
        // of creation included.
        g_Received.clear();
        m_Window = CreateWindowExW(0, u"Mirel Input Test", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
            nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        // Input is faked only once the window is on screen, so the events have a mapped window to
        // reach.
        ASSERT_TRUE(PumpUntil([&] { return m_Probe.IsOnScreen(GetNativeWindowId(m_Window)); }));
        m_pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(m_pDisplay, nullptr);
    }
    void TearDown() override
    {
        // The input connection is closed and the window destroyed before the base TearDown
        // compares error counts, so errors from either are counted too.
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
        DestroyWindow(m_Window);
        WinMsgTest::TearDown();
    }

    HWND m_Window = nullptr;
    Display* m_pDisplay = nullptr;
};
} // namespace

TEST_F(WinMsgInputTest, KeysAndButtonsFromTheDisplayReachTheWindowProcedure)
{
    // The pointer over our window, then a key and a click as a user makes them.
    XTestFakeMotionEvent(m_pDisplay, -1, 50, 40, CurrentTime);
    // The pointer sits at 50,40 over a window placed at 0,0, so that screen position is also the
    // client position checked below.
    XTestFakeKeyEvent(m_pDisplay, XKeysymToKeycode(m_pDisplay, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(m_pDisplay, XKeysymToKeycode(m_pDisplay, XK_Escape), False, CurrentTime);
    XTestFakeKeyEvent(m_pDisplay, XKeysymToKeycode(m_pDisplay, XK_m), True, CurrentTime);
    XTestFakeKeyEvent(m_pDisplay, XKeysymToKeycode(m_pDisplay, XK_m), False, CurrentTime);
    XTestFakeButtonEvent(m_pDisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_pDisplay, 1, False, CurrentTime);
    // XFlush sends the faked events to the server, which then delivers them to our connection.
    XFlush(m_pDisplay);
    // The button release is faked last, so waiting for it also covers the key messages.
    ASSERT_TRUE(WaitForMessageNumber(WM_LBUTTONUP));

    std::vector<MSG> keys;
    for (const MSG& msg : g_Received) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_CHAR)
            keys.push_back(msg);
    }
    // Each of the two keys gives one WM_KEYDOWN and one WM_CHAR: four messages in all.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].wParam, WPARAM(VK_ESCAPE));
    EXPECT_EQ(keys[1].message, UINT(WM_CHAR)); // Escape types 0x1B
    // The key down carries the virtual key, the upper-case letter; the WM_CHAR after it carries
    // the lower-case letter typed without Shift.
    EXPECT_EQ(keys[2].wParam, WPARAM('M'));
    EXPECT_EQ(keys[3].wParam, WPARAM(u'm'));
    for (const MSG& msg : g_Received) {
        if (msg.message == WM_LBUTTONDOWN) {
            // While the left button is down its flag is set, and the coordinates unpack from
            // lParam as 50 and 40.
            EXPECT_EQ(msg.wParam, MK_LBUTTON);
            EXPECT_EQ(GET_X_LPARAM(msg.lParam), 50);
            EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 40);
        }
    }
}

TEST_F(WinMsgInputTest, EachSideOfAModifierKeepsItsOwnState)
{
    // The high bit of GetKeyState marks a key that is held down.
    auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    // One row per modifier: its two keysyms and its left, right and side-less virtual keys.
    const struct
    {
        KeySym m_Left;
        KeySym m_Right;
        int m_LeftKey;
        int m_RightKey;
        int m_EitherKey;
    } modifiers[] = {{XK_Control_L, XK_Control_R, VK_LCONTROL, VK_RCONTROL, VK_CONTROL},
        {XK_Shift_L, XK_Shift_R, VK_LSHIFT, VK_RSHIFT, VK_SHIFT}};
    XTestFakeMotionEvent(m_pDisplay, -1, 50, 40, CurrentTime);
    for (const auto& modifier : modifiers) {
        // The key that changes, and the three states after it.
        const struct
        {
            KeySym m_Key;
            bool m_bDown;
            bool m_bLeft;
            bool m_bRight;
            bool m_bEither;
        } steps[] = {{modifier.m_Right, true, false, true, true}, {modifier.m_Left, true, true, true, true},
            {modifier.m_Right, false, true, false, true}, {modifier.m_Left, false, false, false, false}};
        for (const auto& step : steps) {
            // Names the keysym and direction in any failure of this step.
            SCOPED_TRACE(std::to_string(step.m_Key) + (step.m_bDown ? " down" : " up"));
            XTestFakeKeyEvent(m_pDisplay, XKeysymToKeycode(m_pDisplay, step.m_Key), step.m_bDown ? True : False,
                CurrentTime);
            XFlush(m_pDisplay);
            // Key events arrive asynchronously, so the three states are polled until all match.
            EXPECT_TRUE(PumpUntil([&] {
                return down(modifier.m_LeftKey) == step.m_bLeft && down(modifier.m_RightKey) == step.m_bRight
                    && down(modifier.m_EitherKey) == step.m_bEither;
            }));
        }
    }
    // The messages keep the side-less code, as Windows sends them.
    ASSERT_TRUE(WaitForMessageNumber(WM_KEYUP));
    // Every key message carries VK_CONTROL or VK_SHIFT, never a left or right code.
    for (const MSG& msg : g_Received) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) {
            EXPECT_TRUE(msg.wParam == WPARAM(VK_CONTROL) || msg.wParam == WPARAM(VK_SHIFT)) << msg.wParam;
        }
    }
}

TEST_F(WinMsgInputTest, RegisteredMessagesTravelBetweenProcessesAsClientMessages)
{
    // The name yields a message number, and the same name is later expected as the atom of the
    // client message on the display.
    const UINT settingsChanged = RegisterWindowMessageW(u"QuillbrookSettingsChanged");
    // The filter lets this message in when another process sends it.
    ASSERT_TRUE(ChangeWindowMessageFilter(settingsChanged, MSGFLT_ADD));
    // Another program's window, found by its class.
    XSetWindowAttributes attributes{};
    // The fixture's second connection owns this unmapped 10 by 10 window, so it plays the other
    // program and reads what is sent to it.
    const Window other = XCreateWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 10, 10, 0, CopyFromParent,
        InputOutput, CopyFromParent, 0, &attributes);
    XClassHint hint;
    char name[] = "Mirel Helper Test";
    hint.res_name = name;
    hint.res_class = name;
    XSetClassHint(m_pDisplay, other, &hint);
    // The sync makes the window and its class hint exist on the server before the search.
    XSync(m_pDisplay, False);

    HWND found = FindWindowW(u"Mirel Helper Test", nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(GetNativeWindowId(found), other);
    // wParam 6 and lParam 9 are expected back as the first two data longs of the client message.
    EXPECT_TRUE(PostMessageW(found, settingsChanged, 6, 9));
    XEvent event{};
    bool received = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The other program's connection is read until its first ClientMessage arrives or 20 s pass.
    while (!received && std::chrono::steady_clock::now() < deadline) {
        while (XPending(m_pDisplay) > 0) {
            XNextEvent(m_pDisplay, &event);
            if (event.type == ClientMessage) {
                received = true;
                break;
            }
        }
        if (!received)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(received);
    // The message type is the atom interned from the registered name.
    EXPECT_EQ(event.xclient.message_type, XInternAtom(m_pDisplay, "QuillbrookSettingsChanged", False));
    EXPECT_EQ(event.xclient.data.l[0], 6);
    EXPECT_EQ(event.xclient.data.l[1], 9);

    // And back: the other program posts the same name to our window.
    XEvent reply{};
    // A 32-bit-format client message of the same name, with 2 in the first data slot, addressed to
    // our window's native id.
    reply.xclient.type = ClientMessage;
    reply.xclient.window = GetNativeWindowId(m_Window);
    reply.xclient.message_type = XInternAtom(m_pDisplay, "QuillbrookSettingsChanged", False);
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = 2;
    // With an empty event mask, XSendEvent delivers to the client that created the target window,
    // here our side.
    XSendEvent(m_pDisplay, reply.xclient.window, False, NoEventMask, &reply);
    XFlush(m_pDisplay);
    // Our side turns the client message back into the registered message number for the procedure.
    ASSERT_TRUE(WaitForMessageNumber(settingsChanged));
    // The helper window is removed and synced before the fixture closes this connection.
    XDestroyWindow(m_pDisplay, other);
    XSync(m_pDisplay, False);
}
