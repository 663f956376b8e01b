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
    if (m_pBackend)
        m_pBackend->Play(bLoop);
}

void CMusicTrack::Stop()
{
    if (m_pBackend)
        m_pBackend->Stop();
}

void CMusicTrack::ToggleMute()
{
    if (m_pBackend)
        m_pBackend->ToggleMute();
}
