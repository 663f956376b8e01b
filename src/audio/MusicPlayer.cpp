/*
 * Turns Play and Stop into short command sequences in a deque that RunQueue works through one
 * entry at a time. Each entry becomes m_State, and its wait holds the queue until RunQueue clears
 * it. Tracks are appended with a back end chosen when they are added: the audio library's stream
 * when it is usable, otherwise an Ogg stream for in-memory data or DirectShow for files, each
 * wrapped in CFallbackTrack. The lazy variant defers the open until the track starts. eNext
 * advances m_CurrentTrack and queues the next start, but pauses kRetryPause after a round in which
 * every start failed, and defers to the next Update once a frame has used up its failed starts.
 * Fades step FadeTimers on the injected clock and blend m_MinVolume with m_MaxVolume.
 */
#include "MusicPlayer.h"

#include "AudioLog.h"
#include "DirectShowObject.h"
#include "OggStream.h"

#include "Engine/util/EngineLog.h"

#include "platform/paths.h"

#include <string>

namespace
{
// A fallback back end (the Ogg stream, the file player) as a track plays it.
template <typename T> class CFallbackTrack : public IMusicBackend
{
public:
    explicit CFallbackTrack(std::unique_ptr<T> pObject) : m_pObject(std::move(pObject)) {}
    void Play(bool bLoop) override { m_pObject->Play(bLoop); }
    void Stop() override { m_pObject->Stop(); }
    // The wrapped object reports volume success as a bool, which becomes S_OK or E_FAIL to fit the
    // interface.
    HRESULT SetVolume(int percent) override { return m_pObject->SetVolume(percent) ? S_OK : E_FAIL; }
    void ToggleMute() override { m_pObject->ToggleMute(); }
    bool IsPlaying() override { return m_pObject->IsPlaying(); }
    float GetPosition() override { return m_pObject->GetPosition(); }
    float GetDuration() override { return m_pObject->GetDuration(); }

private:
    std::unique_ptr<T> m_pObject;
};
} // namespace

// The library is bound first so that the AddTrack calls can ask whether it is usable. Both fade
// timers take the clock's current reading, or stay unstarted when there is no clock or no reading.
CMusicPlayer::CMusicPlayer(Clock clock) : m_Clock(std::move(clock))
{
    m_Bass.Bind();
    RestartTimer(m_FadeInTimer);
    RestartTimer(m_FadeOutTimer);
}

// The tracks go before the memory copies because library streams read from those copies while they
// exist.
CMusicPlayer::~CMusicPlayer()
{
    if (m_PlayingTrack != -1)
        m_Tracks[static_cast<std::size_t>(m_PlayingTrack)].Stop();
    m_Tracks.clear();
    m_MemoryCopies.clear();
}

// Returns false only when the library made no stream and either the backend code is not 1 or the
// Ogg stream fails to initialise or open.
bool CMusicPlayer::AddTrack(const Ogre::DataStreamPtr& stream, int backend, int minVolume, int maxVolume)
{
    std::unique_ptr<IMusicBackend> pBackend;
    if (m_Bass.IsUsable()) {
        auto pCopy = std::make_unique<std::vector<std::uint8_t>>(stream->size());
        // The copy is sized to the stream's stated size and then shrunk to the bytes actually
        // read, e.g. a stated 4096 with 4000 read leaves 4000.
        pCopy->resize(stream->read(pCopy->data(), pCopy->size()));
        pBackend = m_Bass.CreateStream(pCopy->data(), pCopy->size(), stream->getName());
        // The stream reads the copy for as long as it exists.
        m_MemoryCopies.push_back(std::move(pCopy));
    }
    if (!pBackend) {
        if (backend != 1)
            return false;
        // The library read the stream for its copy: the fallback starts over.
        stream->seek(0);
        auto pOgg = std::make_unique<COggStream>();
        if (!pOgg->Init() || !pOgg->Open(stream))
            return false;
        pBackend = std::make_unique<CFallbackTrack<COggStream>>(std::move(pOgg));
    }
    AddTrack(std::move(pBackend), minVolume, maxVolume);
    return true;
}

