// The loader's log lines go to the engine's default log when there is one.
#pragma once

#include <OgreLogManager.h>

#include <string>

inline void LoaderLog(const std::string& line)
{
    if (Ogre::LogManager* pLogManager = Ogre::LogManager::getSingletonPtr())
        pLogManager->logMessage(line);
}
