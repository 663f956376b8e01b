// Every allocation through operator new, counted per thread: link the object
// library mirel_allocation_counter to replace the program's operator new.
#pragma once

#include <cstddef>

// Allocations made by the calling thread so far.
std::size_t AllocationsOnThisThread();
