// Win32-shaped windows on X11: our own handle, message and style types with
// Windows' numbers, so the shell's window code reads as it was designed. A
// window's class name is its X WM_CLASS class ("Direct3D Window" for every
// render and black window).
//
// Two window systems stand behind it: X11 for the programs and an in-memory one
// for unit tests of window procedures (UseHeadlessWindowSystem).
//
// Main thread only, except PostMessageW, which any thread may call: every
// other call here uses the main thread's X connection.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>

struct HWND__;
using HWND = HWND__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = WORD;
using SHORT = std::int16_t;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
// Called for each window found; FALSE stops the enumeration.
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

struct POINT
{
    LONG x;
    LONG y;
};

struct WNDCLASSEXW
{
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    // Beyond Win32: the character a WM_KEYDOWN types, for TranslateMessage.
    WCHAR m_Char;
};

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr UINT WM_DWMCOMPOSITIONCHANGED = 0x031E;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;
// Not a Windows message: other windows now cover the window wholly (wParam 1)
// or no longer do (wParam 0), from X's visibility events. Under a compositing
// manager X may never say a window is covered.
constexpr UINT WM_COVERCHANGED = WM_APP + 0x3F00;

constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;

constexpr WPARAM SC_CLOSE = 0xF060;

// PeekMessageW.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Mouse and modifier flags of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

// Virtual keys (letters and digits are their upper-case ASCII codes).
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_F1 = 0x70;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_MINUS = 0xBD;

// GetWindowLongW.
constexpr int GWL_STYLE = -16;

// The signed coordinates packed into a mouse message's lParam.
constexpr LPARAM MakeLParam(int low, int high)
{
    return static_cast<LPARAM>(static_cast<std::uint32_t>(low & 0xFFFF) | (static_cast<std::uint32_t>(high & 0xFFFF) << 16));
}
constexpr int GET_X_LPARAM(LPARAM lParam)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lParam & 0xFFFF));
}
constexpr int GET_Y_LPARAM(LPARAM lParam)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((lParam >> 16) & 0xFFFF));
}

