// Monitor name reader over any bytes a monitor may send. Half of the inputs get
// a right header and checksum first, so the descriptors are reached at all.
#include "platform/edid.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    if (size == 0)
        return 0;
    std::vector<unsigned char> block(pData + 1, pData + size);
    if ((pData[0] & 1) && block.size() >= 128) {
        const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        std::memcpy(block.data(), header, sizeof(header));
        unsigned sum = 0;
        for (std::size_t i = 0; i < 127; ++i)
            sum += block[i];
        block[127] = static_cast<unsigned char>((256 - sum % 256) % 256);
    }
    const std::string name = ReadEdidMonitorName(block.data(), block.size());
    if (name.size() > 13 || (!name.empty() && (name.front() == ' ' || name.back() == ' ')))
        __builtin_trap();
    for (const char c : name) {
        if (c < 0x20 || c > 0x7E)
            __builtin_trap();
    }
    return 0;
}
