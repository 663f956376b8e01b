// Files of the engine's resource system opened by name, and text files read as
// lines or token lists. Main thread only.
#pragma once

#include <OgreDataStream.h>

#include <cstddef>
#include <string>
#include <vector>

// Text and values resources are a few kilobytes; an archive entry that inflates
// past this is damaged, and reading it would only cost time and memory.
constexpr std::size_t kMaxTextResourceBytes = 16u * 1024u * 1024u;

// The resource from whichever group holds it; never null. Raises
// Ogre::FileNotFoundException from source when no group holds the name, it
// cannot be opened, or there is no resource group manager yet.
Ogre::DataStreamPtr OpenResourceInAnyGroup(const std::string& name, const char* pSource);

// The whole resource read into memory, as OpenResourceInAnyGroup finds it.
// Raises Ogre::InvalidParametersException from source, before reading more
// than maxBytes, when it holds more than that.
Ogre::DataStreamPtr ReadResourceInAnyGroup(const std::string& name, const char* pSource,
                                           std::size_t maxBytes = kMaxTextResourceBytes);

// One string per line, trimmed; inner empty lines stay, a final line end adds
// none. Raises Ogre::FileNotFoundException (source "LoadStringsFromFile") when no
// resource group holds the name, the resource cannot be opened, or there is no
// resource group manager yet, and what ReadResourceInAnyGroup raises.
std::vector<std::string> LoadStringsFromFile(const std::string& name);

// One token list per line, split as SplitTokens does, padded with empty tokens
// up to minimum. Raises what LoadStringsFromFile raises.
std::vector<std::vector<std::string>> LoadTokensFromFile(const std::string& name,
                                                         const std::string& separators,
                                                         std::size_t minimum);
