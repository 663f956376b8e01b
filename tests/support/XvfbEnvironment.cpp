// Linked into every test binary labelled x11: the binary starts its own Xvfb on a
// free display for its tests, with Mesa's software renderer, and stops it after.
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// After the C++ headers: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>

namespace
{
// One try: Xvfb on the first display number it finds free.
CXvfbServer LaunchXvfb()
{
    CXvfbServer server;
    int fds[2];
    if (::pipe(fds) != 0)
        return server;
    server.m_Pid = ::fork();
    if (server.m_Pid < 0)
        return server;
    if (server.m_Pid == 0) {
        // Xvfb goes with us if the test binary dies.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the display number it chose once it has its socket.
    std::string number;
    pollfd waitFor{fds[0], POLLIN, 0};
    while (::poll(&waitFor, 1, 20000) > 0) {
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

// Whether the server gets as far as serving a client. A server that ends
// another's display as it goes has its socket, and writes its number, before it
// finds the other's lock file and gives up.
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
    for (int attempt = 0; attempt < 5; ++attempt) {
        CXvfbServer server = LaunchXvfb();
        if (server.m_Display.empty() || Serves(server))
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
    server = CXvfbServer();
}

namespace
{
class CXvfbEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_Server = StartXvfb();
        ASSERT_FALSE(m_Server.m_Display.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", m_Server.m_Display.c_str(), 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }

    void TearDown() override { StopXvfb(m_Server); }

private:
    CXvfbServer m_Server;
};

const auto* const g_pXvfb = ::testing::AddGlobalTestEnvironment(new CXvfbEnvironment);
} // namespace
