// The monitor's name from its EDID block, which comes from outside.
#include "platform/edid.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
// A base block with the name descriptor in the given slot and a right checksum.
std::array<unsigned char, 128> Block(const char* pName, int slot = 3)
{
    std::array<unsigned char, 128> block{};
    const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(block.data(), header, sizeof(header));
    // Slot 0 holds a detailed timing, as real monitors have it.
    block[54] = 0x02;
    block[55] = 0x3A;
    // A serial number descriptor before the name.
    block[72 + 3] = 0xFF;
    unsigned char* pDescriptor = block.data() + 54 + 18 * slot;
    pDescriptor[3] = 0xFC;
    std::memset(pDescriptor + 5, ' ', 13);
    const size_t length = std::strlen(pName);
    std::memcpy(pDescriptor + 5, pName, length);
    if (length < 13)
        pDescriptor[5 + length] = 0x0A;
    unsigned sum = 0;
    for (size_t i = 0; i < 127; ++i)
        sum += block[i];
    block[127] = static_cast<unsigned char>((256 - sum % 256) % 256);
    return block;
}
} // namespace

TEST(EdidTest, NameComesFromItsDescriptorWithoutLineEndOrPadding)
{
    EXPECT_EQ(ReadEdidMonitorName(Block("DELL U2415").data(), 128), "DELL U2415");
    EXPECT_EQ(ReadEdidMonitorName(Block("ABCDEFGHIJKLM", 2).data(), 128), "ABCDEFGHIJKLM");
    EXPECT_EQ(ReadEdidMonitorName(Block("  LG 27 ").data(), 128), "LG 27");
    // Extension blocks after the base block change nothing.
    std::array<unsigned char, 256> withExtension{};
    const auto base = Block("LG");
    std::memcpy(withExtension.data(), base.data(), 128);
    EXPECT_EQ(ReadEdidMonitorName(withExtension.data(), 256), "LG");
}

TEST(EdidTest, ShortOrCorruptBlocksGiveNoName)
{
    const auto block = Block("DELL U2415");
    EXPECT_EQ(ReadEdidMonitorName(nullptr, 128), "");
    EXPECT_EQ(ReadEdidMonitorName(block.data(), 127), "");
    auto badSum = block;
    badSum[100] ^= 1;
    EXPECT_EQ(ReadEdidMonitorName(badSum.data(), 128), "");
    auto badHeader = Block("X");
    badHeader[0] = 1;
    badHeader[127] = static_cast<unsigned char>(badHeader[127] - 1);
    EXPECT_EQ(ReadEdidMonitorName(badHeader.data(), 128), "");
    EXPECT_EQ(ReadEdidMonitorName(Block("").data(), 128), "");
    EXPECT_EQ(ReadEdidMonitorName(Block("   ").data(), 128), "");
    EXPECT_EQ(ReadEdidMonitorName(Block("BAD\x01NAME").data(), 128), "");
}
