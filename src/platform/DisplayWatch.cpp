#include "DisplayWatch.h"

#include <poll.h>

#include <atomic>
#include <cstring>

namespace
{
struct CWatchedConnection
{
    std::atomic<int> m_Fd{-1};
    char m_Name[64] = {};
};
CWatchedConnection g_Watched[8];
std::atomic_flag g_bDisplayLostTaken = ATOMIC_FLAG_INIT;
} // namespace

void WatchDisplayConnection(int fd, const char* pDisplayName)
{
    for (CWatchedConnection& slot : g_Watched) {
        if (slot.m_Fd.load() >= 0)
            continue;
        // The name is written before the slot is published with its socket.
        std::strncpy(slot.m_Name, pDisplayName ? pDisplayName : "the display", sizeof(slot.m_Name) - 1);
        int expected = -1;
        if (slot.m_Fd.compare_exchange_strong(expected, fd))
            return;
    }
}

void UnwatchDisplayConnection(int fd)
{
    for (CWatchedConnection& slot : g_Watched) {
        int expected = fd;
        if (fd >= 0 && slot.m_Fd.compare_exchange_strong(expected, -1))
            return;
    }
}

const char* FindLostDisplay()
{
    for (CWatchedConnection& slot : g_Watched) {
        pollfd entry = {slot.m_Fd.load(), POLLRDHUP, 0};
        // The server's end closed: the socket hangs up even with replies still unread.
        if (entry.fd >= 0 && poll(&entry, 1, 0) == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            return slot.m_Name;
    }
    return nullptr;
}

bool TakeDisplayLostPath()
{
    return !g_bDisplayLostTaken.test_and_set();
}
