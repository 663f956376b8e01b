// Files of the engine's resource system opened by name, and text files read as
// lines or token lists. Main thread only.
#pragma once

#include <OgreDataStream.h>

#include <string>
#include <vector>

// The resource from whichever group holds it; never null. Raises
// Ogre::FileNotFoundException from source when no group holds the name, it
// cannot be opened, or there is no resource group manager yet.
Ogre::DataStreamPtr OpenResourceInAnyGroup(const std::string& name, const char* pSource);

// One string per line, trimmed; inner empty lines stay, a final line end adds
// none. Raises Ogre::FileNotFoundException (source "LoadStringsFromFile") when no
// resource group holds the name, the resource cannot be opened, or there is no
// resource group manager yet.
std::vector<std::string> LoadStringsFromFile(const std::string& name);

// One token list per line, split as SplitTokens does, padded with empty tokens
// up to minimum. Raises what LoadStringsFromFile raises.
std::vector<std::vector<std::string>> LoadTokensFromFile(const std::string& name,
                                                         const std::string& separators,
                                                         std::size_t minimum);
