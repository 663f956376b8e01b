// The monitor's DPMS state (internal to platform/; kept apart because the X
// headers it needs clash with our Win32-shaped types).
#pragma once

// False when the display or its DPMS extension cannot be asked.
bool QueryDpmsMonitorOn(bool* pOn);
