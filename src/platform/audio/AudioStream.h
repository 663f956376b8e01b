// One music stream: a listener-relative OpenAL source fed from a decoder
// through a short queue of buffers that the service step keeps full. Not
// thread-safe on its own: the library calls it under the stream's own lock
// (SetGain, which touches only the source, under the library's).
#pragma once

#include "AudioDecoder.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAudioStream
{
public:
    static constexpr int kBufferCount = 4;
    static constexpr long kBufferFrames = 8192;

    // False in *pOk when OpenAL has no source left.
    CAudioStream(std::unique_ptr<IPcmDecoder> pDecoder, bool* pOk);
    ~CAudioStream();
    CAudioStream(const CAudioStream&) = delete;
    CAudioStream& operator=(const CAudioStream&) = delete;

    // From where it stands; from the start when restart is set or the decoder
    // has ended (it played to its end, or stood at its end).
    bool Play(bool bRestart);
    // Keeps the position: the next Play without restart goes on from there.
    void Stop();
    bool IsPlaying() const { return m_bPlaying; }
    void SetLoop(bool bLoop) { m_bLoop = bLoop; }
    bool GetLoop() const { return m_bLoop; }
    void SetGain(float gain);
    // Refills the queue; restarts a source that ran dry before the decoder's end.
    void Service();

    int GetBlockAlign() const { return 2 * m_pDecoder->GetChannels(); }
    int GetRate() const { return m_pDecoder->GetRate(); }
    std::uint64_t GetPositionBytes() const;
    // Playing goes on from there. False past the end, or when the decoder
    // cannot get there: the stream then ends.
    bool SetPositionBytes(std::uint64_t bytes);
    std::uint64_t GetLengthBytes() const { return m_pDecoder->GetTotalFrames() * GetBlockAlign(); }
    std::uint64_t GetUnderruns() const { return m_Underruns; }

private:
    std::uint64_t GetPositionFrames() const;
    // Drops the queue and puts the decoder back at its first frame.
    bool Rewind();
    // Frames decoded into one buffer; loops rewind inside it, so a loop has no gap.
    long Decode();
    void Unqueue(bool bAll);
    void QueueFree();

    std::unique_ptr<IPcmDecoder> m_pDecoder;
    unsigned m_Source = 0;
    unsigned m_Buffers[kBufferCount] = {};
    std::vector<unsigned> m_FreeBuffers;
    // Frames in each queued buffer, oldest first.
    std::vector<long> m_QueuedFrames;
    std::vector<std::int16_t> m_Pcm;
    std::uint64_t m_PlayedFrames = 0;
    std::uint64_t m_Underruns = 0;
    bool m_bLoop = false;
    bool m_bPlaying = false;
    bool m_bDecoderEnded = false;
};
