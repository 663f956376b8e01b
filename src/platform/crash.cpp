#include "crash.h"

#include "DisplayWatch.h"
#include "diag.h"
#include "winmsg.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kAlternateStackBytes = 256 * 1024;
constexpr int kStackLines = 40;
constexpr int kWordsPerLine = 10;

// Everything the crash path needs, made before any crash.
int g_LogFd = -1;
// A pipe that a word is written into to find out whether it can be read: the
// write fails with EFAULT for an address outside the stack's pages.
int g_ProbePipe[2] = {-1, -1};
char g_ProgramPath[PATH_MAX] = {};
char g_ReportSwitch[] = "/SHOWEXCEPTION";
// One more argument after the switch when the run asks for it (which log file it wrote).
char g_ReportArgument[64] = {};
char* g_Arguments[4] = {g_ProgramPath, g_ReportSwitch, nullptr, nullptr};
std::atomic<bool> g_bInstalled{false};
std::atomic<pid_t> g_CrashingThread{0};

// The gate's texts: two copies of each, the reader takes the one published last.
struct CDateText
{
    char m_Text[2][8] = {};
    std::atomic<int> m_Current{0};

    void Set(const char* pDate)
    {
        const int next = 1 - m_Current.load();
        std::size_t length = 0;
        while (pDate[length] != '\0' && length + 1 < sizeof(m_Text[next])) {
            m_Text[next][length] = pDate[length];
            ++length;
        }
        m_Text[next][length] = '\0';
        m_Current.store(next);
    }
    const char* Get() const { return m_Text[m_Current.load()]; }
};
CDateText g_LastReport;
CDateText g_Today;
std::atomic<long> g_TodayMinute{-1};

// A line under construction in a fixed buffer: no allocation in the handler.
class CLine
{
public:
    CLine& Text(const char* pText)
    {
        while (*pText && m_nLength < sizeof(m_Buffer))
            m_Buffer[m_nLength++] = *pText++;
        return *this;
    }
    // "0x" and the hex digits; width pads with zeros.
    CLine& Hex(std::uint64_t value, int width = 1)
    {
        char digits[16];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0 && count < 16);
        while (count < width && count < 16)
            digits[count++] = '0';
        Text("0x");
        while (count > 0 && m_nLength < sizeof(m_Buffer))
            m_Buffer[m_nLength++] = digits[--count];
        return *this;
    }
    void WriteTo(int fd)
    {
        Text("\n");
        std::size_t written = 0;
        while (written < m_nLength) {
            const ssize_t result = write(fd, m_Buffer + written, m_nLength - written);
            if (result < 0 && errno == EINTR)
                continue;
            if (result <= 0)
                break;
            written += static_cast<std::size_t>(result);
        }
        m_nLength = 0;
    }

private:
    char m_Buffer[512];
    std::size_t m_nLength = 0;
};

bool IsReadable(const std::uint64_t* pWord)
{
    if (g_ProbePipe[1] < 0 && pipe(g_ProbePipe) == 0) {
        for (const int fd : g_ProbePipe) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            fcntl(fd, F_SETFL, O_NONBLOCK);
        }
    }
    if (g_ProbePipe[1] < 0)
        return false;
    if (write(g_ProbePipe[1], pWord, sizeof(*pWord)) != static_cast<ssize_t>(sizeof(*pWord)))
        return false;
    std::uint64_t drained;
    return read(g_ProbePipe[0], &drained, sizeof(drained)) == static_cast<ssize_t>(sizeof(drained));
}

CCrashRegisters FromContext(const ucontext_t& context)
{
    const greg_t* pRegisters = context.uc_mcontext.gregs;
    CCrashRegisters registers;
    registers.m_Rax = static_cast<std::uint64_t>(pRegisters[REG_RAX]);
    registers.m_Rbx = static_cast<std::uint64_t>(pRegisters[REG_RBX]);
    registers.m_Rcx = static_cast<std::uint64_t>(pRegisters[REG_RCX]);
    registers.m_Rdx = static_cast<std::uint64_t>(pRegisters[REG_RDX]);
    registers.m_Rdi = static_cast<std::uint64_t>(pRegisters[REG_RDI]);
    registers.m_Rsi = static_cast<std::uint64_t>(pRegisters[REG_RSI]);
    registers.m_Rbp = static_cast<std::uint64_t>(pRegisters[REG_RBP]);
    registers.m_Rip = static_cast<std::uint64_t>(pRegisters[REG_RIP]);
    registers.m_Rsp = static_cast<std::uint64_t>(pRegisters[REG_RSP]);
    registers.m_Cs = static_cast<std::uint64_t>(pRegisters[REG_CSGSFS]) & 0xFFFF;
    registers.m_EFlags = static_cast<std::uint64_t>(pRegisters[REG_EFL]);
    return registers;
}

