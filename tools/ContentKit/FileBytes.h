// A whole file read as bytes, for the tools and their tests.
#pragma once

#include <string>

namespace Content
{

// Throws std::runtime_error when the file cannot be opened or read, so that a
// file that is there but unreadable never passes for an empty one.
std::string ReadFileBytes(const std::string& path);

} // namespace Content
