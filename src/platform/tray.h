// The notification-area (tray) icon, its menu and its balloons, Win32-shaped.
//
// On the GTK thread: a StatusNotifierItem over D-Bus when a
// org.kde.StatusNotifierWatcher is on the session bus (its menu also exported
// through com.canonical.dbusmenu), else the XEmbed system tray. A right click
// posts the icon's callback message with lParam WM_RBUTTONUP; the window then
// asks for the menu with TrackTrayMenu. "TaskbarCreated" is posted to the window
// when the tray host comes back. Balloons are desktop notifications.
//
// With MIREL_UI_BACKEND=record each call is a line of the record file (see
// ui.h) instead:
//   TrayAdd<TAB>tip<TAB>icon resource      TrayModify<TAB>tip      TrayDelete
//   TrayBalloon<TAB>title<TAB>text<TAB>milliseconds
//   TrayMenu<TAB>item<TAB>item...   an item is "id text", followed by " [grey]"
//                                   and " [checked]" when so; "-" is a separator
// and the control file MIREL_UI_CONTROL drives the icon. Unlike the dialogs'
// answers (the last line of their kind counts), these lines are taken in order,
// each once, from the icon's add on (the file is looked at every 50 ms):
//   TrayRightClick          a right click on the icon
//   TrayHostRestarted       the tray host came back ("TaskbarCreated")
//   TrayMenu<TAB>id         the choice in the next menu (none there, or the
//                           item grey or missing: dismissed)
#pragma once

#include "platform/winmsg.h"
#include "platform/wstr.h"

#include <vector>

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x01;
constexpr UINT NIF_ICON = 0x02;
constexpr UINT NIF_TIP = 0x04;
constexpr UINT NIF_INFO = 0x10;
constexpr DWORD NIIF_INFO = 0x01;

constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16); }

struct NOTIFYICONDATAW
{
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    // There are no icon handles here: the number of an icon compiled into the
    // program (platform/icon.h).
    UINT uIconResource = 0;
    // Cut as Win32's fixed buffers cut them: the tip to 127 characters, the
    // balloon's text to 255 and its title to 63.
    WString szTip;
    // Milliseconds.
    UINT uTimeout = 0;
    WString szInfo;
    WString szInfoTitle;
    DWORD dwInfoFlags = 0;
};

// NIM_MODIFY and NIM_DELETE fail without an icon; NIM_ADD fails when there is
// one already or no GTK. A missing tray host is no failure: it is logged once,
// and the icon appears when a host does.
BOOL Shell_NotifyIconW(DWORD message, const NOTIFYICONDATAW* pData);

// One entry of the tray menu: id 0 is a separator.
struct STrayMenuItem
{
    UINT m_Id = 0;
    WString m_Text;
    bool m_bGrey = false;
    // A switch shows its check mark when checked.
    bool m_bCheckBox = false;
    bool m_bChecked = false;
};

// The menu that the tray host shows on its own (dbusmenu); set it whenever the
// states change. A click there posts WM_COMMAND(id, 0) to the icon's window.
void SetTrayMenu(const std::vector<STrayMenuItem>& items);
// Pops the menu at the pointer (and makes it the host's menu too). The choice
// comes back as WM_COMMAND(id, 0) posted to the window, a dismissal as
// WM_COMMAND(0, 0).
void TrackTrayMenu(HWND window, const std::vector<STrayMenuItem>& items);
