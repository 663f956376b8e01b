// Bytes held in memory as the engine's data stream, as a resource archive hands them out.
#pragma once

#include <OgreDataStream.h>

#include <cstring>
#include <memory>
#include <string>

inline Ogre::DataStreamPtr StreamOf(const std::string& bytes, const std::string& name = std::string())
{
    auto pStream = std::make_shared<Ogre::MemoryDataStream>(name, bytes.size());
    std::memcpy(pStream->getPtr(), bytes.data(), bytes.size());
    return pStream;
}