// The library stream is tried first, and DirectShow only when the backend code is 2. Null means no
// back end could open the path.
std::unique_ptr<IMusicBackend> CMusicPlayer::OpenTrackFile(const WString& path, int backend)
{
    std::unique_ptr<IMusicBackend> pBackend;
    if (m_Bass.IsUsable())
        pBackend = m_Bass.CreateStream(path);
    if (!pBackend) {
        if (backend != 2)
            return nullptr;
        auto pFile = std::make_unique<DirectShowObject>();
        if (!pFile->Init() || !pFile->Open(path))
            return nullptr;
        pBackend = std::make_unique<CFallbackTrack<DirectShowObject>>(std::move(pFile));
    }
    return pBackend;
}

bool CMusicPlayer::AddTrackFile(const WString& path, int backend, int minVolume, int maxVolume)
{
    std::unique_ptr<IMusicBackend> pBackend = OpenTrackFile(path, backend);
    if (!pBackend)
        return false;
    AddTrack(std::move(pBackend), minVolume, maxVolume);
    return true;
}

bool CMusicPlayer::AddTrackFileWhenPlayed(const WString& path, int backend, int minVolume, int maxVolume)
{
    // Checked now, when the list is read: without the library, only backend code 2 leaves any back
    // end that could ever play the file.
    if (!m_Bass.IsUsable() && backend != 2)
        return false;
    AddTrack(
        [this, path, backend]() -> std::unique_ptr<IMusicBackend> {
            // What was a file when the list was read may be a pipe or a
            // device by now: opening one of those would never end.
            const std::string utf8 = Utf16ToUtf8(path);
            if (!IsRegularFile(utf8)) {
                // FileExists only chooses the wording, telling a path that exists but is no
                // regular file from one that is gone.
                LogAudioLine("Music: " + utf8 + (FileExists(utf8) ? " is not a regular file" : " does not exist") +
                             "; skipped");
                return nullptr;
            }
            return OpenTrackFile(path, backend);
        },
        minVolume, maxVolume);
    return true;
}

void CMusicPlayer::AddTrack(std::unique_ptr<IMusicBackend> pBackend, int minVolume, int maxVolume)
{
    AppendTrack(CMusicTrack(std::move(pBackend)), minVolume, maxVolume);
}

void CMusicPlayer::AddTrack(CMusicTrack::Opener open, int minVolume, int maxVolume)
{
    AppendTrack(CMusicTrack(std::move(open)), minVolume, maxVolume);
}

void CMusicPlayer::AppendTrack(CMusicTrack track, int minVolume, int maxVolume)
{
    // The range is set first, because SetVolume(0) maps through it: a range of 20 to 80 gives the
    // back end 20.
    track.SetRange(minVolume, maxVolume);
    // The back end starts at the track's minimum.
    track.SetVolume(0);
    m_Tracks.push_back(std::move(track));
}

// An interrupt entry (1) drops every non-interrupt entry between the front and itself, so [ePlay
// 0, eWaiting 0] plus eNothing 1 leaves only [eNothing 1]. The pending flag lets RunQueue take it
// even while a wait state holds.
void CMusicPlayer::QueueCommand(EMusicCommand command, int interrupt)
{
    m_Queue.push_back({command, interrupt});
    if (interrupt != 1)
        return;
    while (!m_Queue.empty() && m_Queue.front().interrupt == 0)
        m_Queue.pop_front();
    m_bInterruptPending = true;
}

// An explicit Play clears a retry pause, a deferred start and the run of failed starts, so the
// start is queued at once.
void CMusicPlayer::Play(bool bLoop, bool bFade)
{
    m_bRetryWait = false;
    m_bStartDeferred = false;
    m_FailedStarts = 0;
    QueueStart(bLoop, bFade);
}

