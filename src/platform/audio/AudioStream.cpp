// Plays through OpenAL Soft.
#include "AudioStream.h"

#include <AL/al.h>

#include <algorithm>

// The PCM scratch holds one buffer's worth of interleaved samples, for example 8192 × 2 = 16384
// values for stereo. This is valid because m_pDecoder is declared before m_Pcm, so it is already
// set when m_Pcm is built.
CAudioStream::CAudioStream(std::unique_ptr<IPcmDecoder> pDecoder, bool* pOk)
    : m_pDecoder(std::move(pDecoder)), m_Pcm(static_cast<std::size_t>(kBufferFrames) * m_pDecoder->GetChannels())
{
    // Clears any earlier OpenAL error, so the check after alGenSources reports only this call.
    alGetError();
    alGenSources(1, &m_Source);
    if (alGetError() != AL_NO_ERROR) {
        m_Source = 0;
        *pOk = false;
        return;
    }
    alGenBuffers(kBufferCount, m_Buffers);
    // On failure the source is deleted and m_Source reset to 0, so the destructor's early return
    // frees nothing a second time.
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &m_Source);
        m_Source = 0;
        *pOk = false;
        return;
    }
    // Every buffer starts free; QueueFree takes them from the back.
    m_FreeBuffers.assign(m_Buffers, m_Buffers + kBufferCount);
    // Music plays at the listener, whatever the listener does.
    alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(m_Source, AL_ROLLOFF_FACTOR, 0.0f);
    alSource3f(m_Source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    *pOk = true;
}

CAudioStream::~CAudioStream()
{
    if (!m_Source)
        return;
    alSourceStop(m_Source);
    // Detaches the queued buffers first, because OpenAL refuses to delete buffers that a source
    // still holds.
    alSourcei(m_Source, AL_BUFFER, 0);
    alDeleteSources(1, &m_Source);
    alDeleteBuffers(kBufferCount, m_Buffers);
}

void CAudioStream::SetGain(float gain)
{
    alSourcef(m_Source, AL_GAIN, gain);
}

bool CAudioStream::Play(bool bRestart)
{
    if (m_bPlaying && !bRestart)
        return true;
    bool bRewound = false;
    // A decoder that has ended is rewound here, so playing again after the end starts from the
    // first frame.
    if (bRestart || m_bDecoderEnded) {
        if (!Rewind())
            return false;
        bRewound = true;
    }
    QueueFree();
    // It stood at its very end: nothing was left to play, so it starts over.
    if (m_QueuedFrames.empty() && !bRewound) {
        if (!Rewind())
            return false;
        QueueFree();
    }
    if (m_QueuedFrames.empty())
        return false;
    alSourcePlay(m_Source);
    m_bPlaying = true;
    return true;
}

void CAudioStream::Stop()
{
    // The source is stopped even when not playing, since Service clears m_bPlaying once the source
    // has drained.
    if (!m_bPlaying) {
        alSourceStop(m_Source);
        return;
    }
    // Stopping the source drops what it still held: the decoder goes back to
    // the frame heard last, so that playing on starts there.
    const std::uint64_t frame = GetPositionFrames();
    alSourceStop(m_Source);
    Unqueue(true);
    // If the seek fails, the stream is marked as ended, so the next Play rewinds.
    m_bDecoderEnded = !m_pDecoder->Seek(frame);
    m_PlayedFrames = frame;
    m_bPlaying = false;
}

bool CAudioStream::Rewind()
{
    alSourceStop(m_Source);
    Unqueue(true);
    if (!m_pDecoder->Rewind())
        return false;
    m_bDecoderEnded = false;
    m_PlayedFrames = 0;
    return true;
}

long CAudioStream::Decode()
{
    const int channels = m_pDecoder->GetChannels();
    long frames = 0;
    bool bRewound = false;
    // Fills up to one buffer. When looping, a short read at the end rewinds and keeps filling the
    // same buffer: with 3000 frames left, it reads 3000, gets 0, rewinds, then reads 5192 more.
    while (frames < kBufferFrames && !m_bDecoderEnded) {
        const long got = m_pDecoder->Read(m_Pcm.data() + frames * channels, kBufferFrames - frames);
        if (got > 0) {
            frames += got;
            bRewound = false;
            continue;
        }
        // A rewind that yields nothing at once is an empty or broken stream.
        if (m_bLoop && got == 0 && !bRewound && m_pDecoder->Rewind()) {
            bRewound = true;
            continue;
        }
        // Reached on an error (got < 0), on the end without looping, or on a failed or fruitless
        // rewind.
        m_bDecoderEnded = true;
    }
    return frames;
}

