// A private X server: Xvfb on a display number that this process holds a lock
// on, with Mesa's software renderer in mind. Every test binary labelled x11
// runs on one, and a test may start more (to end one under a running program,
// say); the build draws the front end's preview picture on one.
#pragma once

#include <string>

#include <sys/types.h>

struct CXvfbServer
{
    pid_t m_Pid = -1;
    // ":N", empty when the server did not start.
    std::string m_Display;
    // The lock on N, held while the server lives: no other test takes N.
    int m_LockFd = -1;
};

// Starts a server and waits until it accepts connections. It ends with the
// calling process at the latest.
CXvfbServer StartXvfb();
// Ends the server (SIGTERM: it closes every client's connection) and reaps it.
void StopXvfb(CXvfbServer& server);
