// Writes small ZIP archives (entries stored, not compressed) for resource tests,
// so no test needs an archiver installed.
#pragma once

#include <string>
#include <utility>
#include <vector>

using ZipEntries = std::vector<std::pair<std::string, std::string>>; // name, bytes

// The bytes of an archive holding the entries in order.
std::string MakeStoredZip(const ZipEntries& entries);
// Writes MakeStoredZip to path; false when the file cannot be written.
bool WriteStoredZip(const std::string& path, const ZipEntries& entries);
