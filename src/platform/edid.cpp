/*
 * Reads a monitor's own name from an EDID base block: it checks the block's length, fixed header
 * and byte checksum, then looks through the four descriptors for the first one tagged as a name
 * and returns its text with leading and trailing spaces trimmed. Any failed check, a missing name
 * descriptor or an unprintable byte gives an empty string.
 */
#include "edid.h"

namespace
{
constexpr std::size_t kBlockSize = 128;
constexpr unsigned char kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// The four 18-byte descriptors of the base block.
constexpr std::size_t kDescriptors[4] = {54, 72, 90, 108};
constexpr unsigned char kNameTag = 0xFC;
} // namespace

std::string ReadEdidMonitorName(const unsigned char* pData, std::size_t size)
{
    if (!pData || size < kBlockSize)
        return std::string();
    // The checksum holds when all 128 bytes add up to a multiple of 256.
    unsigned sum = 0;
    for (std::size_t i = 0; i < kBlockSize; ++i)
        sum += pData[i];
    for (std::size_t i = 0; i < sizeof(kHeader); ++i) {
        if (pData[i] != kHeader[i])
            return std::string();
    }
    if (sum % 256 != 0)
        return std::string();
    for (const std::size_t offset : kDescriptors) {
        const unsigned char* pDescriptor = pData + offset;
        // A display descriptor starts with three zero bytes and its tag.
        if (pDescriptor[0] != 0 || pDescriptor[1] != 0 || pDescriptor[2] != 0 || pDescriptor[3] != kNameTag)
            continue;
        std::string name;
        // The name is bytes 5 to 17 of the descriptor, at most 13 characters, ending early at a
        // 0x0A byte.
        for (std::size_t i = 5; i < 18 && pDescriptor[i] != 0x0A; ++i) {
            // One byte outside 0x20..0x7E rejects the whole result; later descriptors are not
            // tried.
            if (pDescriptor[i] < 0x20 || pDescriptor[i] > 0x7E)
                return std::string();
            name += static_cast<char>(pDescriptor[i]);
        }
        const std::size_t start = name.find_first_not_of(' ');
        const std::size_t end = name.find_last_not_of(' ');
        // "  ABC  " becomes "ABC"; a name of only spaces, or none, gives "".
        return start == std::string::npos ? std::string() : name.substr(start, end + 1 - start);
    }
    return std::string();
}
