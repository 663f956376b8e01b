// Samples: a sound decoded whole into one OpenAL buffer, played by one source
// (its channel). A plain sample's source sits at the listener and never fades
// with distance; a 3D one sits in world space under the inverse-distance-
// clamped model. Everything here runs under the library's lock but the
// decoding of a sample's data.
#include "AudioDecoder.h"
#include "AudioLibraryInternal.h"

#include "platform/diag.h"

#include <AL/al.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace
{
// Angles of 360 make no cone. A mode or angle of -1 passed to Merge keeps the value as it is.
struct Attributes3D
{
    int mode = BASS_3DMODE_NORMAL;
    // OpenAL's own defaults: no fading nearer than 1, no limit further out.
    float minDistance = 1.0f;
    float maxDistance = FLT_MAX;
    int innerAngle = 360;
    int outerAngle = 360;
    float outerVolume = 1.0f;
};

// A sample has at most one channel; a channel value of 0 means none has been made yet.
struct Sample
{
    ALuint buffer = 0;
    bool b3D = false;
    bool bLoop = false;
    Attributes3D attributes;
    HCHANNEL channel = 0;
};

struct Channel
{
    ALuint source = 0;
    bool b3D = false;
    Attributes3D attributes;
    // The position is kept so that Push3D can send it again when the mode or rolloff changes.
    BASS_3DVECTOR position{};
};

struct SampleState
{
    std::map<HSAMPLE, Sample> samples;
    std::map<HCHANNEL, Channel> channels;
    // The rolloff for 3D channels. It starts at 1 and goes back to 1 on release.
    float rolloff = 1.0f;
};

SampleState& Samples()
{
    // Built on first use and shared by every call in this file.
    static SampleState* pState = new SampleState; // never destroyed, as the library's own state
    return *pState;
}

constexpr long kDecodeFrames = 8192;

// False with the error set when the data is damaged or holds nothing.
bool DecodeAll(IPcmDecoder& decoder, std::vector<std::int16_t>* pPcm)
{
    const int channels = decoder.GetChannels();
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(kDecodeFrames * channels));
    for (;;) {
        // A negative read is damage; a read of 0 ends the loop.
        const long frames = decoder.Read(chunk.data(), kDecodeFrames);
        if (frames < 0)
            return AudioFail(BASS_ERROR_FILEFORM);
        if (frames == 0)
            break;
        // Copies only frames × channels values, because the last read is usually short.
        pPcm->insert(pPcm->end(), chunk.begin(), chunk.begin() + frames * channels);
    }
    if (pPcm->empty())
        return AudioFail(BASS_ERROR_FILEFORM);
    return true;
}

std::vector<std::int16_t> MixDownToMono(const std::vector<std::int16_t>& stereo)
{
    std::vector<std::int16_t> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = static_cast<std::int16_t>((static_cast<int>(stereo[2 * i]) + stereo[2 * i + 1]) / 2);
    return mono;
}

// False with the error set for values outside their ranges; leaves a unchanged then.
bool Merge(Attributes3D& a, int mode, float minDistance, float maxDistance, int innerAngle, int outerAngle,
           float outerVolume)
{
    // All values are checked before any is stored. -1 means "keep", as do any distance of zero or
    // less and any negative outer volume.
    if (mode < -1 || mode > BASS_3DMODE_OFF || innerAngle < -1 || innerAngle > 360 || outerAngle < -1 ||
        outerAngle > 360 || outerVolume > 1.0f)
        return AudioFail(BASS_ERROR_ILLPARAM);
    if (mode >= 0)
        a.mode = mode;
    if (minDistance > 0.0f)
        a.minDistance = minDistance;
    if (maxDistance > 0.0f)
        a.maxDistance = maxDistance;
    if (innerAngle >= 0)
        a.innerAngle = innerAngle;
    if (outerAngle >= 0)
        a.outerAngle = outerAngle;
    if (outerVolume >= 0.0f)
        a.outerVolume = outerVolume;
    return true;
}

