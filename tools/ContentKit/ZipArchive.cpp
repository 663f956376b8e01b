/*
 * Writes and reads ZIP archives held in memory. WriteZip appends each entry's local header and
 * data to the output while building the central directory in a second string, then appends that
 * directory and an end record that points back to it. ReadZip walks the same chain the other way:
 * end record to directory, directory entry to local header to data, which it inflates where needed
 * and checks against the stored CRC. Every field is little-endian through Put16/Put32 and
 * Get16/Get32, and Get16 throws rather than read past the end.
 */
#include "ZipArchive.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Content
{
namespace
{
// 1 January 2000, 00:00, in MS-DOS form.
constexpr std::uint16_t kDosTime = 0;
// DOS dates pack year minus 1980 in bits 9 to 15, month in 5 to 8 and day in 0 to 4: (20 << 9) |
// (1 << 5) | 1 = 10273. A fixed stamp keeps the bytes independent of when they were written.
constexpr std::uint16_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;

void Put16(std::string& out, std::uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t v)
{
    // Low half first, so the value lands little-endian.
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::uint32_t Get16(const std::string& s, size_t at)
{
    if (at + 2 > s.size())
        throw std::runtime_error("ZIP archive is truncated");
    return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8);
}

std::uint32_t Get32(const std::string& s, size_t at)
{
    // Both halves go through Get16, so a 32-bit read is bounds-checked too.
    return Get16(s, at) | (Get16(s, at + 2) << 16);
}

// Raw deflate (no zlib header), as ZIP stores it.
std::string Deflate(const std::string& data)
{
    z_stream stream{};
    // Negative window bits (-15) give raw deflate with a 32 KiB window and no zlib header or
    // trailer.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound is the largest output this input can produce, so a single Z_FINISH call
    // completes the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

std::string Inflate(const std::string& data, size_t size)
{
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    // The output is sized to the directory's uncompressed size, so inflate can never write more
    // than that.
    std::string out(size, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    // With size 0 there is no output room, and Z_BUF_ERROR is then accepted. In every case the
    // produced count must equal the expected size exactly.
    if ((result != Z_STREAM_END && !(result == Z_BUF_ERROR && size == 0)) || produced != size)
        throw std::runtime_error("ZIP entry does not inflate to its size");
    return out;
}

std::uint32_t Crc(const std::string& data)
{
    // zlib's crc32 seeded with 0, the standard ZIP checksum.
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}
} // namespace

std::string WriteZip(const CZipEntries& entries)
{
    std::string out;
    std::string directory;
    // The map yields names in byte order, so the archive's layout depends only on its entries.
    for (const auto& [name, data] : entries) {
        if (name.empty() || name.find_first_of("/\\") != std::string::npos)
            throw std::invalid_argument("archive entries sit at the root: " + name);
        const std::uint32_t crc = Crc(data);
        std::string packed = Deflate(data);
        // Data that does not shrink, such as an already compressed picture, is stored as method 0.
        // The CRC is always taken over the uncompressed bytes.
        const bool bDeflated = packed.size() < data.size();
        if (!bDeflated)
            packed = data;
        // Recorded before the header is written, so the directory can point at the header's start.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t method = bDeflated ? 8 : 0;

        Put32(out, 0x04034B50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, method);
        Put16(out, kDosTime);
        Put16(out, kDosDate);
        Put32(out, crc);
        Put32(out, static_cast<std::uint32_t>(packed.size()));
        Put32(out, static_cast<std::uint32_t>(data.size()));
        Put16(out, static_cast<std::uint32_t>(name.size()));
        Put16(out, 0);
        out += name;
        out += packed;

        Put32(directory, 0x02014B50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, method);
        Put16(directory, kDosTime);
        Put16(directory, kDosDate);
        Put32(directory, crc);
        Put32(directory, static_cast<std::uint32_t>(packed.size()));
        Put32(directory, static_cast<std::uint32_t>(data.size()));
        Put16(directory, static_cast<std::uint32_t>(name.size()));
        // Comment length, disk number, internal attributes and external attributes are all zero.
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

CZipEntries ReadZip(const std::string& bytes)
{
    if (bytes.size() < 22)
        throw std::runtime_error("not a ZIP archive");
    // The end record is at least 22 bytes, so the search starts at the last place it could begin.
    // It walks back over at most a 65535-byte trailing comment.
    size_t end = bytes.size() - 22;
    while (Get32(bytes, end) != 0x06054B50) {
        if (end == 0 || bytes.size() - end > 22 + 65535)
            throw std::runtime_error("ZIP end record not found");
        --end;
    }
    const std::uint32_t count = Get16(bytes, end + 10);
    size_t at = Get32(bytes, end + 16);
    CZipEntries entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (Get32(bytes, at) != 0x02014B50)
            throw std::runtime_error("ZIP directory is damaged");
        const std::uint32_t method = Get16(bytes, at + 10);
        const std::uint32_t crc = Get32(bytes, at + 16);
        const std::uint32_t packedSize = Get32(bytes, at + 20);
        const std::uint32_t size = Get32(bytes, at + 24);
        const std::uint32_t nameLength = Get16(bytes, at + 28);
        // Both the extra field and the comment are skipped to reach the next directory record.
        const std::uint32_t extra = Get16(bytes, at + 30) + Get16(bytes, at + 32);
        const std::uint32_t local = Get32(bytes, at + 42);
        if (at + 46 + nameLength > bytes.size())
            throw std::runtime_error("ZIP directory is truncated");
        std::string name = bytes.substr(at + 46, nameLength);
        at += 46 + nameLength + extra;

        if (Get32(bytes, local) != 0x04034B50)
            throw std::runtime_error("ZIP entry header is damaged: " + name);
        // The local header's own name and extra lengths, at 26 and 28, decide where the data
        // starts, because they may differ from the directory's.
        const size_t dataAt = local + 30 + Get16(bytes, local + 26) + Get16(bytes, local + 28);
        if (dataAt + packedSize > bytes.size())
            throw std::runtime_error("ZIP entry is truncated: " + name);
        std::string packed = bytes.substr(dataAt, packedSize);
        std::string data;
        if (method == 0)
            data = std::move(packed);
        else if (method == 8)
            data = Inflate(packed, size);
        else
            throw std::runtime_error("ZIP entry uses an unsupported method: " + name);
        if (Crc(data) != crc)
            throw std::runtime_error("ZIP entry fails its checksum: " + name);
        // Under a repeated name, the later entry replaces the earlier one.
        entries[name] = std::move(data);
    }
    return entries;
}

} // namespace Content
