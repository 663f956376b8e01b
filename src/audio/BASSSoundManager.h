// The 3D sound effects of the scene: named sounds, each with its channel.
// There is no audio back end yet: the manager never initialises, so the scene
// runs silent and holds no sounds.
#pragma once

#include "platform/audio/AudioLibrary.h"

#include <map>
#include <string>

class CBASSSound
{
public:
    // Without a channel nothing sounds.
    bool IsPlaying() const { return false; }
    bool Play(bool /*restart*/) { return false; }

    bool m_bPlaying = false;
    HCHANNEL m_hChannel = 0;
    float m_fVolume = 1.0f;
};

class CBASSSoundManager
{
public:
    CBASSSoundManager() = default;
    ~CBASSSoundManager();
    CBASSSoundManager(const CBASSSoundManager&) = delete;
    CBASSSoundManager& operator=(const CBASSSoundManager&) = delete;

    // False: no audio back end to start.
    bool Init();
    // False when not initialised or when a sound has no channel.
    bool SetAllVolumes(int percent);

    bool m_bInitialised = false;
    bool m_bPlaying = true;
    // Walked in key order.
    std::map<std::string, CBASSSound*> m_Sounds;
};

// Pause a channel, or play it on from where it stood (not from the start).
// False for no channel.
bool ChannelPause(HCHANNEL hChannel);
bool ChannelPlay(HCHANNEL hChannel);
