#include "OggStream.h"

#include "AudioLog.h"
#include "DirectSoundSetup.h"
#include "OggSoundRead.h"

COggStream::COggStream(bool bFeederThread) : m_bFeederThread(bFeederThread)
{
}

COggStream::~COggStream()
{
    // The feeder may be inside a read or a wait: it ends before anything it
    // uses goes.
    m_Thread.Quit();
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_State = eUninitialised;
    if (m_pRing)
        m_pRing->Stop();
    m_pReader.reset();
    m_pRing.reset();
}

bool COggStream::Init()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Chunk.assign(kChunkSize, 0);
    m_State = eStopped;
    return true;
}

bool COggStream::Open(const Ogre::DataStreamPtr& stream)
{
    auto pReader = std::make_unique<COggSoundRead>();
    const HRESULT result = pReader->Open(stream);
    if (result < 0) {
        LogAudio("m_pOggStream->Open FAILED: %x", static_cast<unsigned>(result));
        return false;
    }
    auto pRing = std::make_unique<DirectSoundStream>();
    if (!pRing->Create(GetDirectSound(), pReader->GetFormat()))
        return false;
    return Open(std::move(pReader), std::move(pRing));
}

bool COggStream::Open(std::unique_ptr<CSoundRead> pReader, std::unique_ptr<DirectSoundStream> pRing)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_pReader = std::move(pReader);
    m_pRing = std::move(pRing);
    return m_pReader && m_pRing;
}

bool COggStream::FeedChunk(unsigned size)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_pReader || !m_pRing || size > m_Chunk.size() || m_pRing->GetAvailableSize() < size)
        return false;
    unsigned read = 0;
    if (m_pReader->GetRemainingSamples() > 0) {
        if (!ReadChunk(size, &read))
            return false;
        if (read > 0)
            return m_pRing->AddSoundData(m_Chunk.data(), read);
        // Damaged data can end the decoder short of its stated length: that is
        // the end too, or the feeder would fail on it until it gave up.
    }
    if (!m_bLoop) {
        m_pRing->SetMoreToCome(false);
        m_pRing->AddSilence(0.1f);
        m_State = eDraining;
        return true;
    }
    m_pReader->Reset();
    if (!ReadChunk(size, &read))
        return false;
    return m_pRing->AddSoundData(m_Chunk.data(), read);
}

bool COggStream::ReadChunk(unsigned size, unsigned* pRead)
{
    const HRESULT result = m_pReader->Read(size, m_Chunk.data(), pRead);
    if (result < 0) {
        LogAudio("m_pOggStream->Read FAILED: %x", static_cast<unsigned>(result));
        return false;
    }
    return true;
}

bool COggStream::Play(bool bLoop)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // A feeder that ended after failing chunks would leave the track playing
    // for ever: report it as not started, so the player moves on.
    if (!m_pReader || !m_pRing || m_bFeederEnded)
        return false;
    if (IsPlaying())
        Stop();
    m_pReader->Reset();
    m_bLoop = bLoop;
    m_State = bLoop ? ePlayingLooped : ePlayingOnce;
    m_pRing->SetMoreToCome(true);
    // A failed priming chunk does not stop the start. (A track shorter than
    // the priming is draining after it.)
    FeedChunk(kChunkSize);
    FeedChunk(kChunkSize);
    m_bStartPending = true;
    if (m_bFeederThread)
        m_Thread.Wake();
    return true;
}

bool COggStream::Stop()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_pReader || !m_pRing)
        return false;
    // A ring still waiting for its start holds the last priming: it goes too.
    if (m_bStartPending)
        m_pRing->Discard();
    else
        m_pRing->Stop();
    const HRESULT result = m_pReader->Reset();
    if (result < 0)
        LogAudio("m_pOggStream->Reset FAILED: %x", static_cast<unsigned>(result));
    m_bStartPending = false;
    m_State = eStopped;
    return true;
}

bool COggStream::SetVolume(int percent)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_pRing)
        return false;
    m_pRing->SetVolume(percent);
    return true;
}

void COggStream::ToggleMute()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (m_pRing)
        m_pRing->ToggleMute();
}

bool COggStream::IsPlaying() const
{
    const int state = m_State;
    return state == ePlayingOnce || state == eDraining || state == ePlayingLooped;
}

bool COggStream::IsStarted()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return IsPlaying() && !m_bStartPending;
}

float COggStream::GetDuration()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_pReader)
        return 0.0f;
    const WAVEFORMATEX format = m_pReader->GetFormat();
    return format.nAvgBytesPerSec ? static_cast<float>(m_pReader->GetSize()) / format.nAvgBytesPerSec : 0.0f;
}

float COggStream::GetPosition()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_pReader)
        return 0.0f;
    const WAVEFORMATEX format = m_pReader->GetFormat();
    if (!format.nBlockAlign || !format.nSamplesPerSec)
        return 0.0f;
    const std::int64_t total = static_cast<std::int64_t>(m_pReader->GetSize() / format.nBlockAlign);
    return static_cast<float>(total - m_pReader->GetRemainingSamples()) / format.nSamplesPerSec;
}

void COggStream::EndAfterFailures()
{
    LogAudio("OggStream::Run NumFails >= 10");
    m_pRing->Stop();
    const HRESULT result = m_pReader->Reset();
    if (result < 0)
        LogAudio("m_pOggStream->Reset FAILED: %x", static_cast<unsigned>(result));
    m_State = eStopped;
    m_bFeederEnded = true;
}

COggStream::EStep COggStream::Step()
{
    if (!IsPlaying())
        return EStep::Park;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        if (!m_pReader || !m_pRing)
            return EStep::Park;
    }
    // Chunk by chunk, so Stop and Play need not wait for a whole pass; a
    // state changed in between ends the pass.
    for (;;) {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        const int state = m_State;
        if ((state != ePlayingOnce && state != ePlayingLooped) || m_pRing->GetAvailableSize() <= kLowWater ||
            m_Thread.IsQuitting())
            break;
        if (FeedChunk(kChunkSize)) {
            m_Fails = 0;
        } else if (++m_Fails >= kMaxFails) {
            EndAfterFailures();
            return EStep::Ended;
        }
    }
    // Under the lock, so a Play in between is never taken for the end.
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (m_bStartPending && IsPlaying()) {
        m_bStartPending = false;
        // A ring that cannot start would hold the list on a silent track.
        if (!m_pRing->Play())
            m_State = eStopped;
    }
    // Only the end of the reader's data ends the track: a dry ring before it
    // plays on with the next chunk.
    if (m_State == eDraining && !m_pRing->IsPlaying())
        m_State = eStopped;
    return IsPlaying() ? EStep::Sleep : EStep::Park;
}

void COggStream::Run()
{
    for (;;) {
        switch (Step()) {
        case EStep::Park:
            if (!m_Thread.Park())
                return;
            break;
        case EStep::Sleep:
            if (!m_Thread.Sleep(10))
                return;
            break;
        case EStep::Ended:
            return;
        }
    }
}
