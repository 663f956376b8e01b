// Plays through OpenAL Soft.
#include "StreamQueue.h"

#include "AudioDevice.h"

#include <AL/al.h>

#include <deque>
#include <vector>

namespace
{
// Owns one OpenAL source and every buffer it has generated (m_Buffers). Each buffer is either in
// m_Free or queued on the source, and m_Queued keeps the queued buffers' byte sizes in the
// source's order so that Recycle can report how much was played.
class COpenAlStreamQueue : public IStreamQueue
{
public:
    // Two channels select 16-bit stereo and any other count selects mono; CreateStreamQueue only
    // passes 1 or 2.
    COpenAlStreamQueue(int channels, int rate) : m_Format(channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16), m_Rate(rate)
    {
    }

    bool Open()
    {
        if (!AcquireAudioDevice())
            return false;
        // This is set before the source is made, so the destructor still releases the device when
        // alGenSources fails after a successful acquire.
        m_bDevice = true;
        // Clears any earlier error so the check below sees only alGenSources.
        alGetError();
        alGenSources(1, &m_Source);
        if (alGetError() != AL_NO_ERROR) {
            m_Source = 0;
            return false;
        }
        // Music plays at the listener, whatever the listener does.
        alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
        // A zero rolloff keeps distance attenuation from changing the volume.
        alSourcef(m_Source, AL_ROLLOFF_FACTOR, 0.0f);
        alSource3f(m_Source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        return true;
    }

    ~COpenAlStreamQueue() override
    {
        if (m_Source) {
            alSourceStop(m_Source);
            // Detaches every queued buffer so the buffers can be deleted below.
            alSourcei(m_Source, AL_BUFFER, 0);
            alDeleteSources(1, &m_Source);
        }
        if (!m_Buffers.empty())
            alDeleteBuffers(static_cast<ALsizei>(m_Buffers.size()), m_Buffers.data());
        if (m_bDevice)
            ReleaseAudioDevice();
    }

    bool Queue(const void* pData, unsigned size) override
    {
        ALuint buffer = 0;
        // A taken-back buffer is reused first, and a new one is generated only when none is free,
        // so m_Buffers grows to the most buffers queued at once.
        if (!m_Free.empty()) {
            buffer = m_Free.back();
            m_Free.pop_back();
        } else {
            alGetError();
            alGenBuffers(1, &buffer);
            if (alGetError() != AL_NO_ERROR)
                return false;
            m_Buffers.push_back(buffer);
        }
        alGetError();
        alBufferData(buffer, m_Format, pData, static_cast<ALsizei>(size), m_Rate);
        alSourceQueueBuffers(m_Source, 1, &buffer);
        // One check covers both filling and queuing; a refused buffer goes back to the free list
        // and stays owned by m_Buffers.
        if (alGetError() != AL_NO_ERROR) {
            m_Free.push_back(buffer);
            return false;
        }
        m_Queued.push_back(size);
        return true;
    }

    std::uint64_t Recycle() override
    {
        ALint processed = 0;
        alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
        std::uint64_t bytes = 0;
        // Example: with three 4096-byte buffers queued and two played, this returns 8192 and
        // leaves one size in m_Queued. The empty check keeps the deque from underflowing if the
        // source reports more than it tracks.
        for (ALint i = 0; i < processed && !m_Queued.empty(); ++i) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(m_Source, 1, &buffer);
            m_Free.push_back(buffer);
            bytes += m_Queued.front();
            m_Queued.pop_front();
        }
        return bytes;
    }

    bool Play() override
    {
        alGetError();
        alSourcePlay(m_Source);
        return alGetError() == AL_NO_ERROR;
    }

    bool Stop() override
    {
        alGetError();
        // Rewound, not only stopped: buffers queued on a stopped source count
        // as played at once, so the next start's data would be taken back.
        alSourceRewind(m_Source);
        alSourcei(m_Source, AL_BUFFER, 0);
        // With the source detached, every buffer ever generated is free again.
        m_Free.assign(m_Buffers.begin(), m_Buffers.end());
        m_Queued.clear();
        return alGetError() == AL_NO_ERROR;
    }

    bool IsPlaying() override
    {
        ALint state = 0;
        alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }

    void SetGain(float gain) override { alSourcef(m_Source, AL_GAIN, gain); }

private:
    ALenum m_Format;
    ALsizei m_Rate;
    bool m_bDevice = false;
    ALuint m_Source = 0;
    std::vector<ALuint> m_Buffers;
    std::vector<ALuint> m_Free;
    // Bytes in each queued buffer, oldest first.
    std::deque<unsigned> m_Queued;
};

} // namespace

std::unique_ptr<IStreamQueue> CreateStreamQueue(int channels, int rate)
{
    if ((channels != 1 && channels != 2) || rate <= 0)
        return nullptr;
    auto pQueue = std::make_unique<COpenAlStreamQueue>(channels, rate);
    if (!pQueue->Open())
        return nullptr;
    return pQueue;
}
