#include "named_sync.h"

#include "wstr.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

struct CNamedObject
{
    enum EKind
    {
        Mutex,
        Event,
    };
    EKind m_Kind = Mutex;
    std::string m_Name;
    // Mutex: the bound socket while owned, else -1. Event: the creator's bound
    // datagram socket, or an unbound one that only sends.
    int m_Socket = -1;
    bool m_bEventOwner = false;
};

namespace
{
thread_local DWORD t_LastError = 0;

std::string SocketName(LPCWSTR name)
{
    std::string prefix = "quillbrook-" + std::to_string(static_cast<unsigned long>(getuid())) + "-";
    // Tests that run side by side each get names of their own.
    if (const char* pScope = std::getenv("MIREL_SYNC_SCOPE"))
        prefix += std::string(pScope) + "-";
    return prefix + Utf16ToUtf8(name ? WString(name) : WString());
}

socklen_t MakeAddress(const std::string& name, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // Abstract namespace: a leading NUL, no file on disk. Over-long names are cut.
    const size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// The bound socket, or -1 with errno (EADDRINUSE: someone holds the name).
int BindName(const std::string& name, int type)
{
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address;
    const socklen_t length = MakeAddress(name, address);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Connects without binding: binding the name to test it, even for a moment,
// could take it from a creator at that moment.
bool EventExists(const std::string& name)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address;
    const socklen_t length = MakeAddress(name, address);
    const bool exists = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return exists;
}

bool SendToEvent(const std::string& name)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address;
    const socklen_t length = MakeAddress(name, address);
    const char byte = 1;
    const ssize_t sent =
        sendto(fd, &byte, 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address), length);
    // A full queue already means "set".
    const bool ok = sent == 1 || errno == EAGAIN;
    close(fd);
    return ok;
}

// Drains the event's queue; true when anything was in it.
bool TakeEvent(int fd)
{
    bool any = false;
    char buffer[64];
    while (recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0)
        any = true;
    return any;
}
} // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    if (!handle)
        return WAIT_FAILED;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (handle->m_Kind == CNamedObject::Mutex) {
            if (handle->m_Socket >= 0)
                return WAIT_OBJECT_0;
            handle->m_Socket = BindName(handle->m_Name, SOCK_STREAM);
            if (handle->m_Socket >= 0)
                return WAIT_OBJECT_0;
            if (errno != EADDRINUSE)
                return WAIT_FAILED;
        } else {
            if (!handle->m_bEventOwner || handle->m_Socket < 0)
                return WAIT_FAILED;
            if (TakeEvent(handle->m_Socket))
                return WAIT_OBJECT_0;
        }
        const auto now = std::chrono::steady_clock::now();
        if (milliseconds != INFINITE && now >= deadline)
            return WAIT_TIMEOUT;
        // An event wakes the poll at once; a mutex held elsewhere is tried again
        // every few milliseconds (the kernel has no wake-up for a freed name).
        auto step = std::chrono::milliseconds(5);
        if (milliseconds != INFINITE)
            step = std::min(step, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
        if (handle->m_Kind == CNamedObject::Event) {
            pollfd entry{handle->m_Socket, POLLIN, 0};
            poll(&entry, 1, static_cast<int>(step.count()));
        } else {
            std::this_thread::sleep_for(step);
        }
    }
}

DWORD GetLastError()
{
    return t_LastError;
}

void SetLastError(DWORD error)
{
    t_LastError = error;
}

HANDLE CreateMutexW(void* /*security*/, BOOL initialOwner, LPCWSTR name)
{
    auto* pMutex = new CNamedObject;
    pMutex->m_Kind = CNamedObject::Mutex;
    pMutex->m_Name = SocketName(name);
    const int fd = BindName(pMutex->m_Name, SOCK_STREAM);
    if (fd < 0 && errno != EADDRINUSE) {
        SetLastError(ERROR_INVALID_HANDLE);
        delete pMutex;
        return nullptr;
    }
    if (fd < 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return pMutex;
    }
    // The name is ours now; without initial ownership it would have to be
    // given back, but a free name and an unowned mutex look the same to a
    // later creator, which is all the callers need.
    if (initialOwner)
        pMutex->m_Socket = fd;
    else
        close(fd);
    SetLastError(ERROR_SUCCESS);
    return pMutex;
}

BOOL ReleaseMutex(HANDLE mutex)
{
    if (!mutex || mutex->m_Kind != CNamedObject::Mutex || mutex->m_Socket < 0)
        return FALSE;
    close(mutex->m_Socket);
    mutex->m_Socket = -1;
    return TRUE;
}

HANDLE CreateEventW(void* /*security*/, BOOL /*manualReset*/, BOOL initialState, LPCWSTR name)
{
    auto* pEvent = new CNamedObject;
    pEvent->m_Kind = CNamedObject::Event;
    pEvent->m_Name = SocketName(name);
    pEvent->m_Socket = BindName(pEvent->m_Name, SOCK_DGRAM);
    if (pEvent->m_Socket >= 0) {
        pEvent->m_bEventOwner = true;
        SetLastError(ERROR_SUCCESS);
        if (initialState)
            SendToEvent(pEvent->m_Name);
        return pEvent;
    }
    if (errno == EADDRINUSE) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return pEvent;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    delete pEvent;
    return nullptr;
}

HANDLE OpenEventW(DWORD /*access*/, BOOL /*inherit*/, LPCWSTR name)
{
    const std::string socketName = SocketName(name);
    if (!EventExists(socketName)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto* pEvent = new CNamedObject;
    pEvent->m_Kind = CNamedObject::Event;
    pEvent->m_Name = socketName;
    SetLastError(ERROR_SUCCESS);
    return pEvent;
}

BOOL SetEvent(HANDLE event)
{
    if (!event || event->m_Kind != CNamedObject::Event)
        return FALSE;
    return SendToEvent(event->m_Name) ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE handle)
{
    if (!handle)
        return FALSE;
    if (handle->m_Socket >= 0)
        close(handle->m_Socket);
    delete handle;
    return TRUE;
}
