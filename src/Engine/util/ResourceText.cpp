/*
 * Finds a named resource in whichever group holds it, reads it whole into memory under a byte cap,
 * and turns it into lines or token lists. Each failure along the way is raised as an Ogre
 * exception that carries the caller's source text. The stream handed back is an in-memory copy,
 * and the archive stream is closed before any caller reads from it.
 */
#include "Engine/util/ResourceText.h"

#include "Engine/util/StringUtils.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>

#include <cstring>

Ogre::DataStreamPtr OpenResourceInAnyGroup(const std::string& name, const char* pSource)
{
    Ogre::DataStreamPtr stream;
    try
    {
        Ogre::ResourceGroupManager* pManager = Ogre::ResourceGroupManager::getSingletonPtr();
        if (!pManager)
            OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Unable to find Ogre::ResourceGroupManager", pSource);
        const Ogre::String& group = pManager->findGroupContainingResource(name);
        stream = pManager->openResource(name, group);
    }
    catch (const Ogre::Exception& e)
    {
        // Engine exceptions from the lookup or the open, including the one for a missing manager
        // just above, are raised again as file-not-found from the caller's source, with the
        // original description as the text.
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, e.getFullDescription(), pSource);
    }
    if (!stream)
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Unable to open " + name, pSource);
    return stream;
}

Ogre::DataStreamPtr ReadResourceInAnyGroup(const std::string& name, const char* pSource, std::size_t maxBytes)
{
    const Ogre::DataStreamPtr stream = OpenResourceInAnyGroup(name, pSource);
    // The declared size first; then the reading stops at the cap whatever an
    // archive's directory claimed.
    const auto refuse = [&](std::size_t size) {
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS,
                    FormatString("%s holds %zu bytes or more, more than %zu", name.c_str(), size, maxBytes), pSource);
    };
    if (stream->size() > maxBytes)
        refuse(stream->size());
    std::string bytes;
    char chunk[65536];
    while (!stream->eof())
    {
        // A read of zero bytes ends the loop even if eof was not reported, so a stalled stream
        // cannot spin here.
        const std::size_t read = stream->read(chunk, sizeof chunk);
        if (read == 0)
            break;
        // Example: with a 16 MiB cap and 10 bytes of room left, the next 64 KiB chunk is refused
        // before it is appended, so bytes never grows past the cap.
        if (bytes.size() + read > maxBytes)
            refuse(bytes.size() + read);
        bytes.append(chunk, read);
    }
    stream->close();
    auto pCopy = std::make_shared<Ogre::MemoryDataStream>(name, bytes.size());
    // An empty resource gives an empty memory stream and no copy at all.
    if (!bytes.empty())
        std::memcpy(pCopy->getPtr(), bytes.data(), bytes.size());
    return pCopy;
}

std::vector<std::string> LoadStringsFromFile(const std::string& name)
{
    const Ogre::DataStreamPtr stream = ReadResourceInAnyGroup(name, "LoadStringsFromFile");

    std::vector<std::string> lines;
    while (!stream->eof())
        lines.push_back(stream->getLine(true));
    return lines;
}

std::vector<std::vector<std::string>> LoadTokensFromFile(const std::string& name,
                                                         const std::string& separators,
                                                         std::size_t minimum)
{
    const std::vector<std::string> lines = LoadStringsFromFile(name);
    std::vector<std::vector<std::string>> result;
    result.reserve(lines.size());
    for (const std::string& line : lines)
    {
        std::vector<std::string> tokens = SplitTokens(line, separators);
        // Only short lists are padded; lines with more tokens than minimum keep all of them.
        if (tokens.size() < minimum)
            tokens.resize(minimum);
        result.push_back(std::move(tokens));
    }
    return result;
}
