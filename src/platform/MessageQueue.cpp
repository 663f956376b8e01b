// Messages: the thread-safe queue of this process (woken through an eventfd),
// window procedures, registered messages across processes (only those the
// program allowed come in), the key-state table, the ending signals turned into
// WM_CLOSE, and the translation of native events into the messages of a
// Windows program.
#include "winmsg.h"

#include "WindowTable.h"
#include "diag.h"
#include "wstr.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
constexpr UINT kFirstRegisteredMessage = 0xC000;

std::mutex g_QueueMutex;
std::deque<MSG> g_Queue;
int g_WakeFd = -1;

std::mutex g_RegisteredMutex;
std::vector<std::u16string> g_RegisteredNames;
// By index, as the names: the messages other processes may send us.
std::vector<bool> g_AllowedFromOthers;

std::array<std::atomic<bool>, 256> g_KeysDown{};

// The signals that ask a program to end: the session or a screen locker
// (SIGTERM, SIGHUP) and Ctrl+C (SIGINT).
constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Read by the signal handler: the window that gets WM_CLOSE (0 for none),
// whether a signal waits for that window to come, the signal waiting for the
// loop, and the queue's wake descriptor.
std::atomic<std::uintptr_t> g_CloseSignalWindow{0};
std::atomic<bool> g_bHoldCloseSignals{false};
std::atomic<int> g_PendingCloseSignal{0};
std::atomic<int> g_SignalWakeFd{-1};

DWORD TickNow()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

int WakeFd()
{
    // Opened on first use; the caller holds the queue lock.
    if (g_WakeFd < 0)
        g_WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return g_WakeFd;
}

void Enqueue(const MSG& msg, bool bFront = false)
{
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    if (bFront)
        g_Queue.push_front(msg);
    else
        g_Queue.push_back(msg);
    const int fd = WakeFd();
    if (fd >= 0) {
        const std::uint64_t one = 1;
        (void)!write(fd, &one, sizeof(one));
    }
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = TickNow();
    return msg;
}

std::u16string RegisteredName(UINT message)
{
    std::lock_guard<std::mutex> lock(g_RegisteredMutex);
    const UINT index = message - kFirstRegisteredMessage;
    return (message >= kFirstRegisteredMessage && index < g_RegisteredNames.size()) ? g_RegisteredNames[index]
                                                                                    : std::u16string();
}

// The registered message of the name; 0 when it was never registered. The caller
// holds g_RegisteredMutex.
UINT FindRegisteredMessage(const std::u16string& name)
{
    const auto found = std::find(g_RegisteredNames.begin(), g_RegisteredNames.end(), name);
    return found == g_RegisteredNames.end()
        ? 0
        : kFirstRegisteredMessage + static_cast<UINT>(found - g_RegisteredNames.begin());
}

// The message another process's client message names here; 0 for one we never
// registered or do not take from others.
UINT MessageOfAtom(IWindowBackend& backend, unsigned long atom)
{
    const std::string name = backend.GetAtomName(atom);
    std::lock_guard<std::mutex> lock(g_RegisteredMutex);
    const UINT message = FindRegisteredMessage(Utf8ToUtf16(name));
    return message && g_AllowedFromOthers[message - kFirstRegisteredMessage] ? message : 0;
}

void SetKey(unsigned virtualKey, bool down)
{
    if (virtualKey < g_KeysDown.size())
        g_KeysDown[virtualKey] = down;
}

// A modifier key of one side: its own state, and the side-less code's, which
// is down while either side is (as Windows keeps them).
void SetSidedKey(unsigned sidedKey, bool down)
{
    if (sidedKey < VK_LSHIFT || sidedKey > VK_RMENU)
        return;
    SetKey(sidedKey, down);
    const unsigned left = sidedKey & ~1u;
    SetKey(VK_SHIFT + (left - VK_LSHIFT) / 2, g_KeysDown[left] || g_KeysDown[left + 1]);
}

bool Matches(const MSG& msg, HWND window, UINT min, UINT max)
{
    if (window && msg.hwnd != window)
        return false;
    if (min == 0 && max == 0)
        return true;
    return msg.message >= min && msg.message <= max;
}

