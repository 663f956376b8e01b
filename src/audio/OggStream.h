// One Ogg Vorbis track from memory played through the streaming ring: a
// feeder thread decodes 40960-byte chunks into the ring, keeping it full to
// within 81920 bytes, and rewinds the reader at the end of a looped track. The
// music player's fallback for the built-in track when the audio library cannot
// be bound.
//
// Play primes the ring and leaves its start to the feeder, which fills the
// ring first: a busy machine then has the whole ring's time to come back to
// the feeder. While the reader has data the ring knows more is to come, so a
// ring that runs dry is an underrun, started again by the next chunk, never
// the end of the track.
//
// The stream's lock (re-entrant: Play stops and primes under it) guards the
// reader, every write into the ring and each change of the state; the state
// itself is atomic, since the player reads it without the lock.
#pragma once

#include "DirectSoundStream.h"
#include "SoundRead.h"
#include "WorkerThread.h"

#include <OgreDataStream.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class COggStream
{
public:
    static constexpr unsigned kChunkSize = 40960;
    // The feeder tops the ring up when more than this is free.
    static constexpr unsigned kLowWater = 81920;
    // Failed chunks in a row that end the feeder.
    static constexpr int kMaxFails = 10;

    enum EState
    {
        eUninitialised = 0,
        eStopped = 1,
        ePlayingOnce = 2,
        eDraining = 3,
        ePlayingLooped = 4,
    };
    // What the feeder does after one pass.
    enum class EStep
    {
        Park,
        Sleep,
        Ended,
    };

    // Without the feeder thread, tests drive Step themselves.
    explicit COggStream(bool bFeederThread = true);
    ~COggStream();
    COggStream(const COggStream&) = delete;
    COggStream& operator=(const COggStream&) = delete;

    bool Init();
    // Reader and ring on the shared device; false without a device.
    bool Open(const Ogre::DataStreamPtr& stream);
    // An opened reader and a created ring.
    bool Open(std::unique_ptr<CSoundRead> pReader, std::unique_ptr<DirectSoundStream> pRing);

    // False once the feeder has ended after failing chunks.
    bool Play(bool bLoop);
    bool Stop();
    bool FeedChunk(unsigned size);
    bool SetVolume(int percent);
    void ToggleMute();
    bool IsPlaying() const;
    // Playing, and the feeder has filled the ring and started it.
    bool IsStarted();
    int GetState() const { return m_State; }
    float GetDuration();
    float GetPosition();

    // The body of the feeder's loop.
    EStep Step();
    double GetFeederCpuSeconds() const { return m_Thread.GetCpuSeconds(); }

private:
    void Run();
    // Under the lock; false (logged) when the reader fails.
    bool ReadChunk(unsigned size, unsigned* pRead);
    void EndAfterFailures();

    std::recursive_mutex m_Mutex;
    std::unique_ptr<CSoundRead> m_pReader;
    std::unique_ptr<DirectSoundStream> m_pRing;
    std::vector<BYTE> m_Chunk;
    std::atomic<int> m_State{eUninitialised};
    bool m_bLoop = false;
    // The ring waits for the feeder's first fill before it starts.
    bool m_bStartPending = false;
    int m_Fails = 0;
    bool m_bFeederEnded = false;
    const bool m_bFeederThread;
    // Last: it ends before the members it uses go.
    CWorkerThread m_Thread{[this] { Run(); }};
};
