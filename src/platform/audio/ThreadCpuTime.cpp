/*
 * Reads the calling thread's CPU clock and converts it into fractional seconds.
 */
#include "ThreadCpuTime.h"

#include <time.h>

double CurrentThreadCpuSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}
