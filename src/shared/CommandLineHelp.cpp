/*
 * Picks the text a help or version request prints, and reads the build hash resource. Arguments
 * are checked in order and the first match wins: "--version -h" gives the version line.
 */
#include "CommandLineHelp.h"

#include "platform/resources.h"

#include <string_view>

std::string HelpOrVersionText(
    const std::vector<std::string>& arguments, const std::string& usage, const std::string& versionLine)
{
    for (const std::string& argument : arguments) {
        if (argument == "-h" || argument == "--help")
            return usage;
        if (argument == "--version")
            return versionLine;
    }
    return std::string();
}

std::string GetBuildHashResource()
{
    const SResourceData resource = FindResourceData("BUILDHASH");
    if (!resource.IsFound())
        return std::string();
    // Cut at the first NUL; a resource without one is taken whole.
    const std::string_view text(reinterpret_cast<const char*>(resource.pData), resource.nSize);
    return std::string(text.substr(0, text.find('\0')));
}
