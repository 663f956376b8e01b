// Named mutexes and auto-reset events shared between processes of one user.
// Each is an abstract-namespace Unix socket "quillbrook-<uid>-<name>": the
// kernel frees the name when its owner dies, so a crash never leaves a stale
// lock behind. MIREL_SYNC_SCOPE, when set, goes between the uid and the name,
// so that tests running side by side never meet.
#pragma once

#include "platform/wintypes.h"

#include <memory>

struct CNamedObject;
using HANDLE = CNamedObject*;

constexpr LONG ERROR_ALREADY_EXISTS = 183;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD SYNCHRONIZE = 0x00100000;

// The error of the calling thread's last named-object call.
DWORD GetLastError();
void SetLastError(DWORD error);

// Creates and owns the mutex. When another handle (this process or another)
// already holds the name, returns a handle that does not own it yet and sets
// ERROR_ALREADY_EXISTS; WaitForSingleObject on it takes the name over once the
// holder lets go. Null on a failure of the system call.
HANDLE CreateMutexW(void* security, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// An auto-reset event: one SetEvent lets one test or wait succeed. Creating a
// name that exists gives a handle to the same event and ERROR_ALREADY_EXISTS.
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
// Null (ERROR_FILE_NOT_FOUND) when nobody created the event.
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL SetEvent(HANDLE event);

// Mutex: WAIT_OBJECT_0 once owned. Event: WAIT_OBJECT_0 when it was set (and
// resets it). WAIT_TIMEOUT after the time, WAIT_FAILED for a bad handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);
