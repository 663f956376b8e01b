/*
 * Maps the player's percent into each track's range, and opens or releases an opener's back end
 * around play, carrying the volume and mute across.
 */
#include "MusicTrack.h"

HRESULT CMusicTrack::SetVolume(int percent)
{
    if (m_MinVolume == 0 && m_MaxVolume == 100)
        m_Volume = percent;
    else
        m_Volume = m_MinVolume + (m_MaxVolume - m_MinVolume) * percent / 100;
    return m_pBackend ? m_pBackend->SetVolume(m_Volume) : E_FAIL;
}

void CMusicTrack::Play(bool bLoop)
{
    if (!m_pBackend && m_Open) {
        m_pBackend = m_Open();
        m_bOpenFailed = !m_pBackend;
        if (!m_pBackend)
            return;
        // As an open track would have it: its volume, then its mute.
        m_pBackend->SetVolume(m_Volume);
        if (m_bMuted)
            m_pBackend->ToggleMute();
    }
    if (m_pBackend)
        m_pBackend->Play(bLoop);
}

void CMusicTrack::Stop()
{
    if (!m_pBackend)
        return;
    m_pBackend->Stop();
    if (m_Open)
        m_pBackend.reset();
}

void CMusicTrack::ToggleMute()
{
    m_bMuted = !m_bMuted;
    if (m_pBackend)
        m_pBackend->ToggleMute();
}