void CMusicPlayer::QueueStart(bool bLoop, bool bFade)
{
    if (m_Tracks.empty()) {
        RunQueue();
        return;
    }
    // The first start picks track 0; later starts keep whatever track eNext chose.
    if (m_CurrentTrack == -1)
        m_CurrentTrack = 0;
    m_bLoop = bLoop;
    m_bFade = bFade;
    QueueCommand(eNothing, 1);
    const EMusicCommand start = bLoop ? ePlayContinuous : ePlay;
    // A played-once track ends with a wait, a stop and eNext, which moves on through the list. A
    // looped sequence ends at max volume, or at the fade-out wait when fading, and has no stop or
    // next.
    if (!bFade) {
        for (EMusicCommand command : {eMinVolume, start, eMaxVolume})
            QueueCommand(command, 0);
        if (!bLoop)
            for (EMusicCommand command : {eWaiting, eStop, eNext})
                QueueCommand(command, 0);
    } else {
        for (EMusicCommand command : {eMinVolume, start, eFadeIn, eMaxVolume, eWaitingForFadeOut})
            QueueCommand(command, 0);
        if (!bLoop)
            for (EMusicCommand command : {eFadeOut, eMinVolume, eStop, eNext})
                QueueCommand(command, 0);
    }
    RunQueue();
}

void CMusicPlayer::Stop(bool bFade)
{
    // Stop queues nothing outside a waiting state. Its interrupt discards the rest of a
    // played-once sequence, eNext included, so the list stops here.
    if (m_State != eWaiting && m_State != eWaitingForFadeOut)
        return;
    QueueCommand(eNothing, 1);
    if (bFade) {
        QueueCommand(eFadeOut, 0);
        QueueCommand(eMinVolume, 0);
    }
    QueueCommand(eStop, 0);
    RunQueue();
}

void CMusicPlayer::SetVolume(unsigned percent)
{
    // Stored as the target for later eMaxVolume commands and fades; it is also applied to the
    // playing track now, mapped through that track's range.
    m_MaxVolume = percent;
    if (m_PlayingTrack != -1)
        m_Tracks[static_cast<std::size_t>(m_PlayingTrack)].SetVolume(static_cast<int>(percent));
}

void CMusicPlayer::ToggleMute()
{
    // Unopened opener tracks keep the flag and apply it when their back end opens.
    for (CMusicTrack& track : m_Tracks)
        track.ToggleMute();
}

void CMusicPlayer::RestartTimer(FadeTimer& timer)
{
    const std::optional<float> now = m_Clock ? m_Clock() : std::nullopt;
    // The timer counts as started only if the clock gives a reading now; otherwise StepTimer takes
    // its first reading as the start.
    timer.elapsed = 0.0f;
    timer.bStarted = now.has_value();
    timer.lastTime = now.value_or(0.0f);
}

float CMusicPlayer::StepTimer(FadeTimer& timer)
{
    // Without a clock no time passes.
    const std::optional<float> now = m_Clock ? m_Clock() : std::nullopt;
    if (!now)
        return timer.elapsed;
    if (!timer.bStarted) {
        timer.lastTime = *now;
        timer.bStarted = true;
    }
    // Elapsed grows by the clock's change times rate: readings of 5.0 and then 5.25 at rate 1 add
    // 0.25.
    timer.elapsed += (*now - timer.lastTime) * timer.rate;
    timer.lastTime = *now;
    return timer.elapsed;
}

