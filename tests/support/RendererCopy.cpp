/*
 * Sets up a test's renderer folder: the program and StartupResources.dat are copied byte for byte,
 * and Resources.dat is rebuilt. The archive is read into a map from entry names to contents, the
 * appended lines and then the added entries are applied to that map, and the whole archive is
 * written out again. Every failed read or write reaches the caller as std::runtime_error through
 * the two file helpers.
 */
#include "RendererCopy.h"

#include "ZipArchive.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace
{
std::string ReadBytes(const std::string& path)
{
    // Binary mode with a read through the stream buffer gives back archive bytes unchanged, zero
    // bytes included.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A failed or short write leaves the stream failed, so the error is reported instead of
    // leaving a truncated file behind.
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw std::runtime_error("cannot write " + path);
}
} // namespace

std::string CopyRenderer(const std::string& binFolder, const std::string& folder,
    const std::map<std::string, std::string>& appendedLines, const std::map<std::string, std::string>& addedEntries)
{
    std::filesystem::create_directories(folder);
    const std::string program = folder + "mirel-pond";
    std::filesystem::copy_file(
        binFolder + "mirel-pond", program, std::filesystem::copy_options::overwrite_existing);
    // The destination is truncated first, so a file left over from an earlier run is replaced
    // rather than kept.
    WriteBytes(folder + "StartupResources.dat", ReadBytes(binFolder + "StartupResources.dat"));

    Content::CZipEntries entries = Content::ReadZip(ReadBytes(binFolder + "Resources.dat"));
    for (const auto& [name, lines] : appendedLines) {
        const auto found = entries.find(name);
        if (found == entries.end())
            throw std::runtime_error("Resources.dat has no " + name);
        // For example, an entry "A 1" with lines "B 2\n" becomes "A 1\nB 2\n", and an empty entry
        // gets no leading line end.
        if (!found->second.empty() && found->second.back() != '\n')
            found->second += '\n';
        found->second += lines;
    }
    // Added entries are applied after the appends, so an added name replaces even an entry that
    // was just appended to.
    for (const auto& [name, bytes] : addedEntries)
        entries[name] = bytes;
    WriteBytes(folder + "Resources.dat", Content::WriteZip(entries));
    return program;
}
