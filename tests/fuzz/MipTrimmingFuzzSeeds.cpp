// Writes the mip-trimming fuzzer's starting corpus into the folder given: a
// 256-pixel DXT5 DDS file and a 256-pixel PVRTC PVR3 file, each with all its
// levels, behind the fuzzer's two leading bytes (levels to drop, file type).
#include "SeedFolder.h"

#include <cstdint>
#include <string>

namespace
{
void Put(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::string Dds(std::uint32_t side)
{
    std::string bytes(128, '\0');
    Put(bytes, 0, 0x20534444); // "DDS "
    Put(bytes, 4, 124);
    Put(bytes, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);
    Put(bytes, 12, side);
    Put(bytes, 16, side);
    Put(bytes, 76, 32);
    Put(bytes, 80, 0x4); // fourCC
    bytes.replace(84, 4, "DXT5");
    Put(bytes, 108, 0x1000 | 0x400000 | 0x8);
    std::uint32_t levels = 0;
    for (std::uint32_t s = side; s >= 1; s /= 2, ++levels) {
        const std::uint32_t blocks = (s + 3) / 4;
        bytes.append(std::size_t(blocks) * blocks * 16, static_cast<char>(levels * 17));
    }
    Put(bytes, 28, levels);
    return bytes;
}

std::string Pvr3(std::uint32_t side)
{
    std::string bytes(52, '\0');
    Put(bytes, 0, 0x03525650);
    Put(bytes, 8, 3); // PVRTC 4 bits per pixel, RGBA
    Put(bytes, 24, side);
    Put(bytes, 28, side);
    Put(bytes, 32, 1);
    Put(bytes, 36, 1);
    Put(bytes, 40, 1);
    std::uint32_t levels = 0;
    for (std::uint32_t s = side; s >= 1; s /= 2, ++levels) {
        const std::uint32_t padded = s < 8 ? 8 : s;
        bytes.append(std::size_t(padded) * padded / 2, static_cast<char>(levels * 17));
    }
    Put(bytes, 44, levels);
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    const CSeedFolder seeds(argc, argv);
    if (!seeds.IsOpen())
        return 2;
    seeds.Save("dxt5.bin", std::string("\x01\x00", 2) + Dds(256));
    seeds.Save("pvrtc.bin", std::string("\x02\x01", 2) + Pvr3(256));
    return 0;
}
