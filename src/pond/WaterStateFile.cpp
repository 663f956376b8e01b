/*
 * Reads and writes water state files against the current camera grid. ReadWaterState pulls the
 * header and all the records through the source and checks the signature, the grid size and every
 * value. Only then does it copy heights, z and normals into the grid and the vertices.
 * WriteWaterState lays the same fields out into a byte string. Both walk the records column by
 * column, while the grid indexes its cells row by row.
 */
#include "pond/WaterStateFile.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "pond/WaterSurfaceCore.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "state files are little-endian and copied as they are");

namespace
{
// Offsets in a header and in a cell record.
constexpr std::size_t kSignatureAt = 0;
constexpr std::size_t kSizeAt = 8;
constexpr std::size_t kFlagAt = 12;
// Eight floats per 32-byte record: two heights, position x, y, z and normal x, y, z.
constexpr std::size_t kFloatsPerRecord = kWaterStateRecordSize / sizeof(float);
// Where the record's unread x and y lie.
constexpr std::size_t kUnreadXAt = 2;
constexpr std::size_t kUnreadYAt = 3;
// Heights, z and normals larger than this are no water of ours: the emitters
// raise a few units, and a step may multiply a height by about five, so a huge
// finite value would reach infinity within a few steps and blank the surface.
constexpr float kMaxStateValue = 1.0e6f;

// memcpy reads the word at any byte offset with no alignment requirement; the bytes are taken in
// native order, which the assertion above fixes as little-endian.
std::uint32_t Word(const unsigned char* pBytes)
{
    std::uint32_t word = 0;
    std::memcpy(&word, pBytes, sizeof word);
    return word;
}

// Reads until size bytes came or the source gives no more.
std::size_t ReadFully(const WaterStateSource& source, void* pBuffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const std::size_t got = source(static_cast<unsigned char*>(pBuffer) + done, size - done);
        // A zero count means the source has run dry, and a count larger than asked would step past
        // the buffer's end, so either one ends the read short and the caller sees fewer bytes.
        if (got == 0 || got > size - done)
            break;
        done += got;
    }
    return done;
}
} // namespace

