// The monitor's own description (EDID), as the monitor sends it: outside input.
#pragma once

#include <cstddef>
#include <string>

// The monitor name of the display descriptor 0xFC in the base block, without
// its line end and the blanks around it; "" for a short or corrupt block or one without a
// name. Only printable ASCII is kept.
std::string ReadEdidMonitorName(const unsigned char* pData, std::size_t size);
