/*
 * Makes a unique folder under the system temporary directory for each call, and registers it with
 * one static registry whose destructor removes every registered folder at normal exit.
 */
#include "FuzzTempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
// Removes its folders when static objects are destroyed, at exit().
class CTempFolders
{
public:
    ~CTempFolders()
    {
        for (const std::string& folder : m_Folders) {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
    }
    void Add(const std::string& folder) { m_Folders.push_back(folder); }

private:
    std::vector<std::string> m_Folders;
};
} // namespace

std::string MakeFuzzTempFolder(const std::string& name)
{
    static CTempFolders s_Folders;
    std::string folder = std::filesystem::temp_directory_path().string() + "/mirel-" + name + "-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so folder then holds the name of the folder it
    // created.
    if (!::mkdtemp(folder.data()))
        std::abort();
    s_Folders.Add(folder);
    return folder + "/";
}