void CMusicPlayer::StartTrack(bool bLoop)
{
    // Set before the start so that eStop and the waits address this track even when its start
    // fails.
    m_PlayingTrack = m_CurrentTrack;
    CMusicTrack& track = m_Tracks[static_cast<std::size_t>(m_PlayingTrack)];
    // A list of thousands of broken entries, or one that keeps failing round
    // after round, must not fill the log.
    const bool bWasFailing = track.HasFailedToOpen();
    const bool bQuiet = bWasFailing || m_LoggedOpenFailures >= kLoggedOpenFailures;
    {
        const CAudioLogMute mute(bQuiet);
        track.Play(bLoop);
    }
    // Only a new failure is counted. It goes to the unlogged count when the log was muted: with 20
    // already logged in this pass, the 21st new failure is unlogged.
    if (track.HasFailedToOpen() && !bWasFailing)
        ++(bQuiet ? m_UnloggedOpenFailures : m_LoggedOpenFailures);
    if (track.IsPlaying()) {
        m_FailedStarts = 0;
        m_FailedRounds = 0;
    } else {
        ++m_FailedStarts;
        ++m_FailedStartsThisFrame;
    }
    // eNothing lets the queue go straight on to the next entry.
    m_State = eNothing;
}

// Runs when eNext wraps to track 0 and when a round fails. It zeroes both counts, so the next pass
// may log kLoggedOpenFailures again.
void CMusicPlayer::LogUnloggedOpenFailures()
{
    if (m_UnloggedOpenFailures > 0)
        EngineLog("Music: … and " + std::to_string(m_UnloggedOpenFailures) + " more tracks could not be opened");
    m_LoggedOpenFailures = 0;
    m_UnloggedOpenFailures = 0;
}

// RunQueue has already made the command the state. Cases that set eNothing let the queue continue
// at once. eFadeIn, eFadeOut and the waits keep their state until RunQueue clears it, and ePause
// holds until an interrupt.
void CMusicPlayer::Execute(EMusicCommand command)
{
    CMusicTrack* pPlaying = m_PlayingTrack != -1 ? &m_Tracks[static_cast<std::size_t>(m_PlayingTrack)] : nullptr;
    switch (command) {
    case eStop:
        if (pPlaying)
            pPlaying->Stop();
        // For an opener track, Stop also releases its back end.
        m_PlayingTrack = -1;
        m_State = eNothing;
        break;
    case ePlay:
    case ePlayContinuous:
        StartTrack(command == ePlayContinuous);
        break;
    case eMinVolume:
    case eMaxVolume:
        if (pPlaying)
            pPlaying->SetVolume(static_cast<int>(command == eMinVolume ? m_MinVolume : m_MaxVolume));
        m_State = eNothing;
        break;
    case eFadeIn:
        RestartTimer(m_FadeInTimer);
        break;
    case eFadeOut:
        RestartTimer(m_FadeOutTimer);
        break;
    case eNext:
        // Wraps around: with 3 tracks, 2 becomes 0, which marks the end of a pass.
        m_CurrentTrack = (m_CurrentTrack + 1) % static_cast<int>(m_Tracks.size());
        m_State = eNothing;
        if (m_CurrentTrack == 0)
            LogUnloggedOpenFailures();
        // Entries already queued take over, and no next start is added.
        if (!m_Queue.empty())
            break;
        if (m_FailedStarts >= m_Tracks.size()) {
            // Every track refused to start: try again later, not every other
            // frame. Said the first time, then after 10, 100, ... rounds.
            LogUnloggedOpenFailures();
            ++m_FailedRounds;
            // power becomes the smallest power of ten at or above the round count. Round 10 gives
            // power 10 and logs, while round 11 gives 100 and does not.
            std::size_t power = 1;
            while (power < m_FailedRounds)
                power *= 10;
            if (m_FailedRounds == power) {
                std::string line = "Music: none of the " + std::to_string(m_Tracks.size()) + " tracks could be started";
                if (m_FailedRounds > 1)
                    line += " in " + std::to_string(m_FailedRounds) + " rounds";
                EngineLog(line + "; trying again in " + FormatInt(static_cast<std::int64_t>(kRetryPause)) + " s");
            }
            m_FailedStarts = 0;
            m_bRetryWait = true;
            RestartTimer(m_RetryTimer);
            break;
        }
        if (m_FailedStartsThisFrame >= kFailedStartsPerFrame) {
            // A start fails at once, so a list of unplayable entries would
            // otherwise be tried through in this one frame.
            m_bStartDeferred = true;
            break;
        }
        QueueStart(m_bLoop, m_bFade);
        break;
    case ePause:
    case eWaiting:
    case eWaitingForFadeOut:
    case eNothing:
        break;
    }
}

