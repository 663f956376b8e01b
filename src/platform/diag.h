// The platform layer's own report lines (a corrupt settings file, a failed system
// call). They go to standard error until the program hands over its log.
#pragma once

#include <functional>
#include <string>

using PlatformLogSink = std::function<void(const std::string& line)>;

// Replaces where the lines go; an empty sink restores standard error.
void SetPlatformLogSink(PlatformLogSink sink);
void PlatformLog(const std::string& line);
// The line in the log and on standard error both: for a failure that leaves
// no window to show a box in (no display).
void PlatformLogAndTerminal(const std::string& line);
