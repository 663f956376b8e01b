// Our audio library, shaped like the BASS calls the music and sound code was
// written against, playing through one process-wide OpenAL Soft device. Error
// numbers and flags keep the values that code tests for.
//
//   BASS_Init(-1, 44100, 0, nullptr, nullptr);
//   HSTREAM h = BASS_StreamCreateFile(TRUE, bytes, 0, size, 0);
//   BASS_ChannelFlags(h, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP);
//   BASS_ChannelPlay(h, TRUE);
//   ...
//   BASS_Free(); // stops every stream, joins the service thread, closes the device
//
// Every call may come from any thread; the error code is per thread.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>

using QWORD = std::uint64_t;
// A playing stream or sample instance; 0 means none.
using HCHANNEL = DWORD;
using HSTREAM = DWORD;
using HPLUGIN = DWORD;
// A sound decoded whole into memory; its channel plays it.
using HSAMPLE = DWORD;

// Error codes (BASS_ErrorGetCode).
constexpr int BASS_OK = 0;
constexpr int BASS_ERROR_MEM = 1;
constexpr int BASS_ERROR_FILEOPEN = 2;
constexpr int BASS_ERROR_DRIVER = 3;
constexpr int BASS_ERROR_HANDLE = 5;
constexpr int BASS_ERROR_FORMAT = 6;
constexpr int BASS_ERROR_POSITION = 7;
constexpr int BASS_ERROR_INIT = 8;
constexpr int BASS_ERROR_ALREADY = 14;
constexpr int BASS_ERROR_NOCHAN = 18;
constexpr int BASS_ERROR_ILLTYPE = 19;
constexpr int BASS_ERROR_ILLPARAM = 20;
constexpr int BASS_ERROR_NO3D = 21;
constexpr int BASS_ERROR_DEVICE = 23;
constexpr int BASS_ERROR_NOPLAY = 24;
constexpr int BASS_ERROR_NOTAVAIL = 37;
constexpr int BASS_ERROR_FILEFORM = 41;
constexpr int BASS_ERROR_UNKNOWN = -1;

// Flags and options.
constexpr DWORD BASS_SAMPLE_LOOP = 4;
constexpr DWORD BASS_UNICODE = 0x80000000u;
constexpr DWORD BASS_CONFIG_GVOL_STREAM = 5;
constexpr DWORD BASS_POS_BYTE = 0;
// Sync types: the end of a stream's data (once the source has drained), and
// the stream being freed.
constexpr DWORD BASS_SYNC_END = 2;
constexpr DWORD BASS_SYNC_FREE = 8;

// Channel states (BASS_ChannelIsActive).
constexpr DWORD BASS_ACTIVE_STOPPED = 0;
constexpr DWORD BASS_ACTIVE_PLAYING = 1;
constexpr DWORD BASS_ACTIVE_PAUSED = 3;

// 2.4 in the high word.
constexpr DWORD BASS_VERSION = 0x02040F00u;

// device -1 is the default device. A second call fails with
// BASS_ERROR_ALREADY; no usable device gives BASS_ERROR_DEVICE.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* window, const void* clsid);
BOOL BASS_Free();
DWORD BASS_GetVersion();
int BASS_ErrorGetCode();
// BASS_CONFIG_GVOL_STREAM: 0..10000, a linear gain on every stream.
BOOL BASS_SetConfig(DWORD option, DWORD value);
DWORD BASS_GetConfig(DWORD option);
// "bassflac.dll" enables FLAC streams; other plug-ins do not exist here
// (BASS_ERROR_FILEOPEN).
HPLUGIN BASS_PluginLoad(const char* file, DWORD flags);
// mem TRUE: file is the data, read for as long as the stream exists. Else a
// path, UTF-16 with BASS_UNICODE, UTF-8 without. length 0: to the end.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
BOOL BASS_StreamFree(HSTREAM handle);
// restart: from the start. Without it a playing channel plays on, a paused
// one resumes, a stopped stream goes on from its position, and a stream that
// played to its end or a stopped sample channel starts over.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelStop(DWORD handle);
// BASS_ACTIVE_PLAYING, BASS_ACTIVE_PAUSED or BASS_ACTIVE_STOPPED.
DWORD BASS_ChannelIsActive(DWORD handle);
// Changes the flags in mask (only BASS_SAMPLE_LOOP); returns the new flags,
// -1 on failure.
DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask);
// Bytes of 16-bit PCM; -1 on failure.
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD bytes);
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double seconds);
// Past the end fails with BASS_ERROR_POSITION.
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD position, DWORD mode);
// proc is called on the library's service thread (or in BASS_StreamFree,
// BASS_Free), under the library's lock: it must not call the library.
using HSYNC = DWORD;
using SYNCPROC = void(HSYNC sync, DWORD channel, DWORD data, void* user);
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user);

