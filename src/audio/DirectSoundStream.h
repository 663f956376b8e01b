// The DirectSound-shaped streaming ring that the Ogg stream writes into, played
// through an OpenAL buffer queue: each write becomes one queued buffer, played
// buffers are taken back on every call, and "free" is the ring's capacity (3 s)
// less what is queued and not yet played. A watcher thread stops the stream as
// finished once the data has run out.
//
// One mutex guards every operation and the watcher, since the feeder writes
// while the watcher may stop and reset the stream. Byte counts and times are
// 64-bit: a looped wallpaper track passes 4 GB in under seven hours.
#pragma once

#include "SoundRead.h"
#include "WorkerThread.h"

#include "platform/audio/StreamQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CDirectSoundDevice;

class DirectSoundStream
{
public:
    // Milliseconds of a steady clock.
    using Clock = std::function<std::uint64_t()>;
    static constexpr unsigned kWatchPeriodMs = 50;

    explicit DirectSoundStream(Clock clock = {});
    ~DirectSoundStream();
    DirectSoundStream(const DirectSoundStream&) = delete;
    DirectSoundStream& operator=(const DirectSoundStream&) = delete;

    // A ring of 3 s of the format on the shared device; false without one.
    bool Create(CDirectSoundDevice* pDevice, const WAVEFORMATEX& format);
    // The same over a given queue (tests give a fake).
    bool Create(std::unique_ptr<IStreamQueue> pQueue, const WAVEFORMATEX& format);

    // Refused (nothing written) when it does not fit in the free bytes.
    bool AddSoundData(const BYTE* pData, unsigned size);
    bool AddSilence(float seconds);
    unsigned GetAvailableSize();
    unsigned GetBufferSize() const { return m_BufferSize; }

    bool Play();
    bool Stop();
    // As Stop, also for a ring not yet started: drops what the producer wrote
    // for a start that will not come.
    void Discard();
    // Percent; stored on the attenuation scale.
    bool SetVolume(int percent);
    void ToggleMute();
    // The stored attenuation, hundredths of a decibel.
    int GetVolume();
    bool IsPlaying();
    bool IsFinished();

    // One pass of the watcher, which its thread makes every 50 ms while the
    // stream plays: marks the stream finished and stops it once the time since
    // Play covers every byte written and the source has played them all, unless
    // more data is to come.
    void WatchStep();
    // The producer has more to write (its reader is not at the end): a source
    // that runs dry meanwhile is an underrun, started again by the next write,
    // never the end of the data. Off after Create and Stop.
    void SetMoreToCome(bool bMore);

    // Bytes written since the last start or stop.
    std::uint64_t GetBytesWritten();
    // Times the source ran dry before the data ended and was started again.
    std::uint64_t GetUnderruns();
    double GetWatcherCpuSeconds() const { return m_Thread.GetCpuSeconds(); }

private:
    void Watch();
    void RecycleLocked();
    unsigned AvailableLocked() const;
    bool StopLocked();
    bool SetVolumeLocked(int percent);
    void SetAttenuationLocked(int attenuation);

    Clock m_Clock;
    std::mutex m_Mutex;
    std::unique_ptr<IStreamQueue> m_pQueue;
    WAVEFORMATEX m_Format{};
    unsigned m_BufferSize = 0;
    // Queued and not yet played.
    std::uint64_t m_Unplayed = 0;
    std::uint64_t m_BytesWritten = 0;
    std::uint64_t m_StartTime = 0;
    std::uint64_t m_Underruns = 0;
    int m_Volume = 0;
    int m_SavedPercent = 0;
    bool m_bMuted = false;
    bool m_bFinished = false;
    bool m_bMoreToCome = false;
    // 0 not created, 1 stopped, 2 playing.
    int m_State = 0;
    // Last: it ends before the members it uses go.
    CWorkerThread m_Thread{[this] { Watch(); }};
};
