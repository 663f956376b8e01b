// What a music track plays through: one of the back ends (a BASS stream, an Ogg
// stream over DirectSound, DirectShow). The track owns it and passes its calls on.
#pragma once

#include "platform/wintypes.h"

class IMusicBackend
{
public:
    virtual ~IMusicBackend() = default;
    // From the beginning, looped or once.
    virtual void Play(bool bLoop) = 0;
    virtual void Stop() = 0;
    // Percent, already mapped into the track's range.
    virtual HRESULT SetVolume(int percent) = 0;
    virtual void ToggleMute() = 0;
    virtual bool IsPlaying() = 0;
    // Seconds; 0 when the back end cannot tell.
    virtual float GetPosition() = 0;
    virtual float GetDuration() = 0;
};
