#include "ProgressListener.h"

#include "Engine/util/StringUtils.h"

#include <OgreLogManager.h>
#include <OgreResource.h>

namespace
{
void LogLine(const std::string& line)
{
    if (Ogre::LogManager* pLogManager = Ogre::LogManager::getSingletonPtr())
        pLogManager->logMessage(line);
}
} // namespace

void ProgressListener::resourceGroupLoadStarted(const Ogre::String& groupName, size_t resourceCount)
{
    LogLine(FormatString("################### resourceGroupLoadStarted: %s - %u", groupName.c_str(),
        static_cast<unsigned>(resourceCount)));
}

void ProgressListener::resourceLoadStarted(const Ogre::ResourcePtr& resource)
{
    LogLine(FormatString("############ resourceLoadStarted: %s", resource->getName().c_str()));
}

void ProgressListener::resourceLoadEnded()
{
    LogLine("########### resourceLoadEnded");
}

void ProgressListener::resourceGroupLoadEnded(const Ogre::String& groupName)
{
    LogLine(FormatString("##################### resourceGroupLoadEnded: %s", groupName.c_str()));
}
