// Start with the session: the registry's Run values become XDG autostart entries.
#pragma once

#include "wstr.h"

// Writes $XDG_CONFIG_HOME/autostart/<name>.desktop running the command line, or
// removes it when the command is empty.
void MirrorAutostartEntry(const WString& name, const WString& command);
