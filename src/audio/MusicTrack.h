// One track of the music player: its back end and the volume range into which
// it maps the player's 0 to 100. A track made with an opener opens its back end
// when it comes to play and gives it back when it stops, so a list of any
// length holds one file and one voice at a time.
#pragma once

#include "MusicBackend.h"

#include <functional>
#include <memory>

class CMusicTrack
{
public:
    CMusicTrack() = default;
    explicit CMusicTrack(std::unique_ptr<IMusicBackend> pBackend) : m_pBackend(std::move(pBackend)) {}
    // Null from the opener: the track cannot play this time. It is asked
    // again at the track's next start: a file may come back (a share mounted
    // late, a file being replaced).
    using Opener = std::function<std::unique_ptr<IMusicBackend>()>;
    explicit CMusicTrack(Opener open) : m_Open(std::move(open)) {}

    void SetRange(int minimum, int maximum)
    {
        m_MinVolume = minimum;
        m_MaxVolume = maximum;
    }
    // Maps and applies; the back end's result (E_FAIL without one).
    HRESULT SetVolume(int percent);
    int GetVolume() const { return m_Volume; }

    // A track without a back end does nothing: not playing, position and
    // duration 0. Play opens an opener's back end first.
    bool IsPlaying() { return m_pBackend && m_pBackend->IsPlaying(); }
    void Play(bool bLoop);
    void Stop();
    void ToggleMute();
    float GetPosition() { return m_pBackend ? m_pBackend->GetPosition() : 0.0f; }
    float GetDuration() { return m_pBackend ? m_pBackend->GetDuration() : 0.0f; }

    bool IsOpen() const { return m_pBackend != nullptr; }
    // The opener's last answer was null.
    bool HasFailedToOpen() const { return m_bOpenFailed; }

private:
    std::unique_ptr<IMusicBackend> m_pBackend;
    Opener m_Open;
    bool m_bOpenFailed = false;
    // Kept for a back end opened later.
    bool m_bMuted = false;
    int m_MinVolume = 0;
    int m_MaxVolume = 100;
    int m_Volume = 100;
};
