// A file of its own: inlined into the caller's code, the replacements would
// pair malloc with delete in the compiler's eyes.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local std::size_t t_Allocations = 0;
} // namespace

std::size_t AllocationsOnThisThread()
{
    return t_Allocations;
}

void* operator new(std::size_t size)
{
    ++t_Allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
