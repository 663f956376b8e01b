/*
 * Keeps a process-wide list of live SoundObjects: each adds itself when made and removes itself
 * when destroyed, and GetAll hands that list out read-only.
 */
#include "SoundObject.h"

#include <algorithm>

namespace
{
std::vector<SoundObject*>& List()
{
    static std::vector<SoundObject*> list;
    return list;
}
} // namespace

SoundObject::SoundObject()
{
    List().push_back(this);
}

SoundObject::~SoundObject()
{
    std::vector<SoundObject*>& list = List();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void SoundObject::SetVolume(int attenuation)
{
    m_Volume = attenuation;
    m_BufferVolume = attenuation;
}

const std::vector<SoundObject*>& SoundObject::GetAll()
{
    return List();
}
