#include "sysinfo.h"

#include <ctime>
#include <unistd.h>
#include <x86intrin.h>

bool IsProcessElevated()
{
    return ::geteuid() == 0;
}

bool QueryPerformanceCounter(std::int64_t* pCount)
{
    timespec now;
    if (!pCount || ::clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    *pCount = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}

bool QueryPerformanceFrequency(std::int64_t* pFrequency)
{
    if (!pFrequency)
        return false;
    *pFrequency = 1000000000;
    return true;
}

std::uint64_t ReadTimeStampCounter()
{
    return __rdtsc();
}
