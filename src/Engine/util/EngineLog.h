// Log lines of the engine's code go to the engine's default log, and nowhere
// before the log manager exists or after it has gone.
#pragma once

#include <OgreLogManager.h>

#include <mutex>
#include <string>

// The engine is built without its own locks, and its lines walk the log's
// listeners unguarded. Our threads log beside the main thread's engine lines:
// each of our lines, and any change of the log's listeners, takes this lock.
inline std::mutex& EngineLogMutex()
{
    static std::mutex mutex;
    return mutex;
}

inline void EngineLog(const std::string& line)
{
    if (Ogre::LogManager* pLogManager = Ogre::LogManager::getSingletonPtr()) {
        const std::lock_guard<std::mutex> lock(EngineLogMutex());
        pLogManager->logMessage(line);
    }
}