void CMusicPlayer::Update()
{
    // The count is zeroed after the run, so failed starts from this run and from any Play or Stop
    // before it share one frame's allowance.
    RunQueue();
    m_FailedStartsThisFrame = 0;
}

void CMusicPlayer::RunQueue()
{
    // Nothing runs until a start has picked a track.
    if (m_CurrentTrack == -1)
        return;
    if (m_bRetryWait) {
        // With no clock reading, StepTimer never advances, so the pause does not end.
        if (StepTimer(m_RetryTimer) < kRetryPause)
            return;
        m_bRetryWait = false;
        QueueStart(m_bLoop, m_bFade);
        return;
    }
    // Where the last frame's eNext left off.
    if (m_bStartDeferred) {
        m_bStartDeferred = false;
        QueueStart(m_bLoop, m_bFade);
    }

    for (;;) {
        if (!m_bInterruptPending && m_State != eNothing) {
            // A failed start leaves nothing playing, so eWaiting ends here. The break leaves the
            // following entries for the next run.
            if (m_State == eWaiting && (m_PlayingTrack == -1 || !m_Tracks[static_cast<std::size_t>(m_PlayingTrack)].IsPlaying()))
                m_State = eNothing;
            break;
        }
        if (!m_bInterruptPending && m_Queue.empty())
            break;
        const QueueEntry entry = m_Queue.front();
        m_Queue.pop_front();
        // Recomputed from the new front: an interrupt queued behind this entry lets the loop pass
        // any wait the entry sets.
        m_bInterruptPending = !m_Queue.empty() && m_Queue.front().interrupt == 1;
        m_State = entry.command;
        Execute(entry.command);
    }

    CMusicTrack* pPlaying = m_PlayingTrack != -1 ? &m_Tracks[static_cast<std::size_t>(m_PlayingTrack)] : nullptr;
    if (m_State == eWaitingForFadeOut) {
        if (!pPlaying || !pPlaying->IsPlaying())
            m_State = eNothing;
        else if (pPlaying->GetPosition() > pPlaying->GetDuration() - m_FadeOutTime)
            m_State = eNothing;
    }
    if (m_State == eFadeIn && pPlaying) {
        const float elapsed = StepTimer(m_FadeInTimer);
        if (elapsed >= m_FadeInTime) {
            m_State = eNothing;
        } else {
            // t runs from 0 to 1 over m_FadeInTime: 0.5 s into a 1 s fade from 0 to 100 gives 50,
            // mapped again through the track's range.
            const float t = elapsed / m_FadeInTime;
            const float volume = (1.0f - t) * static_cast<float>(m_MinVolume) + t * static_cast<float>(m_MaxVolume);
            pPlaying->SetVolume(static_cast<int>(static_cast<unsigned>(volume)));
        }
    }
    if (m_State == eFadeOut && pPlaying) {
        const float elapsed = StepTimer(m_FadeOutTimer);
        if (elapsed >= m_FadeOutTime) {
            m_State = eNothing;
        } else {
            const float t = elapsed / m_FadeOutTime;
            // Reversed blend: 0.5 s into a 2 s fade-out from 100 to 0 gives t 0.25 and volume 75.
            const float volume = t * static_cast<float>(m_MinVolume) + (1.0f - t) * static_cast<float>(m_MaxVolume);
            pPlaying->SetVolume(static_cast<int>(static_cast<unsigned>(volume)));
        }
    }
}
