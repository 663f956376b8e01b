// A DirectSound-shaped sound effect: its volume (attenuation, hundredths of a
// decibel) and a mute flag. Every live one is in a process-wide list, which the
// mute key walks. The renderer's scene plays its effects through its own sound
// manager and makes none of these.
#pragma once

#include <vector>

class SoundObject
{
public:
    SoundObject();
    ~SoundObject();
    SoundObject(const SoundObject&) = delete;
    SoundObject& operator=(const SoundObject&) = delete;

    // Stores the volume and gives it to the buffer.
    void SetVolume(int attenuation);
    int GetVolume() const { return m_Volume; }
    // The buffer's own volume, which muting lowers without touching the stored one.
    void SetBufferVolume(int attenuation) { m_BufferVolume = attenuation; }
    int GetBufferVolume() const { return m_BufferVolume; }

    bool m_bMuted = false;

    // Main thread only.
    static const std::vector<SoundObject*>& GetAll();

private:
    int m_Volume = 0;
    int m_BufferVolume = 0;
};
