#include "autostart.h"

#include "diag.h"
#include "paths.h"

#include <cstdio>
#include <fstream>

namespace
{
// Entry file names keep to a safe set of characters: the value name is outside input.
std::string EntryFileName(const WString& name)
{
    std::string file;
    for (const char c : Utf16ToUtf8(name)) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.';
        file += safe ? c : '_';
    }
    if (file.empty() || file[0] == '.')
        file.insert(0, "entry");
    return file + ".desktop";
}

// A value of a desktop entry is one line.
std::string SingleLine(const WString& text)
{
    std::string line = Utf16ToUtf8(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

// The desktop-entry form of a command line: field codes start with "%", so a
// literal one is doubled.
std::string ExecField(const WString& command)
{
    std::string exec;
    for (const char c : SingleLine(command)) {
        if (c == '%')
            exec += '%';
        exec += c;
    }
    return exec;
}
} // namespace

void MirrorAutostartEntry(const WString& name, const WString& command)
{
    if (GetConfigHome().empty()) {
        PlatformLog("Autostart: there is no home folder for the entry");
        return;
    }
    const std::string folder = GetConfigHome() + "autostart/";
    const std::string path = folder + EntryFileName(name);
    if (command.empty()) {
        std::remove(path.c_str());
        return;
    }
    if (!MakeFolders(folder)) {
        PlatformLog("Autostart: cannot create " + folder);
        return;
    }
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << "[Desktop Entry]\nType=Application\nName=" << SingleLine(name) << "\nExec=" << ExecField(command)
             << "\nX-GNOME-Autostart-enabled=true\n";
        if (!file.flush()) {
            PlatformLog("Autostart: cannot write " + temporary);
            return;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        PlatformLog("Autostart: cannot rename " + temporary);
}