// Function types of the entry points, for code that binds them by name.
using PFN_BASS_Init = decltype(&BASS_Init);
using PFN_BASS_Free = decltype(&BASS_Free);
using PFN_BASS_GetVersion = decltype(&BASS_GetVersion);
using PFN_BASS_ErrorGetCode = decltype(&BASS_ErrorGetCode);
using PFN_BASS_SetConfig = decltype(&BASS_SetConfig);
using PFN_BASS_GetConfig = decltype(&BASS_GetConfig);
using PFN_BASS_PluginLoad = decltype(&BASS_PluginLoad);
using PFN_BASS_StreamCreateFile = decltype(&BASS_StreamCreateFile);
using PFN_BASS_StreamFree = decltype(&BASS_StreamFree);
using PFN_BASS_ChannelPlay = decltype(&BASS_ChannelPlay);
using PFN_BASS_ChannelStop = decltype(&BASS_ChannelStop);
using PFN_BASS_ChannelIsActive = decltype(&BASS_ChannelIsActive);
using PFN_BASS_ChannelFlags = decltype(&BASS_ChannelFlags);
using PFN_BASS_ChannelGetPosition = decltype(&BASS_ChannelGetPosition);
using PFN_BASS_ChannelGetLength = decltype(&BASS_ChannelGetLength);
using PFN_BASS_ChannelBytes2Seconds = decltype(&BASS_ChannelBytes2Seconds);

// Samples, their channels, the 3D listener and the device list.
constexpr DWORD BASS_DEVICE_3D = 4;
constexpr DWORD BASS_SAMPLE_3D = 8;
constexpr DWORD BASS_ATTRIB_VOL = 2;
constexpr int BASS_3DMODE_NORMAL = 0;
constexpr int BASS_3DMODE_RELATIVE = 1;
constexpr int BASS_3DMODE_OFF = 2;
constexpr DWORD BASS_DEVICE_ENABLED = 1;
constexpr DWORD BASS_DEVICE_DEFAULT = 2;
constexpr DWORD BASS_DEVICE_INIT = 4;

// The engine's vectors pass unchanged: both it and OpenAL are right-handed.
struct BASS_3DVECTOR
{
    float x;
    float y;
    float z;
};

struct BASS_DEVICEINFO
{
    const char* name;
    const char* driver;
    DWORD flags;
};

// The whole data decoded into one buffer. One playback per sample (max is
// taken as 1). With BASS_SAMPLE_3D the sound must be mono: stereo data is
// mixed down, with a log line.
HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max, DWORD flags);
// Frees the sample and its channel.
BOOL BASS_SampleFree(HSAMPLE handle);
// The sample's one channel, made at the first call; later calls return it
// unless onlynew is set (BASS_ERROR_NOCHAN). A plain sound plays at the
// listener whatever its distance; a 3D sound sits in world space.
HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew);
// Sample channels only; BASS_ERROR_NOPLAY when the channel is not playing.
BOOL BASS_ChannelPause(DWORD handle);
// BASS_ATTRIB_VOL: a linear gain, 0..1 on a sample channel; on a stream its
// own gain, times the global stream volume.
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attribute, float value);
// A 3D sample or channel (a sample passes its values to its channel): mode -1
// leaves the mode, min and max <= 0 leave the distance (the reference distance
// of the inverse-distance-clamped model is min), angles -1 and outvol < 0 leave
// the cone. The rolloff is that of BASS_Set3DFactors.
BOOL BASS_ChannelSet3DAttributes(DWORD handle, int mode, float min, float max, int iangle, int oangle, float outvol);
// Null leaves a value unchanged.
BOOL BASS_ChannelSet3DPosition(DWORD handle, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                               const BASS_3DVECTOR* vel);
// The listener; front and top go together. Null leaves a value unchanged.
BOOL BASS_Set3DPosition(const BASS_3DVECTOR* pos, const BASS_3DVECTOR* vel, const BASS_3DVECTOR* front,
                        const BASS_3DVECTOR* top);
// distf: metres per unit (<= 0 leaves it), rolf: how fast distance quietens 3D
// sounds, doppf: the Doppler effect's strength (< 0 leaves either); 1 is the
// real world.
BOOL BASS_Set3DFactors(float distf, float rolf, float doppf);
// 3D changes take effect at once here; this only checks the library is up.
BOOL BASS_Apply3D();
// Device 0 is "No sound", device 1 the default output that BASS_Init opens.
// False after the last device. The texts stay valid until the next call.
BOOL BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO* info);
// The device in use; -1 before BASS_Init.
DWORD BASS_GetDevice();

// Makes BASS_GetVersion report another version (0 restores the real one), so
// a version check can be tested.
void SetAudioReportedVersionForTests(DWORD version);
