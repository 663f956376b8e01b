// Log lines of the engine's code go to the engine's default log, and nowhere
// before the log manager exists or after it has gone.
#pragma once

#include <OgreLogManager.h>

#include <string>

inline void EngineLog(const std::string& line)
{
    if (Ogre::LogManager* pLogManager = Ogre::LogManager::getSingletonPtr())
        pLogManager->logMessage(line);
}