// A 3D channel's attributes and position to its source. With 3D off the
// sound plays at the listener, as a plain one does.
void Push3D(const Channel& channel, float rolloff)
{
    const Attributes3D& a = channel.attributes;
    const bool bOff = a.mode == BASS_3DMODE_OFF;
    // Any mode other than normal places the source relative to the listener; off also zeroes its
    // rolloff and position below.
    alSourcei(channel.source, AL_SOURCE_RELATIVE, a.mode != BASS_3DMODE_NORMAL ? AL_TRUE : AL_FALSE);
    alSourcef(channel.source, AL_ROLLOFF_FACTOR, bOff ? 0.0f : rolloff);
    alSourcef(channel.source, AL_REFERENCE_DISTANCE, a.minDistance);
    alSourcef(channel.source, AL_MAX_DISTANCE, a.maxDistance);
    alSourcef(channel.source, AL_CONE_INNER_ANGLE, static_cast<float>(a.innerAngle));
    alSourcef(channel.source, AL_CONE_OUTER_ANGLE, static_cast<float>(a.outerAngle));
    alSourcef(channel.source, AL_CONE_OUTER_GAIN, a.outerVolume);
    if (bOff)
        alSource3f(channel.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    else
        alSource3f(channel.source, AL_POSITION, channel.position.x, channel.position.y, channel.position.z);
}

// Null with the error set: the library is down or the handle is unknown.
template <typename T> T* Find(std::map<DWORD, T>& items, DWORD handle)
{
    // The library's state is checked first, so a call after BASS_Free reports INIT rather than an
    // unknown handle.
    if (!IsAudioLibraryInitialisedLocked()) {
        AudioFail(BASS_ERROR_INIT);
        return nullptr;
    }
    const auto found = items.find(handle);
    if (found == items.end()) {
        AudioFail(BASS_ERROR_HANDLE);
        return nullptr;
    }
    return &found->second;
}

Channel* FindChannel(DWORD handle)
{
    return Find(Samples().channels, handle);
}

Sample* FindSample(DWORD handle)
{
    return Find(Samples().samples, handle);
}

ALint SourceState(ALuint source)
{
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

void DeleteChannel(HCHANNEL handle)
{
    // An unknown handle is ignored, including 0 from a sample that never got a channel.
    const auto found = Samples().channels.find(handle);
    if (found == Samples().channels.end())
        return;
    alSourceStop(found->second.source);
    alSourcei(found->second.source, AL_BUFFER, 0);
    alDeleteSources(1, &found->second.source);
    Samples().channels.erase(found);
}
} // namespace

HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max, DWORD flags)
{
    {
        // The lock is held only for this check, then released while decoding, and taken again
        // before touching OpenAL.
        std::lock_guard<std::mutex> lock(AudioLibraryMutex());
        if (!IsAudioLibraryInitialisedLocked())
            return AudioFail(BASS_ERROR_INIT);
    }
    // The sounds come from the engine's resource groups, so only memory is read.
    if (!mem)
        return AudioFail(BASS_ERROR_NOTAVAIL);
    if (!file || length == 0 || max == 0)
        return AudioFail(BASS_ERROR_ILLPARAM);
    // Decoded without the lock: the streams and the other sounds play on meanwhile.
    int error = BASS_ERROR_FILEFORM;
    // Plug-ins add formats to streams only, as with the library this stands for.
    const std::unique_ptr<IPcmDecoder> pDecoder =
        OpenPcmDecoder(static_cast<const unsigned char*>(file) + offset, length, PcmDecoderOptions{}, &error);
    if (!pDecoder)
        return AudioFail(error);
    std::vector<std::int16_t> pcm;
    if (!DecodeAll(*pDecoder, &pcm))
        return FALSE;
    const bool b3D = (flags & BASS_SAMPLE_3D) != 0;
    int channels = pDecoder->GetChannels();
    if (b3D && channels == 2) {
        // OpenAL places mono sources only; a stereo one would play unplaced.
        PlatformLog("Audio: a stereo sound loaded for 3D is mixed down to mono");
        pcm = MixDownToMono(pcm);
        channels = 1;
    }
    // alBufferData takes its size as an ALsizei, so data too large for an int is refused before it
    // is sent.
    if (pcm.size() * sizeof(std::int16_t) > static_cast<std::size_t>(INT_MAX))
        return AudioFail(BASS_ERROR_MEM);

    std::lock_guard<std::mutex> lock(AudioLibraryMutex());
    // BASS_Free may have come in between.
    if (!IsAudioLibraryInitialisedLocked())
        return AudioFail(BASS_ERROR_INIT);
    Sample sample;
    sample.b3D = b3D;
    sample.bLoop = (flags & BASS_SAMPLE_LOOP) != 0;
    alGetError();
    alGenBuffers(1, &sample.buffer);
    if (alGetError() != AL_NO_ERROR)
        return AudioFail(BASS_ERROR_MEM);
    alBufferData(sample.buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(std::int16_t)), pDecoder->GetRate());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &sample.buffer);
        return AudioFail(BASS_ERROR_MEM);
    }
    const HSAMPLE handle = NewAudioHandleLocked();
    Samples().samples.emplace(handle, sample);
    AudioSucceed();
    return handle;
}

