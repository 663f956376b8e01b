/*
 * Keeps the one generator registered by MIREL_CONTENT_GENERATOR's static initialiser in two
 * file-scope pointers, and implements COutput. Write puts each file in its archive's subfolder,
 * leaves byte-identical files untouched, and records every path it is given. ReadInput records
 * each source it reads. Finish must run after all writes: it deletes files that were not recorded
 * and writes a make dependency file listing the inputs.
 */
#include "ContentGenerator.h"

#include "FileBytes.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace Content
{
namespace
{
// Set during static initialisation. A second registration replaces the first, and both stay null
// when no generator is linked in.
const char* s_pName = nullptr;
std::unique_ptr<IContentGenerator> (*s_pFactory)() = nullptr;

const char* FolderOf(EArchive archive)
{
    switch (archive) {
    case EArchive::Main:
        return "main";
    case EArchive::Startup:
        return "startup";
    case EArchive::Program:
        break;
    }
    // Program, and any value outside the enumeration, both give "program".
    return "program";
}

// Make-style dependency paths: blanks escaped.
std::string DepPath(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ')
            out += '\\';
        out += c;
    }
    return out;
}
} // namespace

void RegisterGenerator(const char* name, std::unique_ptr<IContentGenerator> (*factory)())
{
    s_pName = name;
    s_pFactory = factory;
}

const char* GeneratorName()
{
    return s_pName ? s_pName : "";
}

std::unique_ptr<IContentGenerator> CreateGenerator()
{
    return s_pFactory ? s_pFactory() : nullptr;
}

COutput::COutput(std::string folder) : m_Folder(std::move(folder))
{
    // All three folders exist from the start, so Finish can iterate each one even when nothing was
    // written to it.
    fs::create_directories(fs::path(m_Folder) / FolderOf(EArchive::Main));
    fs::create_directories(fs::path(m_Folder) / FolderOf(EArchive::Startup));
    fs::create_directories(fs::path(m_Folder) / FolderOf(EArchive::Program));
}

std::string COutput::SourceFolder()
{
    return MIREL_CONTENT_SOURCE_DIR;
}

void COutput::Write(EArchive archive, const std::string& name, const std::string& bytes)
{
    if (name.empty() || name.find_first_of("/\\") != std::string::npos)
        throw std::invalid_argument("archive entries sit at the root: " + name);
    const fs::path path = fs::path(m_Folder) / FolderOf(archive) / name;
    // Recorded before the byte check, so an unchanged file still counts as written and survives
    // Finish.
    if (!m_Written.insert(path.string()).second)
        throw std::logic_error("written twice: " + name);
    std::error_code error;
    // Equal bytes leave the file alone, keeping its time stamp so the build sees no change.
    if (fs::exists(path, error) && ReadFileBytes(path.string()) == bytes)
        return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string COutput::ReadInput(const std::string& path)
{
    // Recorded before the read as an absolute path resolved against the current directory, so the
    // input is listed even if the read then throws.
    m_Inputs.insert(fs::absolute(path).string());
    return ReadFileBytes(path);
}

void COutput::Finish()
{
    for (EArchive archive : {EArchive::Main, EArchive::Startup, EArchive::Program}) {
        for (const auto& entry : fs::directory_iterator(fs::path(m_Folder) / FolderOf(archive))) {
            if (!m_Written.count(entry.path().string()))
                fs::remove(entry.path());
        }
    }
    // For folder "out/Water" with one input, this gives "out/Water.stamp: \", then the input on
    // the next line, indented by two spaces.
    std::string deps = DepPath(m_Folder + ".stamp") + ":";
    for (const std::string& input : m_Inputs)
        deps += " \\\n  " + DepPath(input);
    deps += "\n";
    std::ofstream out(m_Folder + ".d", std::ios::binary | std::ios::trunc);
    out << deps;
    if (!out)
        throw std::runtime_error("cannot write " + m_Folder + ".d");
}

} // namespace Content
