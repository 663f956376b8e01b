// The settings dialog, shown for "/c" and with no switch.
#pragma once

#include "DialogView.h"

#include <cstdint>

// Shows the dialog modally over the owner window (0: none); returns when it is closed.
int ShowSettingsDialog(std::uint32_t owner);
// The same with the views the kit makes.
int RunSettingsDialog(IDialogKit& kit, std::uint32_t owner);
