// The crash report's real dialog on the test display: Return sends (the
// default button), Escape and the close box do not.
#include "platform/ui.h"

#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace
{
// A mapped top-level window with the title (no window manager runs).
Window FindShownByTitle(Display* pDisplay, const std::string& title)
{
    Window root = 0;
    Window parent = 0;
    Window* pChildren = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(pDisplay, DefaultRootWindow(pDisplay), &root, &parent, &pChildren, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        char* pName = nullptr;
        if (XGetWindowAttributes(pDisplay, pChildren[i], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(pDisplay, pChildren[i], &pName) && pName) {
            if (title == pName)
                found = pChildren[i];
            XFree(pName);
        }
    }
    if (pChildren)
        XFree(pChildren);
    return found;
}

// Only a window that never comes (or goes) waits this long; a busy machine takes seconds.
constexpr int kLimitMs = 30000;

// GTK maps the dialog with its layout and focus in place.
Window WaitForDialog(Display* pDisplay)
{
    Window dialog = 0;
    WaitUntil([&] { return (dialog = FindShownByTitle(pDisplay, "Error")) != 0; }, kLimitMs);
    return dialog;
}

// As a window manager gives a window the keyboard: the server hands GTK the
// focus change before the key.
void Press(Display* pDisplay, Window window, KeySym key)
{
    XSetInputFocus(pDisplay, window, RevertToParent, CurrentTime);
    XSync(pDisplay, False);
    EXPECT_TRUE(WaitUntil([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(pDisplay, &focus, &revert);
        return focus == window;
    }, kLimitMs));
    const KeyCode code = XKeysymToKeycode(pDisplay, key);
    XTestFakeKeyEvent(pDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(pDisplay, code, False, CurrentTime);
    XFlush(pDisplay);
}
} // namespace

TEST(ErrorReportBoxTest, ReturnSendsEscapeAndTheCloseBoxDoNot)
{
    unsetenv("MIREL_UI_BACKEND");
    Display* pDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(pDisplay, nullptr);
    const struct
    {
        const char* m_Name;
        std::function<void(Window)> m_Answer;
        int m_Expected;
    } cases[] = {
        {"Return", [pDisplay](Window dialog) { Press(pDisplay, dialog, XK_Return); }, IDC_SEND_REPORT},
        {"Escape", [pDisplay](Window dialog) { Press(pDisplay, dialog, XK_Escape); }, IDC_DONT_SEND},
        {"close box",
            [pDisplay](Window dialog) {
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = dialog;
                event.xclient.message_type = XInternAtom(pDisplay, "WM_PROTOCOLS", False);
                event.xclient.format = 32;
                event.xclient.data.l[0] = static_cast<long>(XInternAtom(pDisplay, "WM_DELETE_WINDOW", False));
                event.xclient.data.l[1] = CurrentTime;
                XSendEvent(pDisplay, dialog, False, NoEventMask, &event);
                XFlush(pDisplay);
            },
            IDC_DONT_SEND},
    };
    for (const auto& c : cases) {
        auto answer = std::async(std::launch::async, [] {
            return ShowErrorReportBox("Error", "Something went wrong", "Send it?", "Don't send", "Send Error Report");
        });
        const Window dialog = WaitForDialog(pDisplay);
        ASSERT_NE(dialog, 0u) << c.m_Name;
        c.m_Answer(dialog);
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.m_Name;
        EXPECT_EQ(answer.get(), c.m_Expected) << c.m_Name;
        // Gone before the next case looks for its own.
        ASSERT_TRUE(WaitUntil([&] { return FindShownByTitle(pDisplay, "Error") == 0; }, kLimitMs)) << c.m_Name;
    }
    XCloseDisplay(pDisplay);
    ShutdownUi();
}
