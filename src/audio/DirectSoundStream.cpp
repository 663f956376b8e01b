// Plays through an OpenAL buffer queue (platform/audio/StreamQueue).
#include "DirectSoundStream.h"

#include "AudioLog.h"
#include "DirectSoundSetup.h"

#include <chrono>
#include <vector>

namespace
{
// The default clock is a monotonic one, so a change of the wall clock cannot shift the watcher's
// elapsed time.
std::uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

// An empty Clock, the default argument, is replaced by the steady clock; tests can pass their own.
DirectSoundStream::DirectSoundStream(Clock clock) : m_Clock(clock ? std::move(clock) : Clock(SteadyMilliseconds))
{
}

// Quit comes first, so that no WatchStep is running when the queue is destroyed under the lock.
DirectSoundStream::~DirectSoundStream()
{
    // The watcher may be inside a step: it ends before the queue goes.
    m_Thread.Quit();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pQueue.reset();
}

// Only 16-bit PCM with a nonzero byte rate is accepted. The device is only checked for null; the
// queue is made from the format's channels and rate.
bool DirectSoundStream::Create(CDirectSoundDevice* pDevice, const WAVEFORMATEX& format)
{
    if (!pDevice)
        return false;
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample != 16 || format.nAvgBytesPerSec == 0) {
        LogAudio("pDirectSound->CreateSoundBuffer FAILED: %x", static_cast<unsigned>(DSERR_BADFORMAT));
        return false;
    }
    std::unique_ptr<IStreamQueue> pQueue = CreateStreamQueue(format.nChannels, static_cast<int>(format.nSamplesPerSec));
    if (!pQueue) {
        LogAudio("pDirectSound->CreateSoundBuffer FAILED: %x", static_cast<unsigned>(DSERR_OUTOFMEMORY));
        return false;
    }
    return Create(std::move(pQueue), format);
}

// nBlockAlign is checked because the ring size divides by it. A second Create replaces the queue,
// zeroes the counters, leaves the stream stopped and reapplies the stored volume.
bool DirectSoundStream::Create(std::unique_ptr<IStreamQueue> pQueue, const WAVEFORMATEX& format)
{
    if (!pQueue || format.nBlockAlign == 0)
        return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Format = format;
    // 3 s of data rounded down to whole blocks: 44100 Hz 16-bit stereo gives 176400 × 3 = 529200,
    // already a multiple of 4.
    m_BufferSize = 3 * format.nAvgBytesPerSec / format.nBlockAlign * format.nBlockAlign;
    m_pQueue = std::move(pQueue);
    m_Unplayed = 0;
    m_BytesWritten = 0;
    m_State = 1;
    SetAttenuationLocked(m_Volume);
    return true;
}

void DirectSoundStream::RecycleLocked()
{
    const std::uint64_t played = m_pQueue->Recycle();
    // Clamped so that m_Unplayed cannot wrap below zero when the queue reports more played bytes
    // than are counted, for example after Stop zeroed the count.
    m_Unplayed -= std::min(played, m_Unplayed);
}

unsigned DirectSoundStream::AvailableLocked() const
{
    // With 529200 bytes of capacity and 400000 unplayed, 129200 bytes are free; the result is 0
    // once unplayed reaches the capacity.
    return m_Unplayed >= m_BufferSize ? 0u : m_BufferSize - static_cast<unsigned>(m_Unplayed);
}

unsigned DirectSoundStream::GetAvailableSize()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_pQueue)
        return 0;
    RecycleLocked();
    return AvailableLocked();
}

bool DirectSoundStream::AddSoundData(const BYTE* pData, unsigned size)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_pQueue || !pData || size == 0)
        return false;
    // Recycling comes before the fit check, so buffers already played free their room first. A
    // write is all or nothing.
    RecycleLocked();
    if (size > AvailableLocked()) {
        LogAudio("DirectSoundStream::AddSoundData: GetAvailableSize() < dwSize");
        return false;
    }
    if (!m_pQueue->Queue(pData, size)) {
        LogAudio("m_pSoundBuffer->Lock FAILED: %x", static_cast<unsigned>(DSERR_OUTOFMEMORY));
        return false;
    }
    m_Unplayed += size;
    m_BytesWritten += size;
    // Only a stream already playing is restarted; data written before Play just waits in the
    // queue.
    if (m_State == 2 && !m_pQueue->IsPlaying()) {
        // The source ran dry before this data came: play on.
        ++m_Underruns;
        LogAudio("DirectSoundStream: the ring ran dry before its next chunk (%llu times): playing on",
            static_cast<unsigned long long>(m_Underruns));
        m_pQueue->Play();
    }
    return true;
}

bool DirectSoundStream::AddSilence(float seconds)
{
    const unsigned align = m_Format.nBlockAlign ? m_Format.nBlockAlign : 1u;
    // Bytes per second × seconds, truncated to whole blocks: 0.1 s at 176400 B/s gives 17640. Zero
    // seconds gives size 0, which AddSoundData refuses.
    const unsigned size = static_cast<unsigned>(static_cast<float>(m_Format.nAvgBytesPerSec) * seconds) / align * align;
    const std::vector<BYTE> silence(size, 0);
    return AddSoundData(silence.data(), size);
}

