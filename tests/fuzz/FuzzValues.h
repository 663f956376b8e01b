// A tuning value from fuzz input: one selector byte picks the shipped value,
// 0, a negative, a huge or a tiny value, an infinity, NaN, a scaled shipped
// value, or the next four bytes as a float. Input used up: the shipped value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

inline float PickFuzzValue(const std::uint8_t*& pData, size_t& size, float shipped)
{
    if (size == 0)
        return shipped;
    const std::uint8_t selector = *pData++;
    --size;
    switch (selector % 9) {
    case 0: return shipped;
    case 1: return 0.0f;
    case 2: return -shipped - 1.0f;
    case 3: return 1e30f;
    case 4: return 1e-30f;
    case 5: return std::numeric_limits<float>::infinity();
    case 6: return std::numeric_limits<float>::quiet_NaN();
    case 7: return shipped * static_cast<float>(selector) / 16.0f;
    default: {
        float value = shipped;
        if (size >= sizeof(value)) {
            std::memcpy(&value, pData, sizeof(value));
            pData += sizeof(value);
            size -= sizeof(value);
        }
        return value;
    }
    }
}
