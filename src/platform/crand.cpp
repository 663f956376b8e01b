#include "crand.h"

#include <cstdint>

namespace
{
thread_local std::uint32_t t_State = 1;
}

int CRand()
{
    t_State = t_State * 214013u + 2531011u;
    return static_cast<int>((t_State >> 16) & 0x7FFF);
}

void CSRand(unsigned int seed)
{
    t_State = seed;
}
