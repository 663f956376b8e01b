// Attaches to the shared OpenAL Soft device; the capability lines come from the
// device's attributes. COM, the cooperative level and the primary buffer have no
// counterpart there: those steps always succeed.
#include "DirectSoundSetup.h"

#include "Engine/util/EngineLog.h"
#include "platform/audio/AudioDevice.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
// The rates our decoders accept; OpenAL Soft resamples each to the device's.
constexpr DWORD kMinSampleRate = 1000;
constexpr DWORD kMaxSampleRate = 192000;

// Created on the first successful attach and kept until ResetDirectSoundForTests; while it exists,
// this set-up holds one device reference, so later starts reuse it rather than acquiring again.
std::unique_ptr<CDirectSoundDevice> g_pDevice;
// The last hardware choice passed to InitDirectSound; 1 before any call and after a reset. It is
// only stored and handed back, never acted on here.
int g_Hardware = 1;

// Both values are always passed to snprintf; a format with a single %u ignores b. A line longer
// than 160 bytes is truncated.
void LogFormatted(const char* pFormat, unsigned a, unsigned b = 0)
{
    char line[160];
    std::snprintf(line, sizeof line, pFormat, a, b);
    EngineLog(line);
}

// Logs the text followed by the code's symbolic name, then returns the code so a caller can log
// and return in one expression.
HRESULT Failed(const char* pText, HRESULT result)
{
    EngineLog(pText + DirectSoundErrorName(result));
    return result;
}

// A flag line is written only for a set bit, so with the flags InitDirectSound stores, only the
// primary 16-bit and stereo lines appear.
void LogCaps(const DSCAPS& caps)
{
    EngineLog(" Sound device parameters:");
    if (caps.dwFlags & DSCAPS_EMULDRIVER)
        EngineLog("  is being emulated through the waveform-audio functions");
    if (caps.dwFlags & DSCAPS_PRIMARY16BIT)
        EngineLog("  supports primary sound buffers with 16-bit samples");
    if (caps.dwFlags & DSCAPS_PRIMARYSTEREO)
        EngineLog("  supports stereo primary buffers");
    if (caps.dwFlags & DSCAPS_SECONDARY16BIT)
        EngineLog("  supports hardware-mixed secondary sound buffers with 16-bit samples");
    if (caps.dwFlags & DSCAPS_SECONDARYSTEREO)
        EngineLog("  supports hardware-mixed stereo secondary buffers");
    LogFormatted("  supports sample rates from %u Hz to %u Hz", caps.dwMinSecondarySampleRate,
                 caps.dwMaxSecondarySampleRate);
    LogFormatted("  number of unallocated static buffers %u", caps.dwFreeHwMixingStaticBuffers);
    LogFormatted("  maximum number of static buffers %u", caps.dwMaxHwMixingStaticBuffers);
    LogFormatted("  number of unallocated 3-D buffers %u", caps.dwFreeHw3DStaticBuffers);
    LogFormatted("  maximum number of static 3-D buffers %u", caps.dwMaxHw3DStaticBuffers);
    EngineLog(LogSpeakerConfig());
}
} // namespace

// The hardware choice is stored even when the attach fails. A failed acquire leaves g_pDevice
// null, so the next call tries again; later calls only refresh the capabilities.
HRESULT InitDirectSound(HWND, int hardware)
{
    g_Hardware = hardware;
    if (!g_pDevice) {
        if (!AcquireAudioDevice())
            return Failed("  InitDirectSound error: DirectSoundCreate8 returned ", DSERR_NODRIVER);
        g_pDevice = std::make_unique<CDirectSoundDevice>();
    }
    AudioDeviceInfo info;
    // A failed query is logged, but the set-up still returns S_OK and logs whatever capabilities
    // were stored before, which are zero on a first start.
    if (!GetAudioDeviceInfo(&info)) {
        Failed("  GetSoundDeviceBufferCaps error: GetCaps returned ", DSERR_UNINITIALIZED);
    } else {
        DSCAPS& caps = g_pDevice->m_Caps;
        // OpenAL Soft mixes 16-bit and stereo data in software.
        caps.dwFlags = DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYSTEREO;
        caps.dwMinSecondarySampleRate = kMinSampleRate;
        caps.dwMaxSecondarySampleRate = kMaxSampleRate;
        // Mono and stereo sources together count as mixing buffers, and only mono ones as 3-D; for
        // example, 255 mono and 1 stereo give 256 and 255. The free counts are reported equal to
        // the maximums.
        caps.dwMaxHwMixingStaticBuffers = static_cast<DWORD>(info.monoSources + info.stereoSources);
        caps.dwFreeHwMixingStaticBuffers = caps.dwMaxHwMixingStaticBuffers;
        caps.dwMaxHw3DStaticBuffers = static_cast<DWORD>(info.monoSources);
        caps.dwFreeHw3DStaticBuffers = caps.dwMaxHw3DStaticBuffers;
        g_pDevice->m_Frequency = info.frequency;
    }
    LogCaps(g_pDevice->m_Caps);
    // The device mixes at 44100 Hz in 16-bit stereo or better, as the
    // primary buffer's format asks.
    return S_OK;
}

