// The graphics driver's own account of the card (internal to platform/; kept
// apart because the GLX headers clash with our Win32-shaped types).
#pragma once

#include <cstdint>
#include <vector>

// Video memory in bytes from GLX_MESA_query_renderer, 0 for a software renderer
// (it has no memory of its own), which also sets *pSoftware when given. False
// when the driver does not say (no display, no extension). Loads the GL
// driver: slow, so asked once.
bool QueryGlxVideoMemoryBytes(std::uint64_t* pBytes, bool* pSoftware = nullptr);
// The distinct sample counts (2 to 31) of the driver's configurations with
// sample buffers, ascending; false without a display or GLX.
bool QueryGlxSampleCounts(std::vector<int>* pCounts);
