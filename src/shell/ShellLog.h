// The renderer's log lines go to the engine's default log, once the log
// manager exists (Create makes it); before that they are dropped.
#pragma once

#include <string>

bool HasShellLog();
void ShellLog(const std::string& line);
