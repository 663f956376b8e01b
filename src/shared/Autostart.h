// Start with the session: the Run value that starts the wallpaper at log-on.
// Both programs write the same text. The tray takes a stored value that
// differs only in letter case as on; the settings dialog's box shows only the
// exact text as on (file names here are case-sensitive, so such a value starts
// nothing) and, left untouched, never rewrites it.
#pragma once

#include "platform/wintypes.h"
#include "platform/wstr.h"

// Below HKEY_CURRENT_USER; the store mirrors it to an XDG autostart entry.
extern const WCHAR kAutostartRunKey[];
extern const WCHAR kAutostartValueName[];

// "\"<renderer>\" /w" with the renderer beside the running program, its path
// resolved through symbolic links (the path as it is when it cannot be).
WString AutostartCommand();
// The same for the renderer at that path.
WString AutostartCommand(const WString& renderer);
// A stored Run value that starts the wallpaper: the command, letter case aside.
bool IsAutostartCommand(const WString& value);
