#include "ProgressListener.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <OgreResource.h>

void ProgressListener::resourceGroupLoadStarted(const Ogre::String& groupName, size_t resourceCount)
{
    EngineLog(FormatString("################### resourceGroupLoadStarted: %s - %u", groupName.c_str(),
        static_cast<unsigned>(resourceCount)));
}

void ProgressListener::resourceLoadStarted(const Ogre::ResourcePtr& resource)
{
    EngineLog(FormatString("############ resourceLoadStarted: %s", resource->getName().c_str()));
}

void ProgressListener::resourceLoadEnded()
{
    EngineLog("########### resourceLoadEnded");
}

void ProgressListener::resourceGroupLoadEnded(const Ogre::String& groupName)
{
    EngineLog(FormatString("##################### resourceGroupLoadEnded: %s", groupName.c_str()));
}
