/*
 * Builds a ZIP archive in memory with every entry stored uncompressed and can write it to a file.
 * Each entry gets a local header, its name and its bytes, while a matching central-directory
 * record holding that header's offset is gathered separately; the directory is appended after the
 * last entry and closed by an end record with the entry count, directory size and directory
 * offset. Fields shared by both record kinds come from one helper, so they always agree.
 */
#include "StoredZip.h"

#include <cstdint>
#include <fstream>

namespace
{

std::uint32_t Crc32(const std::string& bytes)
{
    static std::uint32_t table[256] = {};
    // The table is filled on the first call; a zero in entry 1 means it has not been built yet.
    if (table[1] == 0)
    {
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    }
    // The CRC-32 that ZIP stores starts and ends with all bits inverted.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void Put16(std::string& out, std::uint32_t v)
{
    // Little-endian: 0x1234 is written as 0x34, then 0x12.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Version, flags, method (stored), time, date (1980-01-01), crc, sizes, name length.
void PutCommon(std::string& out, const std::string& name, const std::string& data, std::uint32_t crc)
{
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0x21);
    Put32(out, crc);
    // The compressed and uncompressed sizes are equal because the data is stored as is.
    Put32(out, static_cast<std::uint32_t>(data.size()));
    Put32(out, static_cast<std::uint32_t>(data.size()));
    Put16(out, static_cast<std::uint32_t>(name.size()));
    Put16(out, 0);
}

} // namespace

std::string MakeStoredZip(const ZipEntries& entries)
{
    std::string out;
    std::string central;
    for (const auto& [name, data] : entries)
    {
        const std::uint32_t crc = Crc32(data);
        // This local header's offset goes into the central record so that a reader can locate the
        // entry.
        const auto offset = static_cast<std::uint32_t>(out.size());
        Put32(out, 0x04034b50);
        PutCommon(out, name, data, crc);
        out += name;
        out += data;

        Put32(central, 0x02014b50);
        // The central record has one extra version field ahead of the shared ones.
        Put16(central, 20);
        PutCommon(central, name, data, crc);
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, 0); // external attributes
        Put32(central, offset);
        central += name;
    }
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

bool WriteStoredZip(const std::string& path, const ZipEntries& entries)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << MakeStoredZip(entries);
    // This is also false when the file could not be opened, because the stream has already failed.
    return static_cast<bool>(file.flush());
}