// Only async-signal-safe calls here: the loop does the rest.
void OnCloseSignal(int signalNumber)
{
    if (!g_CloseSignalWindow.load() && !g_bHoldCloseSignals.load()) {
        // No loop to close: end as the signal would by default.
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    const int savedErrno = errno;
    g_PendingCloseSignal.store(signalNumber);
    const std::uint64_t one = 1;
    (void)!write(g_SignalWakeFd.load(), &one, sizeof(one));
    errno = savedErrno;
}

// On the loop's thread: a signal that came becomes WM_CLOSE for the window.
void DeliverCloseSignal()
{
    // One that came before the window waits for it.
    const auto window = reinterpret_cast<HWND>(g_CloseSignalWindow.load());
    if (!window)
        return;
    const int signalNumber = g_PendingCloseSignal.exchange(0);
    if (!signalNumber)
        return;
    PlatformLog("Signal " + std::to_string(signalNumber) + " (" + strsignal(signalNumber) + "): closing");
    Enqueue(MakeMessage(window, WM_CLOSE, 0, 0));
}

void DrainWake()
{
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    if (g_WakeFd >= 0) {
        std::uint64_t count = 0;
        (void)!read(g_WakeFd, &count, sizeof(count));
    }
}

void InstallCloseSignalHandler()
{
    static std::once_flag s_Installed;
    std::call_once(s_Installed, [] {
        {
            std::lock_guard<std::mutex> lock(g_QueueMutex);
            g_SignalWakeFd.store(WakeFd());
        }
        struct sigaction action
        {
        };
        action.sa_handler = OnCloseSignal;
        sigemptyset(&action.sa_mask);
        // Other threads' system calls carry on; the loop's poll wakes through
        // the descriptor.
        action.sa_flags = SA_RESTART;
        for (const int signalNumber : kCloseSignals)
            sigaction(signalNumber, &action, nullptr);
    });
}
} // namespace

void QueueNativeEvent(HWND window, const CNativeWindowEvent& event)
{
    const LPARAM position = MakeLParam(event.m_X, event.m_Y);
    switch (event.m_Kind) {
    case CNativeWindowEvent::CloseRequested:
        Enqueue(MakeMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0));
        return;
    case CNativeWindowEvent::Exposed:
        Enqueue(MakeMessage(window, WM_PAINT, 0, 0));
        return;
    case CNativeWindowEvent::DisplayChanged:
        Enqueue(MakeMessage(window, WM_DISPLAYCHANGE, 0, 0));
        return;
    case CNativeWindowEvent::CoverChanged:
        Enqueue(MakeMessage(window, WM_COVERCHANGED, event.m_Data[0] ? 1 : 0, 0));
        return;
    case CNativeWindowEvent::KeyDown: {
        // Keys we have no code for still count as input.
        const unsigned key = event.m_VirtualKey ? event.m_VirtualKey : 0xFF;
        SetKey(key, true);
        SetSidedKey(event.m_SidedKey, true);
        // Repeat count 1; bit 30: the key was already down.
        MSG msg = MakeMessage(window, WM_KEYDOWN, key, 1 | (event.m_bRepeat ? (1 << 30) : 0));
        msg.m_Char = event.m_Char;
        Enqueue(msg);
        return;
    }
    case CNativeWindowEvent::KeyUp: {
        const unsigned key = event.m_VirtualKey ? event.m_VirtualKey : 0xFF;
        SetKey(key, false);
        SetSidedKey(event.m_SidedKey, false);
        Enqueue(MakeMessage(window, WM_KEYUP, key, static_cast<LPARAM>(1 | (1u << 30) | (1u << 31))));
        return;
    }
    case CNativeWindowEvent::ButtonDown:
    case CNativeWindowEvent::ButtonUp: {
        struct CButton
        {
            UINT m_Down;
            UINT m_Up;
            WPARAM m_Flag;
            int m_VirtualKey;
        };
        static const CButton kButtons[3] = {
            {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, VK_LBUTTON},
            {WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, VK_MBUTTON},
            {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, VK_RBUTTON},
        };
        if (event.m_Button < 1 || event.m_Button > 3)
            return;
        const CButton& button = kButtons[event.m_Button - 1];
        const bool down = event.m_Kind == CNativeWindowEvent::ButtonDown;
        SetKey(button.m_VirtualKey, down);
        // The flags tell the state after the event, as Windows reports it.
        const WPARAM flags = down ? (event.m_KeyFlags | button.m_Flag) : (event.m_KeyFlags & ~button.m_Flag);
        Enqueue(MakeMessage(window, down ? button.m_Down : button.m_Up, flags, position));
        return;
    }
    case CNativeWindowEvent::Wheel: {
        const WPARAM delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(event.m_Button * WHEEL_DELTA));
        Enqueue(MakeMessage(window, WM_MOUSEWHEEL, (delta << 16) | event.m_KeyFlags, position));
        return;
    }
    case CNativeWindowEvent::Motion:
        Enqueue(MakeMessage(window, WM_MOUSEMOVE, event.m_KeyFlags, position));
        return;
    case CNativeWindowEvent::FocusLost:
        // Focus moving between our own windows (or into one) is no deactivation.
        if (event.m_Atom && FindOwnHandle(event.m_Atom))
            return;
        for (const long ancestor : event.m_Data) {
            if (ancestor && FindOwnHandle(static_cast<unsigned long>(ancestor)))
                return;
        }
        Enqueue(MakeMessage(window, WM_ACTIVATEAPP, 0, 0));
        return;
    case CNativeWindowEvent::RemoteMessage: {
        IWindowBackend* pBackend = OpenBackend();
        const UINT message = pBackend ? MessageOfAtom(*pBackend, event.m_Atom) : 0;
        if (message)
            Enqueue(MakeMessage(window, message, static_cast<WPARAM>(event.m_Data[0]), event.m_Data[1]));
        return;
    }
    default:
        return;
    }
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    unsigned long foreignId = 0;
    {
        std::lock_guard<std::mutex> lock(WindowTableMutex());
        const CWindowRecord* pRecord = FindLiveRecord(window);
        if (!pRecord)
            return FALSE;
        if (pRecord->m_bForeign)
            foreignId = pRecord->m_NativeId;
    }
    if (!foreignId) {
        Enqueue(MakeMessage(window, message, wParam, lParam));
        return TRUE;
    }
    // Only a registered message has a name another process knows it by.
    const std::u16string name = RegisteredName(message);
    IWindowBackend* pBackend = OpenBackend();
    if (!pBackend || name.empty())
        return FALSE;
    const unsigned long atom = pBackend->InternAtom(Utf16ToUtf8(name));
    return pBackend->SendClientMessage(foreignId, atom, static_cast<long>(wParam), static_cast<long>(lParam)) ? TRUE
                                                                                                            : FALSE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const CWindowRecord* pRecord = FindLiveRecord(window);
    if (!pRecord)
        return 0;
    if (pRecord->m_bForeign) {
        PostMessageW(window, message, wParam, lParam);
        return 0;
    }
    if (pRecord->m_pWndProc)
        return pRecord->m_pWndProc(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    Enqueue(MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0));
}

