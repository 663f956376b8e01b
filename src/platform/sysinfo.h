// Facts about this process and processor.
#pragma once

#include <cstdint>

// The administrator of this system: effective user id 0.
bool IsProcessElevated();

// The monotonic high-resolution counter and its ticks per second (nanoseconds here).
bool QueryPerformanceCounter(std::int64_t* pCount);
bool QueryPerformanceFrequency(std::int64_t* pFrequency);

// The processor's time-stamp counter.
std::uint64_t ReadTimeStampCounter();
