// A content generator makes a set of files for the resource archives. Each one
// is a single source file in tools/ContentBuilder/generators/ that registers
// itself with MIREL_CONTENT_GENERATOR; the build runs each generator on its own,
// so changing one generator (or a file it reads) rebuilds only its files.
//
//   class CSplashGenerator : public Content::IContentGenerator
//   {
//       void Run(Content::COutput& output) override
//       {
//           output.Write(Content::EArchive::Startup, "SplashScreen.png", EncodePng(picture));
//       }
//   };
//   MIREL_CONTENT_GENERATOR(Splash, CSplashGenerator)
#pragma once

#include <memory>
#include <set>
#include <string>

namespace Content
{

enum class EArchive
{
    Main,    // Resources.dat
    Startup, // StartupResources.dat (the splash)
    // Not an archive: compiled into a program as a resource
    // (mirel_add_content_resource in cmake/MirelResources.cmake).
    Program,
};

// Where a generator's files go: <folder>/main/ and <folder>/startup/, one folder
// per archive, and <folder>/program/ for the programs' own resources. Files whose bytes did not change keep their time stamps; files
// the generator no longer writes are removed by Finish.
class COutput
{
public:
    explicit COutput(std::string folder);

    // Throws std::invalid_argument for a name with a folder part and
    // std::logic_error for a name written twice.
    void Write(EArchive archive, const std::string& name, const std::string& bytes);
    // Reads a source file and records it as an input of this generator, so the
    // build runs the generator again when it changes. Throws std::runtime_error
    // when the file cannot be read.
    std::string ReadInput(const std::string& path);
    // A source folder of the repository (content/), set by the build.
    static std::string SourceFolder();

    // Removes stale files and writes the dependency file <folder>.d for the
    // stamp <folder>.stamp.
    void Finish();

private:
    std::string m_Folder;
    std::set<std::string> m_Written;
    std::set<std::string> m_Inputs;
};

class IContentGenerator
{
public:
    virtual ~IContentGenerator() = default;
    virtual void Run(COutput& output) = 0;
};

// The one generator linked into this program.
void RegisterGenerator(const char* name, std::unique_ptr<IContentGenerator> (*factory)());
const char* GeneratorName();
std::unique_ptr<IContentGenerator> CreateGenerator();

} // namespace Content

#define MIREL_CONTENT_GENERATOR(Name, Class)                                                                 \
    namespace                                                                                                \
    {                                                                                                        \
    std::unique_ptr<Content::IContentGenerator> Create##Name() { return std::make_unique<Class>(); }        \
    const bool g_b##Name##Registered = (Content::RegisterGenerator(#Name, &Create##Name), true);            \
    }
