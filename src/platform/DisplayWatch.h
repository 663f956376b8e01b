// Which X connections of the process to look at when it crashes. When the X
// server ends, libraries that talk to it without Xlib's error path (Mesa's
// GLX reads replies that never come) can fault before Xlib notices; a crash
// while the server is gone is then the lost display, not a program fault.
#pragma once

// Registers a connection's socket under its display name (at most a few at
// once; further ones are not watched). Unwatch before the socket closes.
void WatchDisplayConnection(int fd, const char* pDisplayName);
void UnwatchDisplayConnection(int fd);

// The name of a watched display whose server has closed its end, or null.
// Async-signal-safe.
const char* FindLostDisplay();

// True for the first caller only: one thread ends the process for a lost
// display, with one log line; the others wait for it. Async-signal-safe.
bool TakeDisplayLostPath();
