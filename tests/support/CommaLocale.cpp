/*
 * Compiles de_DE.UTF-8 into folder with localedef, points LOCPATH at that folder and switches the
 * process to the new locale.
 */
#include "CommaLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

bool SwitchToCommaLocale(const std::string& folder)
{
    // folder is joined straight to the locale name, so it must end with its separator.
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + folder + "de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    ::setenv("LOCPATH", folder.c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return false;
    char text[16];
    // Printing 0.5 shows that the decimal separator now in force is a comma.
    std::snprintf(text, sizeof(text), "%.1f", 0.5);
    return std::string(text) == "0,5";
}

void RestoreCLocale()
{
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
}
