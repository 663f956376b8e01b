// A real message box: shown by the GTK thread on the test display, closed the
// way a window manager closes it, and the caller goes on.
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace
{
// A mapped top-level window (or a window manager's child of one) with the title.
Window FindByTitle(Display* pDisplay, Window parent, const std::string& title, int depth)
{
    Window root = 0;
    Window parentOut = 0;
    Window* pChildren = nullptr;
    unsigned count = 0;
    if (!XQueryTree(pDisplay, parent, &root, &parentOut, &pChildren, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* pName = nullptr;
        if (XFetchName(pDisplay, pChildren[i], &pName) && pName) {
            if (title == pName)
                found = pChildren[i];
            XFree(pName);
        }
        if (!found && depth > 0)
            found = FindByTitle(pDisplay, pChildren[i], title, depth - 1);
    }
    if (pChildren)
        XFree(pChildren);
    return found;
}

std::atomic<std::thread::id> g_GtkThread;
std::atomic<std::thread::id> g_BoxThread;

void RecordUiThread(bool showingBox)
{
    if (showingBox) {
        g_BoxThread = std::this_thread::get_id();
        return;
    }
    g_GtkThread = std::this_thread::get_id();
    // A GTK loop that is slow to start: the first box must still wait for it
    // rather than run on the caller's thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}
} // namespace

TEST(MessageBoxTest, BoxAppearsWithItsCaptionAndClosingItReturns)
{
    unsetenv("MIREL_UI_BACKEND");
    SetUiThreadHook(RecordUiThread);
    std::atomic<std::thread::id> caller;
    auto shown = std::async(std::launch::async, [&caller] {
        caller = std::this_thread::get_id();
        return MessageBoxW(nullptr, u"Something went wrong", u"Mirel Box Test", MB_ICONERROR);
    });

    Display* pDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(pDisplay, nullptr);
    Window box = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!box && std::chrono::steady_clock::now() < deadline) {
        box = FindByTitle(pDisplay, DefaultRootWindow(pDisplay), "Mirel Box Test", 1);
        if (!box)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(box, 0u);
    EXPECT_EQ(shown.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // Shown by the GTK thread, whatever thread asked.
    EXPECT_EQ(g_BoxThread.load(), g_GtkThread.load());
    EXPECT_NE(g_BoxThread.load(), caller.load());

    // As a window manager asks a window to close.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = box;
    event.xclient.message_type = XInternAtom(pDisplay, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(pDisplay, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(pDisplay, box, False, NoEventMask, &event);
    XFlush(pDisplay);
    EXPECT_EQ(shown.get(), IDOK);
    XCloseDisplay(pDisplay);
    // The GTK thread lets go of the display before the test display goes.
    ShutdownUi();
    SetUiThreadHook(nullptr);
    EXPECT_EQ(MessageBoxW(nullptr, u"", u"", MB_OK), 0);
}
