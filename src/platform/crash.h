// What happens when the renderer crashes: handlers for the fatal signals (on
// an alternate stack) and for uncaught exceptions write a record of the crash
// to the log file through a descriptor opened beforehand, then start the
// renderer again with "/SHOWEXCEPTION" (at most once a day once a report was
// sent) and end with code 1. The handler uses only async-signal-safe calls:
// a crash while a lock is held or the heap is broken still gets through.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct HWND__;
using HWND = HWND__*;

// The crashed thread's registers as the record shows them.
struct CCrashRegisters
{
    std::uint64_t m_Rax = 0, m_Rbx = 0, m_Rcx = 0, m_Rdx = 0;
    std::uint64_t m_Rdi = 0, m_Rsi = 0, m_Rbp = 0, m_Rip = 0, m_Rsp = 0;
    std::uint64_t m_Cs = 0, m_EFlags = 0;
};

// Opens the log file for appending, prepares the restart (programPath with
// "/SHOWEXCEPTION", then reportArgument unless it is empty) and installs the handlers for SIGSEGV, SIGBUS, SIGILL,
// SIGFPE and SIGABRT and for uncaught exceptions. False when the log cannot be
// opened (the handlers are installed all the same).
bool InstallCrashHandler(const std::string& logFilePath, const std::string& programPath,
    const std::string& reportArgument = std::string());
bool IsCrashHandlerInstalled();
// The program the crash path starts (InstallCrashHandler sets it).
void SetCrashRestartProgram(const std::string& programPath);

// An alternate signal stack for the calling thread while this lives, so a stack
// overflow on it still writes the record (InstallCrashHandler gives one to its own
// thread only). Every thread the program starts holds one for its life, made
// first thing in its body. Threads that libraries start themselves (GLib's, the
// audio library's, curl's resolver) are out of our reach.
class CThreadSignalStack
{
public:
    CThreadSignalStack();
    ~CThreadSignalStack();
    CThreadSignalStack(const CThreadSignalStack&) = delete;
    CThreadSignalStack& operator=(const CThreadSignalStack&) = delete;

private:
    // Null when the thread already had one or none could be made.
    void* m_pStack = nullptr;
};

// The date gate: the stored date of the last sent report and today's, both
// "ddMMyy". The crash path only compares the prepared texts.
void SetLastErrorReportDate(const std::string& date);
// Today's date for the gate; cheap enough for every pass of the main loop (it
// looks at the calendar once a minute and allocates nothing).
void RefreshCrashReportToday();
// The local date of the time as "ddMMyy".
std::string FormatReportDate(std::time_t time);

// For failures the program caught itself (an engine failure in a frame): the
// record of the calling thread's state, then the report as after a signal.
[[noreturn]] void CrashWithReport();

// The record: "Exception Address: <0x...>", "Stack:" and 40 lines of 10 machine
// words read upward from the stack pointer (a word that cannot be read, and
// everything after it, shows as "0x????????????????"), an empty line,
// "Registers: " and three lines of registers. Async-signal-safe.
void WriteCrashRecord(int fd, const CCrashRegisters& registers);

// After the record: 1, having started the report through start unless the
// last report was sent today. start is given the prepared path and argument
// vector.
using CrashRestart = bool (*)(const char* pPath, char* const* pArguments);
int RunCrashReport(CrashRestart start);

// MIREL_TEST_CRASH: how a test wants the renderer to crash after its first frame.
enum class ETestCrash
{
    None,
    Segv,
    Abort,
    Throw,
    // A segmentation fault while another thread holds the log's lock.
    SegvWithLogHeld,
};
ETestCrash GetTestCrash();
// Segv, Abort: crashes now. Throw: throws a std::runtime_error. None: nothing.
void CrashForTest(ETestCrash crash);
// MIREL_TEST_CLOSE_AT_START: the close request a test has the renderer send
// itself at this point of its start ("close": WM_CLOSE to the window, "signal":
// SIGTERM to the process); nothing without it. With a null window this is the
// start of main, before any window: there only "early-signal" sends SIGTERM.
void SendTestCloseRequest(HWND window);