bool DirectSoundStream::Play()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_pQueue) {
        LogAudio("DirectSoundStream == Can't play!");
        return false;
    }
    if (!m_pQueue->Play()) {
        LogAudio("m_pSoundBuffer->Play FAILED: %x", static_cast<unsigned>(DSERR_UNINITIALIZED));
        return false;
    }
    m_bFinished = false;
    // The start time is what WatchStep measures elapsed playing time from; clearing m_bFinished
    // lets a finished stream be watched again.
    m_StartTime = m_Clock();
    m_State = 2;
    m_Thread.Wake();
    return true;
}

bool DirectSoundStream::StopLocked()
{
    if (!m_pQueue->Stop()) {
        LogAudio("m_pSoundBuffer->Stop FAILED: %x", static_cast<unsigned>(DSERR_UNINITIALIZED));
        return false;
    }
    // On a queue failure nothing here changes; on success the ring starts empty, with more-to-come
    // off.
    m_Unplayed = 0;
    m_BytesWritten = 0;
    m_bMoreToCome = false;
    m_State = 1;
    return true;
}

bool DirectSoundStream::Stop()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Stop fails unless the stream is playing; Discard does not check this.
    if (!m_pQueue || m_State != 2)
        return false;
    return StopLocked();
}

void DirectSoundStream::Discard()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_pQueue)
        StopLocked();
}

void DirectSoundStream::WatchStep()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_pQueue || m_State != 2 || m_bFinished)
        return;
    RecycleLocked();
    const std::uint64_t now = m_Clock();
    // A clock reading earlier than the start counts as no time elapsed.
    const std::uint64_t elapsed = now > m_StartTime ? now - m_StartTime : 0;
    // For example, at 176400 B/s, 2999 ms covers 529023 bytes, less than a full 529200-byte ring,
    // so the watcher waits; at 3000 ms it may end.
    const std::uint64_t played = elapsed * m_Format.nAvgBytesPerSec / 1000;
    // Time alone would cut the tail when the device's clock runs slow; the
    // source alone would take a late feeder for the end.
    if (played < m_BytesWritten || m_Unplayed > 0 || m_pQueue->IsPlaying())
        return;
    // Dry with more to come: the producer is late, and its next write plays on.
    if (m_bMoreToCome)
        return;
    // Setting the flag before the stop makes IsFinished true once the state drops to stopped.
    m_bFinished = true;
    StopLocked();
}

void DirectSoundStream::SetMoreToCome(bool bMore)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bMoreToCome = bMore;
}

// While not playing, the thread parks until Play's Wake; a false return from Park or Sleep ends
// the loop, and with it the thread.
void DirectSoundStream::Watch()
{
    for (;;) {
        if (!IsPlaying()) {
            if (!m_Thread.Park())
                return;
            continue;
        }
        WatchStep();
        if (!m_Thread.Sleep(kWatchPeriodMs))
            return;
    }
}

void DirectSoundStream::SetAttenuationLocked(int attenuation)
{
    // The attenuation is stored even without a queue, so Create applies it once a queue exists.
    m_Volume = attenuation;
    if (m_pQueue)
        m_pQueue->SetGain(AttenuationToGain(attenuation));
}

bool DirectSoundStream::SetVolumeLocked(int percent)
{
    if (!m_pQueue)
        return false;
    // While muted, only the percent is remembered; the gain stays at silence until unmuted.
    if (m_bMuted) {
        m_SavedPercent = percent;
        return true;
    }
    SetAttenuationLocked(PercentToAttenuation(percent, 100));
    return true;
}

bool DirectSoundStream::SetVolume(int percent)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return SetVolumeLocked(percent);
}

void DirectSoundStream::ToggleMute()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bMuted) {
        // The current attenuation is turned back into a percent to restore on unmute (-1505
        // becomes 50). Without a queue, 0 is used, which AttenuationToPercent turns into 100.
        m_SavedPercent = AttenuationToPercent(m_pQueue ? m_Volume : 0, 100);
        SetVolumeLocked(0);
        m_bMuted = true;
    } else {
        m_bMuted = false;
        SetVolumeLocked(m_SavedPercent);
    }
}

int DirectSoundStream::GetVolume()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Volume;
}

bool DirectSoundStream::IsPlaying()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_pQueue && m_State == 2;
}

bool DirectSoundStream::IsFinished()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // True only after the watcher ended the data; a manual Stop leaves the flag clear, and Play
    // clears it.
    return m_bFinished && m_State != 2;
}

std::uint64_t DirectSoundStream::GetBytesWritten()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_BytesWritten;
}

std::uint64_t DirectSoundStream::GetUnderruns()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Underruns;
}
