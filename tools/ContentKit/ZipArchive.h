// The resource archives: plain ZIP files, every entry at the root, in name
// order, with a fixed time stamp, so the same entries give the same bytes.
#pragma once

#include <map>
#include <string>

namespace Content
{

// Name -> contents. A map keeps the entries sorted by name (byte order).
using CZipEntries = std::map<std::string, std::string>;

// Entries that shrink by deflating are deflated (zlib level 9), the rest stored.
// Throws std::invalid_argument for a name with a folder part or an empty name.
std::string WriteZip(const CZipEntries& entries);

// Reads an archive written by WriteZip or any other tool (stored and deflated
// entries). Throws std::runtime_error for a damaged or unsupported archive.
CZipEntries ReadZip(const std::string& bytes);

} // namespace Content
