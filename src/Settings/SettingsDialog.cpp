#include "SettingsDialog.h"

int ShowSettingsDialog(std::uint32_t)
{
    // The dialog itself is not there yet: nothing to show.
    return 0;
}
