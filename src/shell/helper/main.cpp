// The wallpaper's helper program. The renderer starts it with its process id
// and finds it by its window's class and title (that id); the window is never
// shown. Stop hides the
// desktop host that the renderer made, so the desktop shows again; Start
// brings it back; Exit ends the helper. Hosts the renderer did not make, and
// desktops of other programs, are never touched. The helper ends with the
// renderer however the renderer ends.
#include "platform/desktop_host.h"
#include "platform/diag.h"
#include "platform/process.h"
#include "platform/winmsg.h"
#include "platform/wstr.h"

#include <cstdlib>
#include <string>

namespace
{
int g_RendererId = 0;
UINT g_StopMessage = 0;
UINT g_StartMessage = 0;
UINT g_ExitMessage = 0;

LRESULT HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == g_StopMessage || message == g_StartMessage) {
        ShowDesktopHostOf(g_RendererId, message == g_StartMessage);
        return 0;
    }
    if (message == g_ExitMessage) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

int main(int argc, char** argv)
{
    // The helper has no log of its own, and a normal run writes nothing to the
    // terminal: what the platform layer reports here (another client's message
    // that names no atom, say) goes nowhere.
    SetPlatformLogSink([](const std::string&) {});
    InitWindowSystem();
    // Without the renderer there is nothing to serve.
    if (argc < 2)
        return 2;
    g_RendererId = std::atoi(argv[1]);
    if (!EndWithParent(g_RendererId))
        return 0;
    g_StopMessage = RegisterWindowMessageW(u"QuillbrookStopWallpaper");
    g_StartMessage = RegisterWindowMessageW(u"QuillbrookStartWallpaper");
    g_ExitMessage = RegisterWindowMessageW(u"QuillbrookExitWallpaper");
    // The renderer sends them from its own process.
    for (const UINT message : {g_StopMessage, g_StartMessage, g_ExitMessage})
        ChangeWindowMessageFilter(message, MSGFLT_ADD);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = HelperProc;
    windowClass.lpszClassName = u"LvCopyClass";
    RegisterClassExW(&windowClass);
    const WString title = Utf8ToUtf16(argv[1]);
    HWND window =
        CreateWindowExW(0, u"LvCopyClass", title.c_str(), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 1;
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0))
        DispatchMessageW(&msg);
    DestroyWindow(window);
    return static_cast<int>(msg.wParam);
}
