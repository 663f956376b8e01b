#include "process.h"

#include "crash.h"
#include "diag.h"
#include "named_sync.h"
#include "paths.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

#include <signal.h>
#include <time.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
ExitHandler g_ExitHandler;

// Seconds on the kernel's boot clock, or -1.
double BootClockSeconds()
{
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1.0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Taken as the program is loaded, before any other initialiser of ours. The
// kernel's start time of the process is its fork: a script that builds and then
// execs the renderer (scripts/run) would count its build too.
double g_ProgramStartSeconds = -1.0;
__attribute__((constructor(101))) void NoteProgramStart()
{
    g_ProgramStartSeconds = BootClockSeconds();
}

// The session managers of the common desktops, as /proc names them (at most 15
// characters).
const char* const kSessionManagers[] = {"gnome-session-b", "gnome-session", "ksmserver", "xfce4-session",
    "lxsession", "lxqt-session", "mate-session", "cinnamon-sessio", "budgie-session", "startlxde"};
} // namespace

int SpawnProcess(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments[0].empty())
        return -1;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The window system ignores SIGPIPE; a started program gets the usual one.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t processId = 0;
    const int result = posix_spawnp(&processId, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        PlatformLog("posix_spawn of " + arguments[0] + " failed: " + std::strerror(result));
        // Callers log the reason as a number.
        SetLastError(static_cast<DWORD>(result));
        return -1;
    }
    return static_cast<int>(processId);
}

int WaitForProcess(int processId, int milliseconds)
{
    if (processId <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(processId, &status, milliseconds < 0 ? 0 : WNOHANG);
        if (done == processId) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            if (WIFSIGNALED(status))
                return 128 + WTERMSIG(status);
            continue;
        }
        if (done < 0 && errno != EINTR)
            return -1;
        if (milliseconds >= 0 && std::chrono::steady_clock::now() >= deadline)
            return -1;
        if (milliseconds >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

namespace
{
volatile sig_atomic_t g_SignalTarget = 0;
// A signal that came before the process to pass it to had started.
volatile sig_atomic_t g_PendingSignal = 0;

void PassSignal(int signalNumber)
{
    if (g_SignalTarget > 0)
        kill(g_SignalTarget, signalNumber);
    else
        g_PendingSignal = signalNumber;
}

constexpr int kPassedSignals[] = {SIGTERM, SIGINT, SIGHUP};
} // namespace

int SpawnProcessIn(const std::vector<std::string>& arguments, const std::string& folder, int parentDeathSignal)
{
    if (arguments.empty() || arguments[0].empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The child reports a failed chdir or exec through this pipe; a successful
    // exec closes it empty.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        PlatformLog(std::string("pipe2 failed: ") + std::strerror(errno));
        return -1;
    }
    const pid_t parentId = getpid();
    const pid_t processId = fork();
    if (processId == 0) {
        // Only async-signal-safe calls from here to exec.
        close(report[0]);
        if (parentDeathSignal > 0) {
            prctl(PR_SET_PDEATHSIG, parentDeathSignal);
            // The parent may have gone before the signal was asked for.
            if (getppid() != parentId)
                _exit(127);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        int error = 0;
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            error = errno;
        else {
            execv(argv[0], argv.data());
            error = errno;
        }
        [[maybe_unused]] const ssize_t written = write(report[1], &error, sizeof(error));
        _exit(127);
    }
    close(report[1]);
    if (processId < 0) {
        PlatformLog(std::string("fork failed: ") + std::strerror(errno));
        close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t got = 0;
    do
        got = read(report[0], &error, sizeof(error));
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        PlatformLog("Starting " + arguments[0] + " in " + folder + " failed: " + std::strerror(error));
        WaitForProcess(processId, -1);
        return -1;
    }
    return static_cast<int>(processId);
}

int RunProcessPassingSignals(const std::vector<std::string>& arguments, const std::string& folder, int parentDeathSignal)
{
    // Taken over before the start: a signal that comes while the process
    // starts is passed on once it runs, instead of ending us without it.
    struct sigaction pass{};
    pass.sa_handler = PassSignal;
    sigemptyset(&pass.sa_mask);
    struct sigaction previous[std::size(kPassedSignals)];
    g_SignalTarget = 0;
    g_PendingSignal = 0;
    for (size_t i = 0; i < std::size(kPassedSignals); ++i)
        sigaction(kPassedSignals[i], &pass, &previous[i]);
    const int processId = SpawnProcessIn(arguments, folder, parentDeathSignal);
    int code = -1;
    if (processId > 0) {
        g_SignalTarget = processId;
        if (g_PendingSignal != 0)
            kill(processId, g_PendingSignal);
        code = WaitForProcess(processId, -1);
    }
    for (size_t i = 0; i < std::size(kPassedSignals); ++i)
        sigaction(kPassedSignals[i], &previous[i], nullptr);
    g_SignalTarget = 0;
    // Nothing started to take it: the signal does to us what it would have.
    if (processId <= 0 && g_PendingSignal != 0)
        raise(g_PendingSignal);
    return processId > 0 ? code : -1;
}

bool TerminateProcess(int processId, bool force)
{
    if (processId <= 0)
        return false;
    return kill(processId, force ? SIGKILL : SIGTERM) == 0;
}

int SpawnReapedProcess(const std::vector<std::string>& arguments)
{
    const int processId = SpawnProcess(arguments);
    if (processId > 0)
        std::thread([processId] {
            const CThreadSignalStack signalStack;
            WaitForProcess(processId, -1);
        }).detach();
    return processId;
}

bool OpenWithDesktop(const std::string& target)
{
    // xdg-open hands over to the handler and ends.
    return SpawnReapedProcess({"xdg-open", target}) >= 0;
}

void Exit(int code)
{
    if (g_ExitHandler)
        g_ExitHandler(code);
    std::exit(code);
}

void SetExitHandler(ExitHandler handler)
{
    g_ExitHandler = std::move(handler);
}

int GetCurrentProcessId()
{
    return static_cast<int>(getpid());
}

bool EndWithParent(int parentProcessId)
{
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        return false;
    // Asked after the parent ended, the signal never comes: the orphan has a
    // new parent by then.
    return getppid() == static_cast<pid_t>(parentProcessId);
}

double GetSecondsSinceProcessStart()
{
    const double now = BootClockSeconds();
    return g_ProgramStartSeconds < 0.0 || now < 0.0 ? -1.0 : now - g_ProgramStartSeconds;
}

bool IsStartedBySessionManager()
{
    // The parent's id follows the state after the name in parentheses, which may
    // itself hold blanks and parentheses.
    const std::string stat = ReadFirstLine("/proc/self/stat");
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return false;
    int parentId = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + nameEnd + 1, " %c %d", &state, &parentId) != 2 || parentId <= 1)
        return false;
    const std::string parentName = ReadFirstLine("/proc/" + std::to_string(parentId) + "/comm");
    for (const char* name : kSessionManagers) {
        if (parentName == name)
            return true;
    }
    return false;
}
