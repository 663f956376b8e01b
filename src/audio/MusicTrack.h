// One track of the music player: its back end and the volume range into which
// it maps the player's 0 to 100.
#pragma once

#include "MusicBackend.h"

#include <memory>

class CMusicTrack
{
public:
    CMusicTrack() = default;
    explicit CMusicTrack(std::unique_ptr<IMusicBackend> pBackend) : m_pBackend(std::move(pBackend)) {}

    void SetRange(int minimum, int maximum)
    {
        m_MinVolume = minimum;
        m_MaxVolume = maximum;
    }
    // Maps and applies; the back end's result (E_FAIL without one).
    HRESULT SetVolume(int percent);
    int GetVolume() const { return m_Volume; }

    // A track without a back end does nothing: not playing, position and
    // duration 0.
    bool IsPlaying() { return m_pBackend && m_pBackend->IsPlaying(); }
    void Play(bool bLoop);
    void Stop();
    void ToggleMute();
    float GetPosition() { return m_pBackend ? m_pBackend->GetPosition() : 0.0f; }
    float GetDuration() { return m_pBackend ? m_pBackend->GetDuration() : 0.0f; }

private:
    std::unique_ptr<IMusicBackend> m_pBackend;
    int m_MinVolume = 0;
    int m_MaxVolume = 100;
    int m_Volume = 100;
};