BOOL BASS_SampleFree(HSAMPLE handle)
{
    std::lock_guard<std::mutex> lock(AudioLibraryMutex());
    Sample* pSample = FindSample(handle);
    if (!pSample)
        return FALSE;
    // The channel goes first because its source still holds the buffer.
    DeleteChannel(pSample->channel);
    alDeleteBuffers(1, &pSample->buffer);
    Samples().samples.erase(handle);
    return AudioSucceed();
}

HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew)
{
    std::lock_guard<std::mutex> lock(AudioLibraryMutex());
    Sample* pSample = FindSample(handle);
    if (!pSample)
        return 0;
    // Each sample has a single channel. Asking again returns that channel, unless onlynew is set,
    // which fails with NOCHAN.
    if (pSample->channel) {
        if (onlynew)
            return AudioFail(BASS_ERROR_NOCHAN);
        AudioSucceed();
        return pSample->channel;
    }
    Channel channel;
    channel.b3D = pSample->b3D;
    // The channel copies the sample's attributes at creation, so later changes to the sample reach
    // only channels made after them.
    channel.attributes = pSample->attributes;
    alGetError();
    alGenSources(1, &channel.source);
    if (alGetError() != AL_NO_ERROR)
        return AudioFail(BASS_ERROR_NOCHAN);
    alSourcei(channel.source, AL_BUFFER, static_cast<ALint>(pSample->buffer));
    alSourcei(channel.source, AL_LOOPING, pSample->bLoop ? AL_TRUE : AL_FALSE);
    if (channel.b3D) {
        // The distance model is set for the whole context, each time a 3D channel is made.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        Push3D(channel, Samples().rolloff);
    } else {
        alSourcei(channel.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(channel.source, AL_ROLLOFF_FACTOR, 0.0f);
        alSource3f(channel.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
    const HCHANNEL channelHandle = NewAudioHandleLocked();
    Samples().channels.emplace(channelHandle, channel);
    pSample->channel = channelHandle;
    AudioSucceed();
    return channelHandle;
}

BOOL BASS_ChannelPause(DWORD handle)
{
    std::lock_guard<std::mutex> lock(AudioLibraryMutex());
    Channel* pChannel = FindChannel(handle);
    if (!pChannel)
        return FALSE;
    // Only a playing source can pause; a paused or stopped one gives NOPLAY.
    if (SourceState(pChannel->source) != AL_PLAYING)
        return AudioFail(BASS_ERROR_NOPLAY);
    alSourcePause(pChannel->source);
    return AudioSucceed();
}

BOOL SampleChannelSetAttributeLocked(DWORD handle, DWORD attribute, float value)
{
    Channel* pChannel = FindChannel(handle);
    if (!pChannel)
        return FALSE;
    // Only volume is handled; a value of 0.5 sends a gain of 0.5 to OpenAL.
    if (attribute != BASS_ATTRIB_VOL)
        return AudioFail(BASS_ERROR_ILLTYPE);
    if (value < 0.0f)
        return AudioFail(BASS_ERROR_ILLPARAM);
    alSourcef(pChannel->source, AL_GAIN, value);
    return AudioSucceed();
}

BOOL BASS_ChannelSet3DAttributes(DWORD handle, int mode, float min, float max, int iangle, int oangle, float outvol)
{
    std::lock_guard<std::mutex> lock(AudioLibraryMutex());
    if (!IsAudioLibraryInitialisedLocked())
        return AudioFail(BASS_ERROR_INIT);
    SampleState& state = Samples();
    // The handle is tried first as a sample, whose attributes are stored for its next channel, and
    // then as a channel, which is sent to OpenAL at once.
    if (const auto sample = state.samples.find(handle); sample != state.samples.end()) {
        if (!sample->second.b3D)
            return AudioFail(BASS_ERROR_NO3D);
        return Merge(sample->second.attributes, mode, min, max, iangle, oangle, outvol) ? AudioSucceed() : FALSE;
    }
    Channel* pChannel = FindChannel(handle);
    if (!pChannel)
        return FALSE;
    if (!pChannel->b3D)
        return AudioFail(BASS_ERROR_NO3D);
    if (!Merge(pChannel->attributes, mode, min, max, iangle, oangle, outvol))
        return FALSE;
    Push3D(*pChannel, state.rolloff);
    return AudioSucceed();
}

BOOL BASS_ChannelSet3DPosition(DWORD handle, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                               const BASS_3DVECTOR* vel)
{
    std::lock_guard<std::mutex> lock(AudioLibraryMutex());
    Channel* pChannel = FindChannel(handle);
    if (!pChannel)
        return FALSE;
    if (!pChannel->b3D)
        return AudioFail(BASS_ERROR_NO3D);
    // The position is kept and sent through Push3D, so in off mode it still plays at the listener.
    // Orientation and velocity go straight to the source without being kept.
    if (pos) {
        pChannel->position = *pos;
        Push3D(*pChannel, Samples().rolloff);
    }
    if (orient)
        alSource3f(pChannel->source, AL_DIRECTION, orient->x, orient->y, orient->z);
    if (vel)
        alSource3f(pChannel->source, AL_VELOCITY, vel->x, vel->y, vel->z);
    return AudioSucceed();
}

bool IsSampleChannelLocked(DWORD handle)
{
    // Has no initialised check, so the channel calls can use it only to pick a route.
    return Samples().channels.count(handle) != 0;
}

BOOL SampleChannelPlayLocked(DWORD handle, bool bRestart)
{
    Channel* pChannel = FindChannel(handle);
    if (!pChannel)
        return FALSE;
    const ALint state = SourceState(pChannel->source);
    // OpenAL would start a playing source over: without restart it plays on.
    if (state == AL_PLAYING && !bRestart)
        return AudioSucceed();
    // A paused source resumes on alSourcePlay: a restart rewinds it first.
    if (bRestart)
        alSourceRewind(pChannel->source);
    alSourcePlay(pChannel->source);
    return AudioSucceed();
}

BOOL SampleChannelStopLocked(DWORD handle)
{
    Channel* pChannel = FindChannel(handle);
    if (!pChannel)
        return FALSE;
    alSourceStop(pChannel->source);
    return AudioSucceed();
}

DWORD SampleChannelIsActiveLocked(DWORD handle)
{
    Channel* pChannel = FindChannel(handle);
    // An unknown handle counts as stopped, with the error left set.
    if (!pChannel)
        return BASS_ACTIVE_STOPPED;
    AudioSucceed();
    switch (SourceState(pChannel->source)) {
    case AL_PLAYING:
        return BASS_ACTIVE_PLAYING;
    case AL_PAUSED:
        return BASS_ACTIVE_PAUSED;
    default:
        return BASS_ACTIVE_STOPPED;
    }
}

DWORD SampleChannelFlagsLocked(DWORD handle, DWORD flags, DWORD mask)
{
    Channel* pChannel = FindChannel(handle);
    if (!pChannel)
        return static_cast<DWORD>(-1);
    if (mask & BASS_SAMPLE_LOOP)
        alSourcei(pChannel->source, AL_LOOPING, (flags & BASS_SAMPLE_LOOP) ? AL_TRUE : AL_FALSE);
    ALint looping = AL_FALSE;
    alGetSourcei(pChannel->source, AL_LOOPING, &looping);
    AudioSucceed();
    // The result always reports the source's looping state and the channel's 3D flag, nothing
    // else; an unknown handle gives -1.
    return (looping ? BASS_SAMPLE_LOOP : 0) | (pChannel->b3D ? BASS_SAMPLE_3D : 0);
}

void SetSampleRolloffLocked(float rolloff)
{
    Samples().rolloff = rolloff;
    // Stored for channels made later, and pushed now to every 3D channel.
    for (auto& [handle, channel] : Samples().channels)
        if (channel.b3D)
            Push3D(channel, rolloff);
}

void ReleaseSamplesAnd3DLocked()
{
    SampleState& state = Samples();
    while (!state.channels.empty())
        DeleteChannel(state.channels.begin()->first);
    for (auto& [handle, sample] : state.samples)
        alDeleteBuffers(1, &sample.buffer);
    state.samples.clear();
    state.rolloff = 1.0f;
    ResetListenerLocked();
}
