// The 3D listener, the world's factors and the device list, on the one OpenAL
// context. Changes apply at once, so BASS_Apply3D has nothing left to do.
#include "AudioLibraryInternal.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <string>

namespace
{
// OpenAL's speed of sound is in units per second; ours are metres at distf 1.
constexpr float kSpeedOfSound = 343.3f;
// BASS_GetDeviceInfo's texts, kept until its next call.
std::string g_DeviceName;
} // namespace

// Null pointers leave that property unchanged. front and top must be given together because
// OpenAL's orientation takes both at once.
BOOL BASS_Set3DPosition(const BASS_3DVECTOR* pos, const BASS_3DVECTOR* vel, const BASS_3DVECTOR* front,
                        const BASS_3DVECTOR* top)
{
    std::lock_guard<std::mutex> lock(AudioLibraryMutex());
    if (!IsAudioLibraryInitialisedLocked())
        return AudioFail(BASS_ERROR_INIT);
    if ((front == nullptr) != (top == nullptr))
        return AudioFail(BASS_ERROR_ILLPARAM);
    if (pos)
        alListener3f(AL_POSITION, pos->x, pos->y, pos->z);
    if (vel)
        alListener3f(AL_VELOCITY, vel->x, vel->y, vel->z);
    if (front) {
        const ALfloat orientation[6] = {front->x, front->y, front->z, top->x, top->y, top->z};
        alListenerfv(AL_ORIENTATION, orientation);
    }
    return AudioSucceed();
}

BOOL BASS_Set3DFactors(float distf, float rolf, float doppf)
{
    std::lock_guard<std::mutex> lock(AudioLibraryMutex());
    if (!IsAudioLibraryInitialisedLocked())
        return AudioFail(BASS_ERROR_INIT);
    // Scales the speed of sound by the distance factor: distf 0.5 gives 686.6 units per second. A
    // factor of zero or less leaves the speed as it was.
    if (distf > 0.0f)
        alSpeedOfSound(kSpeedOfSound / distf);
    // Goes through the samples so that existing 3D channels get the rolloff now and new ones
    // later. A negative rolf or doppf leaves that value unchanged.
    if (rolf >= 0.0f)
        SetSampleRolloffLocked(rolf);
    if (doppf >= 0.0f)
        alDopplerFactor(doppf);
    return AudioSucceed();
}

BOOL BASS_Apply3D()
{
    std::lock_guard<std::mutex> lock(AudioLibraryMutex());
    if (!IsAudioLibraryInitialisedLocked())
        return AudioFail(BASS_ERROR_INIT);
    return AudioSucceed();
}

BOOL BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO* info)
{
    std::lock_guard<std::mutex> lock(AudioLibraryMutex());
    if (!info)
        return AudioFail(BASS_ERROR_ILLPARAM);
    const bool bInitialised = IsAudioLibraryInitialisedLocked();
    // Device 0 is always the "No sound" entry and works without BASS_Init; only 1 names a real
    // device.
    if (device == 0) {
        *info = {"No sound", nullptr, BASS_DEVICE_ENABLED};
        return AudioSucceed();
    }
    if (device != 1)
        return AudioFail(BASS_ERROR_DEVICE);
    // The device in use, else the one BASS_Init would open.
    ALCdevice* pDevice = bInitialised ? alcGetContextsDevice(alcGetCurrentContext()) : nullptr;
    const ALCchar* pName = pDevice ? alcGetString(pDevice, ALC_DEVICE_SPECIFIER)
                                   : alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
    if (!pName || !*pName)
        return AudioFail(BASS_ERROR_DEVICE);
    // Copied so that info's name stays valid after OpenAL's string changes, until the next call.
    g_DeviceName = pName;
    *info = {g_DeviceName.c_str(), "OpenAL Soft",
             BASS_DEVICE_ENABLED | BASS_DEVICE_DEFAULT | (bInitialised ? BASS_DEVICE_INIT : 0)};
    return AudioSucceed();
}

DWORD BASS_GetDevice()
{
    std::lock_guard<std::mutex> lock(AudioLibraryMutex());
    if (!IsAudioLibraryInitialisedLocked()) {
        AudioFail(BASS_ERROR_INIT);
        // Not initialised gives -1; otherwise the device is always 1.
        return static_cast<DWORD>(-1);
    }
    AudioSucceed();
    return 1;
}

void ResetListenerLocked()
{
    // Without a current context there is no listener to reset.
    if (!alcGetCurrentContext())
        return;
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
    alSpeedOfSound(kSpeedOfSound);
    alDopplerFactor(1.0f);
}
