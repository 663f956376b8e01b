// Other programs and the end of this one. Programs are started from an
// argument vector, never through a shell, so no text from a setting or a file
// is ever parsed as a command.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Process id, or -1 when the program could not be started. arguments[0] is the
// program (a path, or a name looked up in PATH).
int SpawnProcess(const std::vector<std::string>& arguments);
// Starts a program that no one waits for (a dialog, a handler): it is reaped
// when it ends, off the caller's way, so it never lingers as a zombie. Its id,
// or -1; never pass the id to WaitForProcess.
int SpawnReapedProcess(const std::vector<std::string>& arguments);
// Waits for a started process: its exit code (128 + signal when killed), or -1
// when it is still running after the time (it is left running) or the id is
// not a child of ours. A negative time waits as long as it takes.
int WaitForProcess(int processId, int milliseconds);
// Starts the program at that path (no PATH search) in the folder. With a
// parent-death signal the program gets it when this thread ends, however it ends
// (even by SIGKILL). -1 when the program cannot run there (missing, not
// executable, the folder missing); the reason is logged.
int SpawnProcessIn(const std::vector<std::string>& arguments, const std::string& folder, int parentDeathSignal);
// Starts a process as SpawnProcessIn does and waits for it as long as it takes,
// passing SIGTERM, SIGINT and SIGHUP that reach this process on to it (a session
// that ends us ends it too), also those that come while it starts; its exit
// code as WaitForProcess gives it, -1 when it could not start.
int RunProcessPassingSignals(const std::vector<std::string>& arguments, const std::string& folder, int parentDeathSignal);
constexpr int kSignalTerminate = 15;

// Asks a started process to end (force: ends it at once); false when it is
// no process of ours.
bool TerminateProcess(int processId, bool force);
// Opens a URL or document with the desktop's handler (xdg-open); false when
// the handler could not be started.
bool OpenWithDesktop(const std::string& target);

int GetCurrentProcessId();
// This process gets SIGTERM when its parent ends, however it ends (even by
// SIGKILL). False when the parent is not the process of that id any more: it
// ended before the request, and nothing will tell us.
bool EndWithParent(int parentProcessId);

// Seconds since this program was started (its exec, as its libraries were
// loaded; not the fork before it), or a negative number when the system cannot say.
double GetSecondsSinceProcessStart();

// True when the desktop session's manager started us, as it starts the
// autostart entries at log-on.
bool IsStartedBySessionManager();

// Ends the process with the code. Tests replace the ending (the replacement
// must not return: it throws, typically).
[[noreturn]] void Exit(int code);
using ExitHandler = std::function<void(int code)>;
// An empty handler restores the real exit.
void SetExitHandler(ExitHandler handler);
