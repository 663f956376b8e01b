#include "RendererNotifier.h"

#include <chrono>
#include <cstring>

const WCHAR kSettingsChangeMessage[] = u"ChangeWallpaperSettingsMirel Pond - Vandolin";
const WCHAR kRendererWindowClass[] = u"Direct3D Window";

namespace
{
bool IsRendererClass(HWND window)
{
    // Room for the longest class name a window may carry.
    WCHAR className[256] = {};
    GetClassNameW(window, className, 256);
    return WString(className) == kRendererWindowClass;
}

BOOL FindInChild(HWND window, LPARAM lParam)
{
    if (IsRendererClass(window))
        *reinterpret_cast<HWND*>(lParam) = window;
    return TRUE;
}

BOOL FindInTopLevel(HWND window, LPARAM lParam)
{
    if (IsRendererClass(window))
        *reinterpret_cast<HWND*>(lParam) = window;
    else
        EnumChildWindows(window, FindInChild, lParam);
    return TRUE;
}

std::uint32_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

HWND FindRendererWindow()
{
    // A later match replaces an earlier one: the last window found wins.
    HWND found = nullptr;
    EnumWindows(FindInTopLevel, reinterpret_cast<LPARAM>(&found));
    return found;
}

CRendererNotifier::CRendererNotifier(std::function<std::uint32_t()> getTickCount)
    : m_GetTickCount(getTickCount ? std::move(getTickCount) : SteadyMilliseconds)
    , m_nMessage(RegisterWindowMessageW(kSettingsChangeMessage))
{
    Search();
}

void CRendererNotifier::Search()
{
    m_hRenderer = FindRendererWindow();
    m_nLastSearch = m_GetTickCount();
}

void CRendererNotifier::Post(int code, int value)
{
    if (m_hRenderer) {
        // A renderer restarted while the dialog is open has a new window.
        if (!IsWindow(m_hRenderer))
            Search();
    } else if (m_GetTickCount() - m_nLastSearch >= kNoRendererCacheMs) {
        // A search walks the whole window tree with round trips to the
        // display; a slider dragged with no renderer running would repeat it
        // for every position.
        Search();
    }
    if (m_hRenderer)
        PostMessageW(m_hRenderer, m_nMessage, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
}
