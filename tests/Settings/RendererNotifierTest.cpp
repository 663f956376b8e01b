// The running renderer's window, searched in window trees of the in-memory
// window system, and the settings-change messages posted to it.
#include "Settings/RendererNotifier.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
LRESULT Ignore(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

class RendererNotifierTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UseHeadlessWindowSystem();
        for (const char16_t* name : {u"Direct3D Window", u"Host", u"Other"}) {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = Ignore;
            windowClass.lpszClassName = name;
            ASSERT_NE(RegisterClassExW(&windowClass), 0);
        }
    }
    void TearDown() override
    {
        // Children go with their parents.
        for (HWND window : m_TopLevel)
            DestroyWindow(window);
        Drain();
    }

    HWND Make(const char16_t* className, HWND parent = nullptr)
    {
        HWND window = CreateWindowExW(0, className, u"", parent ? WS_CHILD : WS_POPUP, 0, 0, 8, 8, parent, nullptr,
            nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        if (!parent)
            m_TopLevel.push_back(window);
        return window;
    }

    // The settings-change messages waiting in the queue, as (window, code, value).
    struct CPost
    {
        HWND m_Window;
        WPARAM m_nCode;
        LPARAM m_nValue;
        bool operator==(const CPost& other) const
        {
            return m_Window == other.m_Window && m_nCode == other.m_nCode && m_nValue == other.m_nValue;
        }
    };
    static std::vector<CPost> Drain()
    {
        const UINT message = RegisterWindowMessageW(kSettingsChangeMessage);
        std::vector<CPost> posts;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == message)
                posts.push_back({msg.hwnd, msg.wParam, msg.lParam});
        }
        return posts;
    }

    std::vector<HWND> m_TopLevel;
};

TEST_F(RendererNotifierTest, TheLastRendererWindowAnywhereInTheTreeIsFound)
{
    EXPECT_EQ(FindRendererWindow(), nullptr);

    // A screensaver's top-level window.
    HWND top = Make(u"Direct3D Window");
    EXPECT_EQ(FindRendererWindow(), top);

    // A wallpaper inside its host, below a window manager's frame.
    HWND frame = Make(u"Other");
    HWND host = Make(u"Host", frame);
    Make(u"Other", host);
    HWND nested = Make(u"Direct3D Window", host);
    // The newest top-level window lies on top and is looked at first: the
    // screensaver's window comes later and wins.
    EXPECT_EQ(FindRendererWindow(), top);
    DestroyWindow(top);
    EXPECT_EQ(FindRendererWindow(), nested);

    // Two in one host: the one found last.
    HWND later = Make(u"Direct3D Window", host);
    std::vector<HWND> order;
    EnumChildWindows(frame,
        [](HWND window, LPARAM lParam) {
            WCHAR name[64] = {};
            GetClassNameW(window, name, 64);
            if (WString(name) == kRendererWindowClass)
                reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&order));
    ASSERT_EQ(order.size(), 2u);
    EXPECT_NE(order.back(), order.front());
    EXPECT_EQ(FindRendererWindow(), order.back());
    (void)later;
}

TEST_F(RendererNotifierTest, PostsGoToTheWindowFoundAndANewOneAfterARestart)
{
    HWND first = Make(u"Direct3D Window");
    std::uint32_t now = 0;
    CRendererNotifier notifier([&now] { return now; });
    EXPECT_EQ(notifier.GetRendererWindow(), first);
    notifier.Post(kChangeMusicVolume, 40);
    EXPECT_EQ(Drain(), (std::vector<CPost>{{first, 1, 40}}));

    // The renderer restarts: the old handle is gone, the next post searches
    // at once and finds the new window.
    DestroyWindow(first);
    m_TopLevel.clear();
    HWND host = Make(u"Host");
    HWND second = Make(u"Direct3D Window", host);
    notifier.Post(kChangeMusicEnabled, 0);
    EXPECT_EQ(Drain(), (std::vector<CPost>{{second, 2, 0}}));
}

TEST_F(RendererNotifierTest, WithNoRendererNothingIsPostedAndTheSearchWaitsAWhile)
{
    std::uint32_t now = 1000;
    CRendererNotifier notifier([&now] { return now; });
    EXPECT_EQ(notifier.GetRendererWindow(), nullptr);
    notifier.Post(kChangeSoundVolume, 10);
    EXPECT_TRUE(Drain().empty());

    HWND renderer = Make(u"Direct3D Window");
    now += CRendererNotifier::kNoRendererCacheMs - 1;
    notifier.Post(kChangeSoundVolume, 20);
    EXPECT_TRUE(Drain().empty());
    now += 1;
    notifier.Post(kChangeSoundVolume, 30);
    EXPECT_EQ(Drain(), (std::vector<CPost>{{renderer, 3, 30}}));
}
} // namespace
