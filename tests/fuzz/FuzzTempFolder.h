// A private folder for the files a fuzz target needs on disk. It goes when the
// process exits normally, which is how libFuzzer ends a run (-runs,
// -max_total_time, a single input); after a crash or an interrupt libFuzzer
// leaves at once, and scripts/fuzz clears the temporary folder it gave the run.
#pragma once

#include <string>

// "<temporary folder>/mirel-<name>-XXXXXX/", with the trailing slash. Aborts
// when the folder cannot be made: the target could not test anything.
std::string MakeFuzzTempFolder(const std::string& name);