// The class's window procedure serves every window of the class made after
// it. 0 when the name is missing or taken.
ATOM RegisterClassExW(const WNDCLASSEXW* pClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

// A top-level window of the class at the rectangle (virtual-screen pixels),
// mapped at once with WS_VISIBLE, else hidden until ShowWindow. With WS_CHILD
// and a parent (ours or another program's) a window inside the parent, at the
// rectangle relative to it, mapped with WS_VISIBLE without taking the keyboard.
// A class that was never registered gives a window that DefWindowProcW serves.
// Null for WS_CHILD without a live parent, and when the display cannot be
// opened.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
    int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// SW_HIDE unmaps, every other command maps; SW_SHOWNA leaves the keyboard where
// it is, the others give it to the window. Nonzero when the window was visible
// before.
BOOL ShowWindow(HWND window, int command);
// The handle stops being a window at once. A window that carries a render target
// is only unmapped here; it is destroyed when the target lets go of it
// (SetWindowCarriesRenderTarget false), so the engine never draws into a window
// that is gone.
BOOL DestroyWindow(HWND window);
// For another program's window the display is asked whether it still exists.
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL GetWindowRect(HWND window, RECT* pRect);
// Origin 0,0 and the window's size.
BOOL GetClientRect(HWND window, RECT* pRect);
LONG GetWindowLongW(HWND window, int index);
// Nothing to paint here: the engine redraws every frame.
BOOL UpdateWindow(HWND window);
BOOL ValidateRect(HWND window, const RECT* pRect);
// Hides the window (there is no minimised state for the render windows).
BOOL CloseWindow(HWND window);
// FALSE for a child window: the keyboard goes to top-level windows only.
BOOL SetForegroundWindow(HWND window);
// The window the user works in, of any program; null when none is known.
HWND GetForegroundWindow();
// The title into the buffer (cut to fit, always terminated); its length.
int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
// The window's class name into the buffer (cut to fit, always terminated); its length.
int GetClassNameW(HWND window, LPWSTR buffer, int capacity);
// A window of the class (and the title, when given) anywhere in the display's
// window tree, of this process or another, the topmost first; null when there
// is none.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// The next direct child of the parent (null: of the root, the top-level
// windows) after childAfter (null: from the topmost) of the class and title,
// when given; null when there is none.
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
// The top-level windows, topmost first, until the procedure answers FALSE.
// FALSE when it stopped the enumeration.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
// Every window inside the parent, each followed by its own children (every
// level), topmost first, until the procedure answers FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
// The window holding a child window; null for a top-level window.
HWND GetParent(HWND window);

// Same-process messages go through one thread-safe queue. A registered
// message posted to another process's window travels as an X ClientMessage;
// any other message cannot go there (FALSE).
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once for a window of this process; posts to
// another process's window and returns 0.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Window events are read first. A null window filter takes every message;
// min and max 0 take every number.
BOOL PeekMessageW(MSG* pMsg, HWND window, UINT min, UINT max, UINT remove);
// Waits for a message; FALSE for WM_QUIT.
BOOL GetMessageW(MSG* pMsg, HWND window, UINT min, UINT max);
// WM_KEYDOWN that types a character posts WM_CHAR after it.
BOOL TranslateMessage(const MSG* pMsg);
LRESULT DispatchMessageW(const MSG* pMsg);
// WM_CLOSE destroys the window, WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE,
// WM_ERASEBKGND answers 1, the rest 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The same name gives the same number (0xC000 and above) in this process; the
// X atom of the name carries it to other processes. 0 for an empty name.
UINT RegisterWindowMessageW(LPCWSTR name);
// Any client on the display can send our windows a client message: of those,
// only the registered messages allowed here (MSGFLT_ADD; MSGFLT_REMOVE takes
// one back) come in. Allow only messages whose parameters are plain numbers.
// FALSE for a message that is not registered.
constexpr DWORD MSGFLT_ADD = 1;
constexpr DWORD MSGFLT_REMOVE = 2;
BOOL ChangeWindowMessageFilter(UINT message, DWORD action);
// High bit set while the key is down (as far as our windows saw it). Shift,
// Control and Alt answer for either side, and VK_LSHIFT to VK_RMENU for one.
SHORT GetAsyncKeyState(int virtualKey);
SHORT GetKeyState(int virtualKey);

// --- Beyond Win32 ---

// The exit code of a process whose display connection was lost: the window
// system logs one line and ends the process at once, without clean-up.
constexpr int kExitDisplayLost = 7;

// First thing in main: the window system becomes safe for every thread.
void InitWindowSystem();
// Every window from here on lives in memory (unit tests of window procedures);
// call before the first window.
void UseHeadlessWindowSystem();
// Waits until a message or a window event may be there, at most the time.
void WaitForMessage(int milliseconds);
// SIGTERM, SIGINT and SIGHUP (the session or a screen locker ending us,
// Ctrl+C) become WM_CLOSE to the window, posted by the message loop, so the
// program shuts down as it does on a key. With no window (null) they end the
// process at once, as by default.
void SetCloseSignalWindow(HWND window);
// At program start, for a program that will name its window: until then an
// ending signal waits for it instead of ending the process.
void HoldCloseSignals();

// The X window id behind a handle, for the 3D engine's "parentWindowHandle";
// 0 for a handle that is no window.
unsigned long GetNativeWindowId(HWND window);
// Marks a window as holding the engine's render target, or releases it (a
// window destroyed while marked is destroyed now).
void SetWindowCarriesRenderTarget(HWND window, bool carries);
// Reads every pending event of the window system into the message queue;
// returns how many there were.
int PumpWindowEvents();
// X errors reported so far (they are logged, never fatal).
unsigned GetWindowSystemErrorCount();
