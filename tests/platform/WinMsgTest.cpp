// Windows as other programs see them: class, title and place on the display,
// shown and hidden on request, and gone after DestroyWindow (later, for a window
// the engine still draws into).
#include "platform/winmsg.h"

#include "XProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
const char16_t kClass[] = u"Direct3D Window";

// Pumps our events until the probe agrees (the X server answers asynchronously).
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 400; ++i) {
        PumpWindowEvents();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class WinMsgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Probe.IsOpen());
        m_ErrorsBefore = GetWindowSystemErrorCount();
    }
    void TearDown() override { EXPECT_EQ(GetWindowSystemErrorCount(), m_ErrorsBefore); }

    CXProbe m_Probe;
    unsigned m_ErrorsBefore = 0;
};
} // namespace

TEST_F(WinMsgTest, TopLevelWindowOfItsClassAtTheRectangleShownOnRequest)
{
    HWND window = CreateWindowExW(0, kClass, u"Mirel Pond \u00e4", WS_POPUP, 40, 30, 320, 200, nullptr, nullptr,
        nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const unsigned long id = GetNativeWindowId(window);
    ASSERT_NE(id, 0u);

    EXPECT_EQ(m_Probe.GetClass(id), "Direct3D Window");
    EXPECT_EQ(m_Probe.GetTitle(id), "Mirel Pond \xc3\xa4");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(m_Probe.GetGeometry(id, x, y, width, height));
    EXPECT_EQ((std::array<int, 4>{x, y, width, height}), (std::array<int, 4>{40, 30, 320, 200}));
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);

    // Hidden until shown: the engine starts behind the splash screen.
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(m_Probe.IsOnScreen(id));
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(WaitFor([&] { return m_Probe.IsOnScreen(id); }));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    EXPECT_TRUE(WaitFor([&] { return !m_Probe.IsOnScreen(id); }));

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetNativeWindowId(window), 0u);
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_TRUE(WaitFor([&] { return !m_Probe.IsTopLevel(id); }));
}

TEST_F(WinMsgTest, VisibleStyleMapsAtCreationAndEveryWindowIsFoundByClass)
{
    HWND first = CreateWindowExW(0, kClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr, nullptr,
        nullptr);
    HWND second = CreateWindowExW(0, kClass, u"", WS_POPUP, 64, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(WaitFor([&] { return m_Probe.IsOnScreen(GetNativeWindowId(first)); }));

    const auto found = m_Probe.FindTopLevel("Direct3D Window");
    EXPECT_EQ(found.size(), 2u);

    DestroyWindow(first);
    DestroyWindow(second);
    EXPECT_TRUE(WaitFor([&] { return m_Probe.FindTopLevel("Direct3D Window").empty(); }));
}

TEST_F(WinMsgTest, WindowWithRenderTargetIsHiddenAtOnceAndDestroyedWhenReleased)
{
    HWND window = CreateWindowExW(0, kClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr, nullptr,
        nullptr);
    ASSERT_NE(window, nullptr);
    const unsigned long id = GetNativeWindowId(window);
    SetWindowCarriesRenderTarget(window, true);
    ASSERT_TRUE(WaitFor([&] { return m_Probe.IsOnScreen(id); }));

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(WaitFor([&] { return !m_Probe.IsOnScreen(id); }));
    EXPECT_TRUE(m_Probe.IsTopLevel(id));

    SetWindowCarriesRenderTarget(window, false);
    EXPECT_TRUE(WaitFor([&] { return !m_Probe.IsTopLevel(id); }));
}

TEST_F(WinMsgTest, ChildWindowsAndMissingClassAreRefused)
{
    HWND top = CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(CreateWindowExW(0, kClass, u"", WS_CHILD, 0, 0, 8, 8, top, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindowExW(0, nullptr, u"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(ShowWindow(nullptr, SW_SHOW));
    DestroyWindow(top);
}
