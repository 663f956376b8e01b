// The music player. It holds no tracks yet, so it plays nothing: the volume is
// kept and the commands that start, stop and advance music find nothing to do.
#pragma once

class CMusicPlayer
{
public:
    CMusicPlayer() = default;

    // Starts the current track (looped, faded in); nothing without a track.
    void Play(bool bLoop, bool bFade);
    // Only while a track plays.
    void Stop(bool bFade);
    // The per-frame command interpreter.
    void Update();
    // Percent, 0 to 100.
    bool SetVolume(unsigned percent);
    unsigned GetVolume() const { return m_Volume; }
    bool IsPlaying() const { return m_bPlaying; }

private:
    unsigned m_Volume = 100;
    bool m_bPlaying = false;
};
