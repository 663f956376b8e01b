// Programs of ours started as a user starts them, for end-to-end tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

// True as soon as the condition holds, false when it still does not after the time.
bool WaitUntil(const std::function<bool()>& condition, int limitMs);
// The whole file; empty when it cannot be read.
std::string ReadText(const std::string& path);
// Starts the program with the arguments, its terminal output appended to the
// console file; the process id, or -1.
int StartProgramWithConsole(const std::string& program, const std::vector<std::string>& arguments,
    const std::string& consolePath);
// Ended, or a zombie that nobody reaps in this container.
bool IsGone(int processId);
// The parent's own child running that program (other tests run the same
// program at the same time), or 0.
int FindChildRunning(const std::string& program, int parentId);

// A private D-Bus session bus (never the user's), named in this process's
// DBUS_SESSION_BUS_ADDRESS so the programs it starts use it too: the daemon's
// process id, or -1 when it cannot start. StopSessionBus ends it and forgets the
// address.
int StartSessionBus();
void StopSessionBus(int busId);
