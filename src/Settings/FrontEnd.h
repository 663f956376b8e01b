// The front end's entry: the mode chosen by the command line, then its work.
#pragma once

#include "platform/wstr.h"

// Returns the process's exit code: always 0.
int RunFrontEnd(const WString& commandLine);
