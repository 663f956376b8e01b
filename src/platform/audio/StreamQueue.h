// A queue of PCM buffers played by one listener-relative OpenAL source: what
// the DirectSound-shaped streaming ring plays through. Each Queue call becomes
// one buffer; played buffers are taken back by Recycle and used again. Not
// thread-safe on its own: its owner serialises the calls.
#pragma once

#include <cstdint>
#include <memory>

class IStreamQueue
{
public:
    virtual ~IStreamQueue() = default;
    // Appends one buffer of 16-bit PCM; false when OpenAL refuses it.
    virtual bool Queue(const void* pData, unsigned size) = 0;
    // Takes back the buffers played since the last call; their bytes.
    virtual std::uint64_t Recycle() = 0;
    // Starts (or restarts after it ran dry) the source on what is queued.
    virtual bool Play() = 0;
    // Stops and drops every queued buffer.
    virtual bool Stop() = 0;
    // The source is playing: false once it has played every queued buffer.
    virtual bool IsPlaying() = 0;
    // Linear gain.
    virtual void SetGain(float gain) = 0;
};

// On the process's OpenAL device (acquired for the queue's life); null when
// there is no device or no source left. Channels 1 or 2, 16-bit.
std::unique_ptr<IStreamQueue> CreateStreamQueue(int channels, int rate);
