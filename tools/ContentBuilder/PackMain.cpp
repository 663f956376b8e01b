// Packs a resource archive:
//   mirel_pack <archive> <folder>...
// Every file directly inside the folders becomes an entry at the archive root,
// in name order. Two files of the same name are an error: the engine would see
// only one of them.
#include "FileBytes.h"
#include "ZipArchive.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <archive> <folder>...\n", argv[0]);
        return 2;
    }
    try {
        Content::CZipEntries entries;
        std::map<std::string, std::string> origin;
        for (int i = 2; i < argc; ++i) {
            if (!fs::is_directory(argv[i]))
                continue;
            for (const auto& entry : fs::directory_iterator(argv[i])) {
                if (!entry.is_regular_file())
                    continue;
                const std::string name = entry.path().filename().string();
                // Editor and placeholder files (".keep", ".swp") are no content.
                if (name.front() == '.')
                    continue;
                if (origin.count(name)) {
                    std::fprintf(stderr, "%s: %s is in both %s and %s\n", argv[0], name.c_str(), origin[name].c_str(), argv[i]);
                    return 1;
                }
                origin[name] = argv[i];
                entries[name] = Content::ReadFileBytes(entry.path().string());
            }
        }
        const std::string zip = Content::WriteZip(entries);
        const std::string temporary = std::string(argv[1]) + ".part";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
            if (!out)
                throw std::runtime_error("cannot write " + temporary);
        }
        fs::rename(temporary, argv[1]);
        std::printf("%s: %zu entries, %zu bytes\n", fs::path(argv[1]).filename().c_str(), entries.size(), zip.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
