#include "Engine/util/ResourceText.h"

#include "Engine/util/StringUtils.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>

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
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, e.getFullDescription(), pSource);
    }
    if (!stream)
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Unable to open " + name, pSource);
    return stream;
}

std::vector<std::string> LoadStringsFromFile(const std::string& name)
{
    const Ogre::DataStreamPtr stream = OpenResourceInAnyGroup(name, "LoadStringsFromFile");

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
        if (tokens.size() < minimum)
            tokens.resize(minimum);
        result.push_back(std::move(tokens));
    }
    return result;
}
