// A stand-in for the desktop's mail client: an "xdg-email" in <folder>bin/ that
// keeps its arguments (one a line) in <folder>mail-arguments, the attachment's
// text in <folder>mail-attachment, and ends with the number in
// <folder>mail-status (0 without that file). Put <folder>bin/ first on PATH.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

// folder ends in "/"; the folder to put on PATH.
inline std::string InstallStandInMailClient(const std::string& folder)
{
    const std::string bin = folder + "bin/";
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "xdg-email") << "#!/bin/sh\n"
                                        "printf '%s\\n' \"$@\" > '" << folder << "mail-arguments.new'\n"
                                        "while [ $# -gt 0 ]; do\n"
                                        "  if [ \"$1\" = --attach ]; then /bin/cp \"$2\" '" << folder << "mail-attachment'; fi\n"
                                        "  shift\n"
                                        "done\n"
                                        "/bin/mv '" << folder << "mail-arguments.new' '" << folder << "mail-arguments'\n"
                                        "[ -f '" << folder << "mail-status' ] && exit $(/bin/cat '" << folder << "mail-status')\n"
                                        "exit 0\n";
    chmod((bin + "xdg-email").c_str(), 0700);
    return bin;
}
