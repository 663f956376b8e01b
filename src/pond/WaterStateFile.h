// Water state files: a ready-made rippled surface for one grid size. A 132-byte
// header (signature, an unread word, columns in the low and rows in the high
// half of the size word, a flag byte, reserved bytes) and one 32-byte record
// per cell, column by column: drawn height, height one step earlier, position,
// normal. Little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CWaterSurfaceCore;

constexpr std::size_t kWaterStateHeaderSize = 132;
constexpr std::size_t kWaterStateRecordSize = 32;

// Fills up to size bytes, returns how many it gave.
using WaterStateSource = std::function<std::size_t(void* pBuffer, std::size_t size)>;

// Reads a state into the current grid: the header first, then exactly the
// records the grid needs. A wrong signature or size, a short file, a value
// that is not finite or a height, z or normal past a million in size (no
// water the simulation can step) is a failed load (false, logged under the file's name)
// that leaves the water as it was. The grid keeps its cells' x and y, so the
// surface stays where the camera's grid lies whatever grid wrote the file.
bool ReadWaterState(CWaterSurfaceCore& water, const std::string& name, const WaterStateSource& source);

// The current grid's state as such a file, with this flag byte.
std::string WriteWaterState(const CWaterSurfaceCore& water, std::uint8_t flag = 0);
