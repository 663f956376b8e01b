#include "BASSSoundManager.h"

#include "Engine/util/EngineLog.h"

CBASSSoundManager::~CBASSSoundManager()
{
    for (auto& [name, pSound] : m_Sounds)
        delete pSound;
    m_Sounds.clear();
}

bool CBASSSoundManager::Init()
{
    EngineLog("*** ---   Initialising OgreBASS   --- ***");
    return false;
}

bool CBASSSoundManager::SetAllVolumes(int percent)
{
    if (!m_bInitialised)
        return false;
    for (auto& [name, pSound] : m_Sounds) {
        pSound->m_fVolume = static_cast<float>(percent) / 100.0f;
        if (!pSound->m_hChannel)
            return false;
    }
    return true;
}

bool ChannelPause(HCHANNEL hChannel)
{
    return hChannel != 0;
}

bool ChannelPlay(HCHANNEL hChannel)
{
    return hChannel != 0;
}
