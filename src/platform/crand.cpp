/*
 * A per-thread linear congruential generator with 15-bit results, plus a getrandom loop for kernel
 * random bytes.
 */
#include "crand.h"

#include <cerrno>
#include <cstdint>

#include <sys/random.h>

namespace
{
thread_local std::uint32_t t_State = 1;
}

int CRand()
{
    // From the starting state 1, the state becomes 2745024 and bits 16 to 30 give 41 as the first
    // result.
    t_State = t_State * 214013u + 2531011u;
    return static_cast<int>((t_State >> 16) & 0x7FFF);
}

void CSRand(unsigned int seed)
{
    t_State = seed;
}

bool GetRandomBytes(void* pBuffer, unsigned int size)
{
    unsigned char* pBytes = static_cast<unsigned char*>(pBuffer);
    // getrandom may return fewer bytes than asked for or be interrupted, so the loop advances by
    // what it got and retries on EINTR.
    while (size > 0) {
        const ssize_t got = getrandom(pBytes, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        pBytes += got;
        size -= static_cast<unsigned int>(got);
    }
    return true;
}
