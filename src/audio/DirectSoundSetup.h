// The process-wide DirectSound-shaped set-up, attached to our one OpenAL Soft
// device, and the conversions between percentages and DirectSound's
// attenuation scale (hundredths of a decibel, -10000 = silence).
#pragma once

#include "platform/wintypes.h"
#include "platform/winmsg.h"

#include <optional>
#include <string>

// DirectSound result codes, with Windows' numbers.
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// Device capability flags.
constexpr DWORD DSCAPS_PRIMARYSTEREO = 0x2;
constexpr DWORD DSCAPS_PRIMARY16BIT = 0x8;
constexpr DWORD DSCAPS_EMULDRIVER = 0x20;
constexpr DWORD DSCAPS_SECONDARYSTEREO = 0x200;
constexpr DWORD DSCAPS_SECONDARY16BIT = 0x800;

// The capability fields the set-up logs.
struct DSCAPS
{
    DWORD dwFlags = 0;
    DWORD dwMinSecondarySampleRate = 0;
    DWORD dwMaxSecondarySampleRate = 0;
    DWORD dwMaxHwMixingStaticBuffers = 0;
    DWORD dwFreeHwMixingStaticBuffers = 0;
    DWORD dwMaxHw3DStaticBuffers = 0;
    DWORD dwFreeHw3DStaticBuffers = 0;
};

// The shared device as the set-up sees it.
class CDirectSoundDevice
{
public:
    DSCAPS m_Caps;
    int m_Frequency = 0;
};

// 0 on success, else the failing step's result (logged).
HRESULT InitDirectSound(HWND hWnd, int hardware);
// None until a set-up has attached to the device.
CDirectSoundDevice* GetDirectSound();
// The hardware choice given to the set-up.
int GetDirectSoundHardware();
// Tests: the set-up lets go of the device, as before its first start.
void ResetDirectSoundForTests();

// The speaker configuration: OpenAL Soft cannot tell it, so "unknown speaker
// config" unless a value (configuration in the low byte, geometry in bits 16
// to 23) is given.
std::string LogSpeakerConfig();
std::string SpeakerConfigText(std::optional<DWORD> config);

// Symbolic name of a result code, as DirectX's error-name function gives it.
std::string DirectSoundErrorName(HRESULT result);

int PercentToAttenuation(int percent, int maximum);
int AttenuationToPercent(int attenuation, int maximum);
// The linear gain a buffer plays at: 10^(a / 2000), -10000 (or less) silent.
float AttenuationToGain(int attenuation);
