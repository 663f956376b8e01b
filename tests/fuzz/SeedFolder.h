// The seed writers' common start: the corpus folder named on their command line,
// and saving one starting input into it.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

class CSeedFolder
{
public:
    // Anything but one folder on the command line leaves it closed, with a usage
    // line on standard error.
    CSeedFolder(int argc, char** argv)
    {
        if (argc == 2)
            m_Folder = std::string(argv[1]) + "/";
        else
            std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    }

    bool IsOpen() const { return !m_Folder.empty(); }
    void Save(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(m_Folder + name, std::ios::binary) << bytes;
    }

private:
    std::string m_Folder;
};
