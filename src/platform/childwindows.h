// Windows that another library made inside ours (the 3D engine's drawing
// windows), shown from our side: the library's own connection may hold the
// request back until it next talks to the display.
#pragma once

#include "platform/winmsg.h"

// Maps every child window of the window and sends the request at once.
// Returns how many there were; 0 for no live window or without a display.
int ShowChildWindows(HWND window);
