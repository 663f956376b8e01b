#include "ShellLog.h"

#include <OgreLogManager.h>

bool HasShellLog()
{
    return Ogre::LogManager::getSingletonPtr() != nullptr;
}

void ShellLog(const std::string& line)
{
    if (Ogre::LogManager* pLogManager = Ogre::LogManager::getSingletonPtr())
        pLogManager->logMessage(line);
}
