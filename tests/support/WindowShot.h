// Screenshots of windows as shown on the test display, kept as PNG files in a
// test's output folder for people to look at.
#pragma once

#include "XProbe.h"

#include <string>

// The window's part on the screen into folder/name.png; false when it is not
// on the screen or the file cannot be written.
bool SaveWindowShot(const CXProbe& probe, unsigned long window, const std::string& folder, const std::string& name);