bool ReadWaterState(CWaterSurfaceCore& water, const std::string& name, const WaterStateSource& source)
{
    TCameraGrid* pGrid = water.GetCurrentGrid();
    if (!pGrid) {
        EngineLog(FormatString("%s: no water grid to load into", name.c_str()));
        return false;
    }
    unsigned char header[kWaterStateHeaderSize] = {};
    if (ReadFully(source, header, sizeof header) != sizeof header) {
        EngineLog(FormatString("%s is too short for a water state header", name.c_str()));
        return false;
    }
    const std::uint32_t signature = Word(header + kSignatureAt);
    if (signature != CWaterSurfaceCore::kFileSignature) {
        EngineLog(FormatString("%s invalid water signature: %x != %x", name.c_str(), signature, CWaterSurfaceCore::kFileSignature));
        return false;
    }
    const std::uint32_t size = Word(header + kSizeAt);
    // Columns sit in the low half and rows in the high half: 0x00300040 is 64 columns by 48 rows.
    const unsigned columns = size & 0xFFFF;
    const unsigned rows = size >> 16;
    if (columns != static_cast<unsigned>(water.GetColumns()) || rows != static_cast<unsigned>(water.GetRows())) {
        EngineLog(FormatString("%s invalid water dimensions: %u %u != %u %u", name.c_str(), columns, rows,
            static_cast<unsigned>(water.GetColumns()), static_cast<unsigned>(water.GetRows())));
        return false;
    }
    const std::size_t cells = static_cast<std::size_t>(columns) * rows;
    std::vector<float> records(cells * kFloatsPerRecord);
    if (ReadFully(source, records.data(), records.size() * sizeof(float)) != records.size() * sizeof(float)) {
        EngineLog(FormatString("%s is too short for %u x %u water cells", name.c_str(), columns, rows));
        return false;
    }
    // Every value is checked before any is stored, so a bad file changes neither the flag nor a
    // single cell.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const float value = records[i];
        if (!std::isfinite(value)) {
            EngineLog(FormatString("%s holds a water value that is not a number", name.c_str()));
            return false;
        }
        const std::size_t field = i % kFloatsPerRecord;
        // Fields 2 and 3 are never copied in, so their size does not matter; they only have to be
        // finite.
        if (field != kUnreadXAt && field != kUnreadYAt && std::fabs(value) > kMaxStateValue) {
            EngineLog(FormatString("%s holds a water value of %g, more than the %g the water can carry", name.c_str(),
                static_cast<double>(value), static_cast<double>(kMaxStateValue)));
            return false;
        }
    }

    water.m_StateFlag = header[kFlagAt];
    std::vector<TWaterVertex>& vertices = water.GetVertices();
    const float* pRecord = records.data();
    // Record k is column k / rows, row k % rows: with 3 columns and 2 rows, record 1 is column 0,
    // row 1, which is grid cell 3.
    for (unsigned c = 0; c < columns; ++c)
        for (unsigned r = 0; r < rows; ++r, pRecord += kFloatsPerRecord) {
            const std::size_t i = static_cast<std::size_t>(r) * columns + c;
            pGrid->m_SecondHeights[i] = pRecord[0];
            pGrid->m_FirstHeights[i] = pRecord[1];
            // x and y stay the grid's own (pRecord[2], pRecord[3]).
            vertices[i].m_Position[2] = pRecord[4];
            // Three floats from record float 5 on, filling the record's last 12 bytes.
            std::memcpy(vertices[i].m_Normal, pRecord + 5, sizeof vertices[i].m_Normal);
        }
    water.VerticesChanged();
    return true;
}

std::string WriteWaterState(const CWaterSurfaceCore& water, std::uint8_t flag)
{
    const TCameraGrid* pGrid = water.GetCurrentGrid();
    const unsigned columns = static_cast<unsigned>(water.GetColumns());
    const unsigned rows = static_cast<unsigned>(water.GetRows());
    // With no grid the file is the header alone, though its size word still names the water's
    // columns and rows.
    const std::size_t cells = pGrid ? static_cast<std::size_t>(columns) * rows : 0;
    std::string bytes(kWaterStateHeaderSize + cells * kWaterStateRecordSize, '\0');
    const std::uint32_t signature = CWaterSurfaceCore::kFileSignature;
    // The reverse of the reader's split; columns above 0xFFFF are cut to their low 16 bits.
    const std::uint32_t size = (rows << 16) | (columns & 0xFFFF);
    std::memcpy(&bytes[kSignatureAt], &signature, sizeof signature);
    std::memcpy(&bytes[kSizeAt], &size, sizeof size);
    // The unread word at byte 4 and the reserved bytes after the flag stay zero from the string's
    // fill.
    bytes[kFlagAt] = static_cast<char>(flag);
    if (!pGrid)
        return bytes;
    const std::vector<TWaterVertex>& vertices = water.GetVertices();
    char* pRecord = &bytes[kWaterStateHeaderSize];
    for (unsigned c = 0; c < columns; ++c)
        for (unsigned r = 0; r < rows; ++r, pRecord += kWaterStateRecordSize) {
            const std::size_t i = static_cast<std::size_t>(r) * columns + c;
            const float heights[2] = {pGrid->m_SecondHeights[i], pGrid->m_FirstHeights[i]};
            std::memcpy(pRecord, heights, sizeof heights);
            // All three position floats are written, x and y included, though the reader keeps its
            // own.
            std::memcpy(pRecord + 8, vertices[i].m_Position, sizeof vertices[i].m_Position);
            std::memcpy(pRecord + 20, vertices[i].m_Normal, sizeof vertices[i].m_Normal);
        }
    return bytes;
}