CDirectSoundDevice* GetDirectSound()
{
    return g_pDevice.get();
}

int GetDirectSoundHardware()
{
    return g_Hardware;
}

void ResetDirectSoundForTests()
{
    // The device is released only when this set-up attached it, which keeps acquires and releases
    // balanced.
    if (g_pDevice)
        ReleaseAudioDevice();
    g_pDevice.reset();
    g_Hardware = 1;
}

std::string LogSpeakerConfig()
{
    // Always "unknown speaker config", since no configuration value is passed.
    return SpeakerConfigText(std::nullopt);
}

std::string SpeakerConfigText(std::optional<DWORD> config)
{
    if (!config)
        return "unknown speaker config";
    // The low byte selects the arrangement. Only for stereo (4) are bits 16 to 23 read as an arc:
    // for example, 0x000A0004 gives the stereo line plus an arc of 10 degrees. An arc other than
    // 5, 10, 20 or 180 adds nothing.
    switch (*config & 0xFF) {
    case 0:
        return "The audio is passed through directly, without being configured for speakers.";
    case 1:
        return "The audio is played through headphones.";
    case 2:
        return "The audio is played through a single speaker.";
    case 3:
        return "The audio is played through quadraphonic speakers.";
    case 4: {
        std::string text = "The audio is played through stereo speakers.";
        const DWORD geometry = (*config >> 16) & 0xFF;
        if (geometry == 5 || geometry == 10 || geometry == 20 || geometry == 180)
            text += "The speakers are directed over an arc of " + std::to_string(geometry) + " degrees.";
        return text;
    }
    case 5:
        return "The audio is played through surround speakers.";
    case 6:
        return "The audio is played through a speaker arrangement of five surround speakers with a subwoofer.";
    case 7:
        return "The audio is played through a speaker arrangement of seven surround speakers with a subwoofer.";
    // This covers any low byte above 7.
    default:
        return "unknown speaker config";
    }
}

std::string DirectSoundErrorName(HRESULT result)
{
    struct Name
    {
        HRESULT code;
        const char* pName;
    };
    static const Name names[] = {
        {S_OK, "S_OK"},
        {DSERR_NODRIVER, "DSERR_NODRIVER"},
        {DSERR_BADFORMAT, "DSERR_BADFORMAT"},
        {DSERR_ALLOCATED, "DSERR_ALLOCATED"},
        {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"},
        {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
        {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},
        {DSERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY"},
        {DSERR_UNSUPPORTED, "DSERR_UNSUPPORTED"},
        {DSERR_NOINTERFACE, "DSERR_NOINTERFACE"},
        {E_FAIL, "DSERR_GENERIC"},
    };
    // A linear search of the table. A code not in it is printed as eight hex digits, so 0x1234
    // gives "0x00001234".
    for (const Name& name : names)
        if (name.code == result)
            return name.pName;
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(result));
    return text;
}

int PercentToAttenuation(int percent, int maximum)
{
    // Handled first because log10(0) is minus infinity, which cannot be converted to an int.
    if (percent == 0)
        return -10000;
    const float ratio = static_cast<float>(percent) / static_cast<float>(maximum);
    // 5000 × log10(ratio), rounded half up: 50 of 100 gives log10(0.5) × 5000 = -1505.15, then
    // +0.5 and floor give -1505. 100 of 100 gives 0.
    return static_cast<int>(std::floor(std::log10(ratio) * 5000.0f + 0.5f));
}

int AttenuationToPercent(int attenuation, int maximum)
{
    // Only exactly -10000 maps to 0. Otherwise the result is 10^(a/5000) × maximum, rounded: -1505
    // gives 49.997, which rounds to 50, so a percent round-trips.
    if (attenuation == -10000)
        return 0;
    return static_cast<int>(std::floor(std::pow(10.0f, static_cast<float>(attenuation) / 5000.0f) * maximum + 0.5f));
}

float AttenuationToGain(int attenuation)
{
    // At or below -10000 the gain is exactly 0, not the tiny 10^-5. Above that, the divisor 2000
    // is used, not 5000, so 50% (-1505) plays at 10^-0.7525 ≈ 0.177.
    if (attenuation <= -10000)
        return 0.0f;
    return std::pow(10.0f, static_cast<float>(attenuation) / 2000.0f);
}