BOOL PeekMessageW(MSG* pMsg, HWND window, UINT min, UINT max, UINT remove)
{
    if (!pMsg)
        return FALSE;
    DeliverCloseSignal();
    PumpWindowEvents();
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    for (auto it = g_Queue.begin(); it != g_Queue.end(); ++it) {
        if (!Matches(*it, window, min, max))
            continue;
        *pMsg = *it;
        if (remove & PM_REMOVE)
            g_Queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL GetMessageW(MSG* pMsg, HWND window, UINT min, UINT max)
{
    while (!PeekMessageW(pMsg, window, min, max, PM_REMOVE))
        WaitForMessage(100);
    return pMsg->message == WM_QUIT ? FALSE : TRUE;
}

void WaitForMessage(int milliseconds)
{
    DrainWake();
    if (g_PendingCloseSignal.load() && g_CloseSignalWindow.load())
        return;
    {
        std::lock_guard<std::mutex> lock(g_QueueMutex);
        if (!g_Queue.empty())
            return;
    }
    IWindowBackend* pBackend = OpenBackend();
    if (pBackend && pBackend->WaitForEvent(0))
        return;
    pollfd entries[2];
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(g_QueueMutex);
        entries[count++] = pollfd{WakeFd(), POLLIN, 0};
    }
    if (pBackend && pBackend->GetEventFd() >= 0)
        entries[count++] = pollfd{pBackend->GetEventFd(), POLLIN, 0};
    poll(entries, static_cast<nfds_t>(count), milliseconds);
}

void HoldCloseSignals()
{
    InstallCloseSignalHandler();
    g_bHoldCloseSignals.store(true);
}

void SetCloseSignalWindow(HWND window)
{
    InstallCloseSignalHandler();
    g_CloseSignalWindow.store(reinterpret_cast<std::uintptr_t>(window));
    if (!window)
        g_bHoldCloseSignals.store(false);
}

BOOL TranslateMessage(const MSG* pMsg)
{
    if (!pMsg || pMsg->message != WM_KEYDOWN || !pMsg->m_Char)
        return FALSE;
    // Ahead of later input, as the character belongs to this key press.
    Enqueue(MakeMessage(pMsg->hwnd, WM_CHAR, pMsg->m_Char, pMsg->lParam), true);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* pMsg)
{
    if (!pMsg || !pMsg->hwnd)
        return 0;
    return SendMessageW(pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return 0;
    }
}

UINT RegisterWindowMessageW(LPCWSTR name)
{
    if (!name || !name[0])
        return 0;
    const std::u16string text(name);
    std::lock_guard<std::mutex> lock(g_RegisteredMutex);
    if (const UINT message = FindRegisteredMessage(text))
        return message;
    g_RegisteredNames.push_back(text);
    g_AllowedFromOthers.push_back(false);
    return kFirstRegisteredMessage + static_cast<UINT>(g_RegisteredNames.size() - 1);
}

BOOL ChangeWindowMessageFilter(UINT message, DWORD action)
{
    std::lock_guard<std::mutex> lock(g_RegisteredMutex);
    const UINT index = message - kFirstRegisteredMessage;
    if (message < kFirstRegisteredMessage || index >= g_RegisteredNames.size()
        || (action != MSGFLT_ADD && action != MSGFLT_REMOVE))
        return FALSE;
    g_AllowedFromOthers[index] = action == MSGFLT_ADD;
    return TRUE;
}

SHORT GetAsyncKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey >= static_cast<int>(g_KeysDown.size()))
        return 0;
    return g_KeysDown[static_cast<size_t>(virtualKey)] ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetKeyState(int virtualKey)
{
    return GetAsyncKeyState(virtualKey);
}
