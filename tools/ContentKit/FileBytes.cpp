/*
 * Reads a whole file as raw bytes in binary mode, so no line endings change. It throws
 * std::runtime_error when the file cannot be opened or the read fails.
 */
#include "FileBytes.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Content
{

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        throw std::runtime_error("cannot read " + path);
    return bytes.str();
}

} // namespace Content
