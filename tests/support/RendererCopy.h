// A private copy of the renderer for end-to-end tests that need other tuning
// values: the program and both resource archives copied into a test's folder,
// lines appended to text entries of the copied Resources.dat. A later line of
// a values file overrides an earlier one, so appending "CameraPeriod 2 1 <1, 600>"
// to "values.txt" sets the period without touching the shipped content.
#pragma once

#include <map>
#include <string>

// Copies mirel-pond, Resources.dat and StartupResources.dat from binFolder into
// folder (both ending in "/") and appends to each named entry its text (a line
// end is put before it when the entry lacks one); addedEntries go into the copy
// whole. Returns the copied program's path. Throws std::runtime_error when a
// file cannot be read or written or an entry to append to does not exist.
std::string CopyRenderer(const std::string& binFolder, const std::string& folder,
    const std::map<std::string, std::string>& appendedLines, const std::map<std::string, std::string>& addedEntries = {});
