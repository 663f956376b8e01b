// The music player: a list of tracks played in turn or one looped, with
// optional fades. Play and Stop become short command sequences in a queue that
// Update, once per frame, works through; waits (a track's end, the point where
// its fade-out begins, a running fade) hold the queue.
//
// Each track has one back end, chosen when it is added: a stream of our audio
// library when the library binds, else for in-memory data an Ogg stream over
// the streaming ring, for a file the file player.
#pragma once

#include "BassMusic.h"
#include "MusicTrack.h"

#include "platform/wstr.h"

#include <OgreDataStream.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum EMusicCommand : std::int32_t
{
    eStop = 0,
    ePlay = 1,
    ePlayContinuous = 2,
    ePause = 3,
    eMinVolume = 4,
    eMaxVolume = 5,
    eFadeOut = 6,
    eFadeIn = 7,
    eNext = 8,
    eWaiting = 9,
    eWaitingForFadeOut = 10,
    eNothing = 11,
};

class CMusicPlayer
{
public:
    // The time in seconds that fades run on (the frame clock); none: no time
    // passes while none is given.
    using Clock = std::function<std::optional<float>()>;

    // Binds and initialises the audio library; without it the player works on
    // the fallbacks.
    explicit CMusicPlayer(Clock clock = {});
    // Stops the playing track and releases the back ends, then the memory
    // copies, then the library if the player initialised it.
    ~CMusicPlayer();
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    // Backend code 1 allows the Ogg stream fallback for data, 2 DirectShow for files.
    bool AddTrack(const Ogre::DataStreamPtr& stream, int backend, int minVolume, int maxVolume);
    bool AddTrackFile(const WString& path, int backend, int minVolume, int maxVolume);
    // As AddTrackFile, but the file is opened only when the track comes to
    // play, and closed when it stops: how a playlist of any length starts at
    // once and plays every entry. False only when no back end could ever play
    // it; an entry that is missing or no regular file then is skipped with a
    // log line, and tried again at its next turn.
    bool AddTrackFileWhenPlayed(const WString& path, int backend, int minVolume, int maxVolume);
    // The last step of adding: range, volume 0, appended.
    void AddTrack(std::unique_ptr<IMusicBackend> pBackend, int minVolume, int maxVolume);
    void AddTrack(CMusicTrack::Opener open, int minVolume, int maxVolume);

    void Play(bool bLoop, bool bFade);
    // Only while waiting for a track's end or its fade-out point.
    void Stop(bool bFade);
    // Percent, 0 to 100.
    void SetVolume(unsigned percent);
    void ToggleMute();
    // The per-frame command interpreter.
    void Update();
    void QueueCommand(EMusicCommand command, int interrupt);

    EMusicCommand GetState() const { return m_State; }
    unsigned GetVolume() const { return m_MaxVolume; }
    int GetCurrentTrack() const { return m_CurrentTrack; }
    int GetPlayingTrack() const { return m_PlayingTrack; }
    std::size_t GetTrackCount() const { return m_Tracks.size(); }
    bool IsBassUsable() const { return m_Bass.IsUsable(); }

    // When every track of the list failed to start in a row, the player
    // waits this long (frame time) before the next round.
    static constexpr float kRetryPause = 10.0f;
    // Tracks whose failure to open is logged in one pass through the list; the
    // others are counted in one line at its end. A track that keeps failing is
    // logged only the first time.
    static constexpr std::size_t kLoggedOpenFailures = 20;
    // Starts that may fail in one frame: a list of entries that cannot be
    // opened is walked through over frames, so that no frame waits for more
    // than a few failed opens, however long the list.
    static constexpr std::size_t kFailedStartsPerFrame = 4;

private:
    struct QueueEntry
    {
        EMusicCommand command;
        std::int32_t interrupt;
    };
    struct FadeTimer
    {
        float lastTime = 0.0f;
        float elapsed = 0.0f;
        float rate = 1.0f;
        bool bStarted = false;
    };

    // A file's back end; null (logged by the back end) when none opens it.
    std::unique_ptr<IMusicBackend> OpenTrackFile(const WString& path, int backend);
    void AppendTrack(CMusicTrack track, int minVolume, int maxVolume);
    void QueueStart(bool bLoop, bool bFade);
    // Update's work; Play and Stop run it within the frame's allowance of
    // failed starts, which Update closes.
    void RunQueue();
    void Execute(EMusicCommand command);
    void StartTrack(bool bLoop);
    // The pass's count of failures left out of the log, if any.
    void LogUnloggedOpenFailures();
    void RestartTimer(FadeTimer& timer);
    // Elapsed seconds after one step.
    float StepTimer(FadeTimer& timer);

    CBassBinding m_Bass;
    std::deque<QueueEntry> m_Queue;
    bool m_bInterruptPending = false;
    EMusicCommand m_State = eStop;
    std::vector<CMusicTrack> m_Tracks;
    int m_CurrentTrack = -1;
    int m_PlayingTrack = -1;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> m_MemoryCopies;
    bool m_bLoop = false;
    bool m_bFade = false;
    Clock m_Clock;
    FadeTimer m_FadeInTimer;
    FadeTimer m_FadeOutTimer;
    float m_FadeInTime = 1.0f;
    float m_FadeOutTime = 2.0f;
    unsigned m_MaxVolume = 100;
    unsigned m_MinVolume = 0;
    // Starts that left their track not playing, in a row.
    std::size_t m_FailedStarts = 0;
    // Starts that failed since the last Update: this frame's.
    std::size_t m_FailedStartsThisFrame = 0;
    // The next track's start waits for the next Update.
    bool m_bStartDeferred = false;
    // Rounds in a row in which no track started.
    std::size_t m_FailedRounds = 0;
    // Tracks that failed to open since the last pass's end, logged or not.
    std::size_t m_LoggedOpenFailures = 0;
    std::size_t m_UnloggedOpenFailures = 0;
    bool m_bRetryWait = false;
    FadeTimer m_RetryTimer;
};
