// Where a program keeps what it writes of the user's: home, settings, logs and
// caches, pointed at a private folder for the tests and the build's tools.
#pragma once

#include <string>

// Points HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_CACHE_HOME, MIREL_REGISTRY_DIR
// and MIREL_LOG_DIR at folders below root (created as needed).
void PointUserFoldersAt(const std::string& root);
