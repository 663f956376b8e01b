// The wallpaper's place behind the desktop icons. A desktop that keeps its
// icons in a "SysListView32" inside a "SHELLDLL_DefView" lends that view's
// holder. Other desktops get a host of our own: a desktop-type window below
// every other, on every workspace and in no task list, as large as the screen
// (so monitor coordinates hold inside it) but shaped to the wallpaper's
// monitor, holding one "SHELLDLL_DefView" as large as itself. Either way the
// wallpaper's window goes into the host's "SHELLDLL_DefView".
#pragma once

#include "platform/winmsg.h"

// Marks a host of ours; holds the id of the process that made it.
constexpr char kDesktopHostProperty[] = "_MIREL_POND_DESKTOP_HOST";

// The holder of the first icon view found (topmost first), else our own host
// over the monitor (virtual-screen pixels), made on first need and shaped to
// the monitor of the latest call. Null when neither can be had.
HWND GetDesktopHost(const RECT& monitor);

// For the helper: maps (show) or unmaps the hosts marked as made by that
// process; no other window is ever touched. False when there is none.
bool ShowDesktopHostOf(int processId, bool show);
