/*
 * Shell log lines go to the engine log; HasShellLog checks Ogre's log manager.
 */
#include "ShellLog.h"

#include "Engine/util/EngineLog.h"

bool HasShellLog()
{
    return Ogre::LogManager::getSingletonPtr() != nullptr;
}

void ShellLog(const std::string& line)
{
    EngineLog(line);
}