bool ForkAndExec(const char* pPath, char* const* pArguments)
{
    // _Fork runs no fork handlers: nothing that could take a lock the crashed
    // thread holds.
    const pid_t child = _Fork();
    if (child == 0) {
        // The handler's blocked signals would otherwise carry over into the new program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &standard, nullptr);
        execv(pPath, pArguments);
        _exit(127);
    }
    return child > 0;
}

[[noreturn]] void ReportCrash()
{
    _exit(RunCrashReport(ForkAndExec));
}

[[noreturn]] void RecordAndReport(const CCrashRegisters& registers)
{
    if (g_LogFd >= 0)
        WriteCrashRecord(g_LogFd, registers);
    ReportCrash();
}

// True for the first crash. A crash inside the crash path ends the process; one
// on another thread meanwhile waits for the first to end it.
bool TakeCrashPath()
{
    const pid_t self = gettid();
    pid_t expected = 0;
    if (g_CrashingThread.compare_exchange_strong(expected, self))
        return true;
    if (expected == self)
        _exit(1);
    for (;;)
        pause();
}

// A fault while the X server is gone is the lost display (a library read a
// reply that never came): it ends as Xlib's lost connection does.
void EndIfDisplayLost()
{
    const char* pName = FindLostDisplay();
    if (!pName)
        return;
    if (!TakeDisplayLostPath()) {
        for (;;)
            pause();
    }
    static_assert(kExitDisplayLost >= 0 && kExitDisplayLost <= 9);
    const char code[] = {static_cast<char>('0' + kExitDisplayLost), '\0'};
    if (g_LogFd >= 0)
        CLine().Text("X connection to ").Text(pName).Text(" lost (the server closed it): ending with code ").Text(code).WriteTo(g_LogFd);
    _exit(kExitDisplayLost);
}

void OnCrashSignal(int, siginfo_t*, void* pContext)
{
    EndIfDisplayLost();
    TakeCrashPath();
    RecordAndReport(FromContext(*static_cast<ucontext_t*>(pContext)));
}

void OnTerminate()
{
    if (std::exception_ptr pException = std::current_exception()) {
        try {
            std::rethrow_exception(pException);
        } catch (const std::exception& e) {
            if (g_LogFd >= 0)
                CLine().Text("Unhandled exception: ").Text(e.what()).WriteTo(g_LogFd);
        } catch (...) {
            if (g_LogFd >= 0)
                CLine().Text("Unhandled exception").WriteTo(g_LogFd);
        }
    }
    CrashWithReport();
}
} // namespace