void CAudioStream::Unqueue(bool bAll)
{
    ALint processed = 0;
    if (bAll) {
        // Clearing AL_BUFFER unqueues everything, which OpenAL allows only on a stopped source;
        // every caller stops the source first.
        alSourcei(m_Source, AL_BUFFER, 0);
        m_FreeBuffers.assign(m_Buffers, m_Buffers + kBufferCount);
        m_QueuedFrames.clear();
        return;
    }
    alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed && !m_QueuedFrames.empty(); ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_Source, 1, &buffer);
        m_FreeBuffers.push_back(buffer);
        // Buffers finish oldest first, so the front count belongs to the buffer just unqueued.
        m_PlayedFrames += static_cast<std::uint64_t>(m_QueuedFrames.front());
        m_QueuedFrames.erase(m_QueuedFrames.begin());
    }
}

void CAudioStream::QueueFree()
{
    // Any channel count other than 2 is sent as mono 16-bit.
    const ALenum format = m_pDecoder->GetChannels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    while (!m_FreeBuffers.empty() && !m_bDecoderEnded) {
        const long frames = Decode();
        if (frames <= 0)
            break;
        const ALuint buffer = m_FreeBuffers.back();
        m_FreeBuffers.pop_back();
        // The byte count is frames × block align; for example, 8192 stereo frames give 32768
        // bytes.
        alBufferData(buffer, format, m_Pcm.data(), static_cast<ALsizei>(frames * GetBlockAlign()), m_pDecoder->GetRate());
        alSourceQueueBuffers(m_Source, 1, &buffer);
        m_QueuedFrames.push_back(frames);
    }
}

void CAudioStream::Service()
{
    if (!m_bPlaying)
        return;
    Unqueue(false);
    QueueFree();
    ALint state = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        return;
    if (!m_QueuedFrames.empty()) {
        // Ran dry before the end: the service came late. Play on.
        ++m_Underruns;
        alSourcePlay(m_Source);
    } else {
        // The source stopped with nothing queued: the decoder has ended, so the stream is over.
        m_bPlaying = false;
    }
}

bool CAudioStream::SetPositionBytes(std::uint64_t bytes)
{
    // For example, 176400 bytes of stereo (block align 4) is frame 44100. A total of 0 means the
    // length is unknown, and no bound check is made.
    const std::uint64_t frame = bytes / static_cast<std::uint64_t>(GetBlockAlign());
    const std::uint64_t total = m_pDecoder->GetTotalFrames();
    if (total > 0 && frame > total)
        return false;
    alSourceStop(m_Source);
    Unqueue(true);
    if (!m_pDecoder->Seek(frame)) {
        m_bDecoderEnded = true;
        return false;
    }
    m_bDecoderEnded = false;
    m_PlayedFrames = frame;
    // Only a playing stream refills and restarts; a stopped one waits at the new frame for Play.
    if (m_bPlaying) {
        QueueFree();
        alSourcePlay(m_Source);
    }
    return true;
}

std::uint64_t CAudioStream::GetPositionFrames() const
{
    ALint offset = 0;
    alGetSourcei(m_Source, AL_SAMPLE_OFFSET, &offset);
    // Adds the source's offset into its current queue to the frames of the buffers already
    // unqueued.
    const std::uint64_t frames = m_PlayedFrames + static_cast<std::uint64_t>(std::max(offset, 0));
    const std::uint64_t total = m_pDecoder->GetTotalFrames();
    if (total == 0)
        return frames;
    // A looping stream wraps, so with a total of 1000, frame 2500 reads as 500. Otherwise the
    // position stops at the end.
    return m_bLoop ? frames % total : std::min(frames, total);
}

std::uint64_t CAudioStream::GetPositionBytes() const
{
    return GetPositionFrames() * static_cast<std::uint64_t>(GetBlockAlign());
}
