// A private Xvfb for the tests and for the build's pictures of the pond; see
// Xvfb.h.
#include "Xvfb.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// After the C++ headers: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>

namespace
{
// Display numbers the servers are taken from, the build's and the tests'
// alike. -displayfd alone lets two servers starting at once pick the same
// number; the loser then takes the winner's socket with it as it gives up.
constexpr int kFirstDisplay = 20;
constexpr int kDisplayCount = 1000;

// A lock on display number n that only this process holds, or -1. A number
// that another X server (not one of ours) already uses is no good either.
int LockDisplay(int n)
{
    const std::string lockPath = "/tmp/mirel-test-xvfb-" + std::to_string(n) + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat other
    {
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &other) == 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One try: Xvfb on the next display number this process could lock.
CXvfbServer LaunchXvfb(int& next)
{
    CXvfbServer server;
    for (int tried = 0; tried < kDisplayCount && server.m_LockFd < 0; ++tried, ++next)
        server.m_LockFd = LockDisplay(kFirstDisplay + next % kDisplayCount);
    if (server.m_LockFd < 0)
        return server;
    const std::string display = ":" + std::to_string(kFirstDisplay + (next - 1) % kDisplayCount);
    int fds[2];
    if (::pipe(fds) != 0)
        return server;
    server.m_Pid = ::fork();
    if (server.m_Pid < 0)
        return server;
    if (server.m_Pid == 0) {
        // Xvfb goes with the process that started it if that dies.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24",
            "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes its display number once it has its socket; a busy machine
    // may take a while.
    std::string number;
    pollfd waitFor{fds[0], POLLIN, 0};
    while (::poll(&waitFor, 1, 60000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.empty())
        server.m_Display = ":" + number;
    return server;
}

// Whether the server gets as far as serving a client.
bool Serves(const CXvfbServer& server)
{
    Display* pDisplay = ::XOpenDisplay(server.m_Display.c_str());
    if (pDisplay == nullptr)
        return false;
    ::XCloseDisplay(pDisplay);
    return true;
}
} // namespace

CXvfbServer StartXvfb()
{
    // Processes started together spread over the numbers.
    int next = static_cast<int>(::getpid()) % kDisplayCount;
    for (int attempt = 0; attempt < 5; ++attempt) {
        CXvfbServer server = LaunchXvfb(next);
        if (!server.m_Display.empty() && Serves(server))
            return server;
        StopXvfb(server);
    }
    return CXvfbServer();
}

void StopXvfb(CXvfbServer& server)
{
    if (server.m_Pid > 0) {
        ::kill(server.m_Pid, SIGTERM);
        ::waitpid(server.m_Pid, nullptr, 0);
    }
    if (server.m_LockFd >= 0)
        ::close(server.m_LockFd);
    server = CXvfbServer();
}
