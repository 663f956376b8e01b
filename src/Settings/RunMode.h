// Run mode: find the installed renderer, start it as the full-screen
// screensaver and stay alive exactly as long as it runs.
#pragma once

#include "platform/wstr.h"

#include <vector>

extern const WString kProductName;
// The settings key that both programs share, under HKEY_LOCAL_MACHINE.
extern const WString kSettingsKey;

// Where the renderer may be, in the order tried: the settings' AppPath (else the
// installer's entries), Program Files, this program's own folder, the current folder.
std::vector<WString> GetRendererCandidates();
// The first candidate that is a regular file we may run, or "" when none is.
WString FindMainExecutable();
// The path up to and including its last "/"; "" without one.
WString ExtractFolder(const WString& path);
// Starts the renderer, waits for it; shows a box when it cannot. Returns 0.
int RunScreensaver();
// A box with the caption "Error!"; on the terminal when no box can be shown.
void ShowError(const WString& text);
