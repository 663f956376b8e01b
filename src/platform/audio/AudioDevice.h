// The one OpenAL Soft device and context of the process, 44100 Hz, opened by
// its first user and closed when the last one lets go. The music streams, the
// DirectSound-shaped set-up and the sound effects share it.
#pragma once

struct AudioDeviceInfo
{
    int frequency = 0;
    int monoSources = 0;
    int stereoSources = 0;
};

// False when no device can be opened (reported in the log once per process).
bool AcquireAudioDevice();
void ReleaseAudioDevice();
// False while no device is open.
bool GetAudioDeviceInfo(AudioDeviceInfo* pInfo);

// Tests: a loopback device (before the device opens) renders only when asked,
// as 32-bit float stereo, and no service thread runs: the test calls
// ServiceAudioStreams between renders, so the same input gives the same bytes.
void UseAudioLoopbackForTests(bool bLoopback);
bool IsAudioLoopback();
void RenderAudioLoopback(float* pStereo, int frames);
