// The mouse pointer over the screen, as Windows' ShowCursor: a display count
// that starts at 0; the pointer shows while the count is 0 or more. Main
// thread only.
#pragma once

#include "platform/wintypes.h"

// Raises (TRUE) or lowers (FALSE) the count and returns the new count. The
// pointer is hidden or shown on the display when the count crosses 0.
int ShowCursor(BOOL bShow);
