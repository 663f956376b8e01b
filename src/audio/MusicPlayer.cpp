#include "MusicPlayer.h"

#include <algorithm>

void CMusicPlayer::Play(bool, bool)
{
    // No track to start.
    Update();
}

void CMusicPlayer::Stop(bool)
{
    if (!m_bPlaying)
        return;
    m_bPlaying = false;
    Update();
}

void CMusicPlayer::Update()
{
}

bool CMusicPlayer::SetVolume(unsigned percent)
{
    m_Volume = std::min(percent, 100u);
    return true;
}
