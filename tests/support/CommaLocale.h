// A locale whose decimal separator is ",", to prove that stored numbers never
// follow the user's locale. Built with localedef into a private folder, since a
// fresh machine has only the C locales.
#pragma once

#include <string>

// Switches the whole process to de_DE.UTF-8 (LC_ALL); false when it cannot be had.
bool SwitchToCommaLocale(const std::string& folder);
// Back to the C locale.
void RestoreCLocale();
