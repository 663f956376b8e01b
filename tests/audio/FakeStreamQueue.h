// A stand-in for the OpenAL buffer queue under the streaming ring: it keeps
// what was queued, "plays" buffers when the test says so, and reports the
// source playing or drained as the test sets it.
#pragma once

#include "audio/SoundRead.h"
#include "platform/audio/StreamQueue.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct CFakeQueueState
{
    std::mutex mutex;
    // Sizes of the buffers queued and not yet taken back, oldest first.
    std::deque<unsigned> queued;
    // How many of them have played.
    std::size_t played = 0;
    // Everything queued since the last stop, unless told not to keep it.
    std::vector<std::uint8_t> bytes;
    bool bKeepBytes = true;
    bool bPlaying = false;
    bool bRefuse = false;
    int plays = 0;
    // Bytes queued and not yet played at each Play.
    std::vector<std::uint64_t> queuedAtPlay;
    float gain = 1.0f;

    // Plays every queued buffer and lets the source run dry.
    void Drain()
    {
        std::lock_guard<std::mutex> lock(mutex);
        played = queued.size();
        bPlaying = false;
    }
};

class CFakeStreamQueue : public IStreamQueue
{
public:
    explicit CFakeStreamQueue(std::shared_ptr<CFakeQueueState> pState) : m_pState(std::move(pState)) {}

    bool Queue(const void* pData, unsigned size) override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        if (m_pState->bRefuse)
            return false;
        m_pState->queued.push_back(size);
        const auto* pBytes = static_cast<const std::uint8_t*>(pData);
        if (m_pState->bKeepBytes)
            m_pState->bytes.insert(m_pState->bytes.end(), pBytes, pBytes + size);
        return true;
    }
    std::uint64_t Recycle() override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        std::uint64_t bytes = 0;
        for (; m_pState->played > 0 && !m_pState->queued.empty(); --m_pState->played) {
            bytes += m_pState->queued.front();
            m_pState->queued.pop_front();
        }
        return bytes;
    }
    bool Play() override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->bPlaying = true;
        ++m_pState->plays;
        std::uint64_t queued = 0;
        for (std::size_t i = m_pState->played; i < m_pState->queued.size(); ++i)
            queued += m_pState->queued[i];
        m_pState->queuedAtPlay.push_back(queued);
        return true;
    }
    bool Stop() override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->bPlaying = false;
        m_pState->queued.clear();
        m_pState->bytes.clear();
        m_pState->played = 0;
        return true;
    }
    bool IsPlaying() override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        return m_pState->bPlaying;
    }
    void SetGain(float gain) override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->gain = gain;
    }

private:
    std::shared_ptr<CFakeQueueState> m_pState;
};

// 44100 Hz stereo 16-bit: 176400 bytes per second.
inline WAVEFORMATEX StereoFormat()
{
    return {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
}
