// Windows as shown on the test display: screenshots kept as PNG files in a
// test's output folder for people to look at, and whether GTK has painted one.
#pragma once

#include "XProbe.h"

#include <string>

// The window's part on the screen into folder/name.png; false when it is not
// on the screen or the file cannot be written.
bool SaveWindowShot(const CXProbe& probe, unsigned long window, const std::string& folder, const std::string& name);
// GTK has painted the window: its background colour fills much of its part on
// the screen, with texts and frames over it. Unpainted, it shows one colour or
// the root's two-colour weave.
bool IsWindowPainted(const CXProbe& probe, unsigned long window);