bool InstallCrashHandler(const std::string& logFilePath, const std::string& programPath,
    const std::string& reportArgument)
{
    if (g_LogFd >= 0)
        close(g_LogFd);
    g_LogFd = open(logFilePath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (g_ProbePipe[0] < 0 && pipe2(g_ProbePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_ProbePipe[0] = g_ProbePipe[1] = -1;
    SetCrashRestartProgram(programPath);
    if (!reportArgument.empty() && reportArgument.size() < sizeof g_ReportArgument) {
        reportArgument.copy(g_ReportArgument, reportArgument.size());
        g_ReportArgument[reportArgument.size()] = '\0';
        g_Arguments[2] = g_ReportArgument;
    } else {
        g_Arguments[2] = nullptr;
    }
    RefreshCrashReportToday();

    // The handlers run on a stack of their own, so a stack overflow is reported too.
    static void* s_pAlternateStack = nullptr;
    if (!s_pAlternateStack) {
        s_pAlternateStack =
            mmap(nullptr, kAlternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (s_pAlternateStack == MAP_FAILED)
            s_pAlternateStack = nullptr;
    }
    if (s_pAlternateStack) {
        stack_t stack = {};
        stack.ss_sp = s_pAlternateStack;
        stack.ss_size = kAlternateStackBytes;
        sigaltstack(&stack, nullptr);
    }
    // The handler stays for every thread (no SA_RESETHAND): a second thread's
    // crash must wait for the first one's record and restart, not end the
    // process before them. While it runs, the crash signals are blocked, so a
    // fault inside it ends the process instead of looping.
    struct sigaction action = {};
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kCrashSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : kCrashSignals)
        sigaction(signal, &action, nullptr);
    std::set_terminate(OnTerminate);
    g_bInstalled = true;
    return g_LogFd >= 0;
}

CThreadSignalStack::CThreadSignalStack()
{
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    void* pStack = mmap(nullptr, kAlternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pStack == MAP_FAILED) {
        PlatformLog(std::string("Crash: no signal stack for a thread, mmap failed: ") + std::strerror(errno));
        return;
    }
    stack_t stack = {};
    stack.ss_sp = pStack;
    stack.ss_size = kAlternateStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        PlatformLog(std::string("Crash: no signal stack for a thread, sigaltstack failed: ") + std::strerror(errno));
        munmap(pStack, kAlternateStackBytes);
        return;
    }
    m_pStack = pStack;
}

CThreadSignalStack::~CThreadSignalStack()
{
    if (!m_pStack)
        return;
    // Switched off before it goes: a late signal must not land on freed memory.
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(m_pStack, kAlternateStackBytes);
}

void SetCrashRestartProgram(const std::string& programPath)
{
    std::strncpy(g_ProgramPath, programPath.c_str(), sizeof(g_ProgramPath) - 1);
    g_ProgramPath[sizeof(g_ProgramPath) - 1] = '\0';
}

bool IsCrashHandlerInstalled()
{
    return g_bInstalled;
}

void SetLastErrorReportDate(const std::string& date)
{
    g_LastReport.Set(date.c_str());
}

void RefreshCrashReportToday()
{
    const std::time_t now = std::time(nullptr);
    const long minute = static_cast<long>(now / 60);
    if (g_TodayMinute.exchange(minute) == minute)
        return;
    std::tm local = {};
    char text[8] = {};
    if (localtime_r(&now, &local) && std::strftime(text, sizeof(text), "%d%m%y", &local) == 6)
        g_Today.Set(text);
}

std::string FormatReportDate(std::time_t time)
{
    std::tm local = {};
    char text[8] = {};
    if (!localtime_r(&time, &local) || std::strftime(text, sizeof(text), "%d%m%y", &local) != 6)
        return std::string();
    return text;
}

void CrashWithReport()
{
    TakeCrashPath();
    ucontext_t context;
    getcontext(&context);
    RecordAndReport(FromContext(context));
}

void WriteCrashRecord(int fd, const CCrashRegisters& registers)
{
    CLine line;
    line.Text("Exception Address: <").Hex(registers.m_Rip).Text(">").WriteTo(fd);
    line.Text("Stack:").WriteTo(fd);
    // Nothing beyond the stack's last readable word is touched.
    const std::uint64_t* pWord = reinterpret_cast<const std::uint64_t*>(registers.m_Rsp & ~std::uint64_t(7));
    bool bReadable = pWord != nullptr;
    for (int row = 0; row < kStackLines; ++row) {
        for (int column = 0; column < kWordsPerLine; ++column, ++pWord) {
            bReadable = bReadable && IsReadable(pWord);
            if (bReadable)
                line.Hex(*pWord, 16).Text(" ");
            else
                line.Text("0x???????????????? ");
        }
        line.WriteTo(fd);
    }
    line.WriteTo(fd);
    line.Text("Registers: ").WriteTo(fd);
    line.Text("RAX: ").Hex(registers.m_Rax).Text("\tRBX: ").Hex(registers.m_Rbx).Text("\tRCX: ").Hex(registers.m_Rcx);
    line.Text("\tRDX: ").Hex(registers.m_Rdx).WriteTo(fd);
    line.Text("RDI: ").Hex(registers.m_Rdi).Text("\tRSI: ").Hex(registers.m_Rsi).Text("\tRBP: ").Hex(registers.m_Rbp);
    line.Text("\tRIP: ").Hex(registers.m_Rip).Text("\tRSP: ").Hex(registers.m_Rsp).WriteTo(fd);
    line.Text("CS: ").Hex(registers.m_Cs).Text("\tEFLAGS: ").Hex(registers.m_EFlags).WriteTo(fd);
}

int RunCrashReport(CrashRestart start)
{
    // Equal texts (two empty ones included): a report was sent today.
    if (std::strcmp(g_LastReport.Get(), g_Today.Get()) == 0)
        return 1;
    if (g_ProgramPath[0] != '\0')
        start(g_ProgramPath, g_Arguments);
    return 1;
}

ETestCrash GetTestCrash()
{
    static const ETestCrash s_Crash = [] {
        const char* pValue = std::getenv("MIREL_TEST_CRASH");
        const std::string value = pValue ? pValue : "";
        if (value == "segv")
            return ETestCrash::Segv;
        if (value == "abort")
            return ETestCrash::Abort;
        if (value == "throw")
            return ETestCrash::Throw;
        if (value == "segv-log-held")
            return ETestCrash::SegvWithLogHeld;
        return ETestCrash::None;
    }();
    return s_Crash;
}

void SendTestCloseRequest(HWND window)
{
    const char* pValue = std::getenv("MIREL_TEST_CLOSE_AT_START");
    const std::string value = pValue ? pValue : "";
    if (!window) {
        if (value == "early-signal")
            std::raise(SIGTERM);
        return;
    }
    if (value == "close")
        PostMessageW(window, WM_CLOSE, 0, 0);
    else if (value == "signal")
        std::raise(SIGTERM);
}

// The sanitizers would stop at the deliberate null store before it faults.
__attribute__((no_sanitize("undefined", "address"))) void CrashForTest(ETestCrash crash)
{
    switch (crash) {
    case ETestCrash::None:
        return;
    case ETestCrash::Throw:
        throw std::runtime_error("test crash");
    case ETestCrash::Abort:
        std::abort();
    case ETestCrash::Segv:
    case ETestCrash::SegvWithLogHeld: {
        // A real fault, with the program counter where it happened.
        volatile int* volatile pNowhere = nullptr;
        *pNowhere = 1;
        return;
    }
    }
}
