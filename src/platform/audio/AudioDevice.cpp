// Opens OpenAL Soft; the only file besides the streams that includes its headers.
#include "AudioDevice.h"

#include "platform/diag.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>
#include <mutex>

#include <dlfcn.h>

namespace
{
constexpr ALCint kFrequency = 44100;
// Music streams and effects; OpenAL Soft's default gives one stereo source.
constexpr ALCint kStereoSources = 16;
constexpr ALCint kMonoSources = 32;

std::mutex g_Mutex;
ALCdevice* g_pDevice = nullptr;
ALCcontext* g_pContext = nullptr;
int g_Users = 0;
bool g_bLoopback = false;
bool g_bReportedMissing = false;
LPALCRENDERSAMPLESSOFT g_pRender = nullptr;

// libasound's error handler, as its documentation declares it.
using AlsaErrorHandler = void (*)(const char* pFile, int line, const char* pFunction, int error, const char* pFormat, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...)
{
}

// libasound prints every failed step of opening a device on standard error
// ("ALSA lib pcm.c:...", 24 lines on a machine without a sound card) when
// OpenAL Soft tries its ALSA output. Our own line says what failed, so its
// messages go nowhere. OpenAL Soft loads the same library by the same name, so
// the handler set here is the one it meets; without the library there is
// nothing to quiet.
void QuietAlsa()
{
    static const bool s_bDone = [] {
        void* pLibrary = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!pLibrary)
            return true;
        // Kept loaded for the life of the process, as the handler must stay.
        auto pSet = reinterpret_cast<AlsaSetErrorHandler>(::dlsym(pLibrary, "snd_lib_error_set_handler"));
        if (pSet)
            pSet(IgnoreAlsaError);
        return true;
    }();
    (void)s_bDone;
}

bool Open()
{
    // OpenAL Soft prints its errors (no sound card, devices left open at exit)
    // on standard error, read once at its first call; our own lines name what
    // failed. A value the user set is kept.
    ::setenv("ALSOFT_LOGLEVEL", "0", 0);
    QuietAlsa();
    ALCint attributes[] = {ALC_FREQUENCY,       kFrequency,     ALC_STEREO_SOURCES, kStereoSources,
                           ALC_MONO_SOURCES,    kMonoSources,   0,                  0,
                           0,                   0,              0};
    if (g_bLoopback) {
        auto pOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        g_pRender = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        g_pDevice = pOpen && g_pRender ? pOpen(nullptr) : nullptr;
        attributes[6] = ALC_FORMAT_CHANNELS_SOFT;
        attributes[7] = ALC_STEREO_SOFT;
        attributes[8] = ALC_FORMAT_TYPE_SOFT;
        attributes[9] = ALC_FLOAT_SOFT;
    } else {
        g_pDevice = alcOpenDevice(nullptr);
    }
    if (!g_pDevice) {
        if (!g_bReportedMissing)
            PlatformLog("Audio: no sound device could be opened; running silent");
        g_bReportedMissing = true;
        return false;
    }
    g_pContext = alcCreateContext(g_pDevice, attributes);
    if (!g_pContext || !alcMakeContextCurrent(g_pContext)) {
        PlatformLog("Audio: the sound device refused a 44100 Hz context (error " +
                    std::to_string(alcGetError(g_pDevice)) + ")");
        if (g_pContext)
            alcDestroyContext(g_pContext);
        alcCloseDevice(g_pDevice);
        g_pContext = nullptr;
        g_pDevice = nullptr;
        return false;
    }
    return true;
}
} // namespace

bool AcquireAudioDevice()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_Users == 0 && !Open())
        return false;
    ++g_Users;
    return true;
}

void ReleaseAudioDevice()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_Users == 0 || --g_Users > 0)
        return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g_pContext);
    alcCloseDevice(g_pDevice);
    g_pContext = nullptr;
    g_pDevice = nullptr;
}

bool GetAudioDeviceInfo(AudioDeviceInfo* pInfo)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (!g_pDevice)
        return false;
    alcGetIntegerv(g_pDevice, ALC_FREQUENCY, 1, &pInfo->frequency);
    alcGetIntegerv(g_pDevice, ALC_MONO_SOURCES, 1, &pInfo->monoSources);
    alcGetIntegerv(g_pDevice, ALC_STEREO_SOURCES, 1, &pInfo->stereoSources);
    return true;
}

void UseAudioLoopbackForTests(bool bLoopback)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_bLoopback = bLoopback;
}

bool IsAudioLoopback()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_bLoopback;
}

void RenderAudioLoopback(float* pStereo, int frames)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_pDevice && g_bLoopback)
        g_pRender(g_pDevice, pStereo, frames);
}
