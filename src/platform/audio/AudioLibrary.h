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

// Error codes (BASS_ErrorGetCode).
constexpr int BASS_OK = 0;
constexpr int BASS_ERROR_MEM = 1;
constexpr int BASS_ERROR_FILEOPEN = 2;
constexpr int BASS_ERROR_DRIVER = 3;
constexpr int BASS_ERROR_HANDLE = 5;
constexpr int BASS_ERROR_FORMAT = 6;
constexpr int BASS_ERROR_INIT = 8;
constexpr int BASS_ERROR_ALREADY = 14;
constexpr int BASS_ERROR_ILLPARAM = 20;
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
constexpr DWORD BASS_ATTRIB_VOL = 2;
// Sync types: the end of a stream's data (once the source has drained), and
// the stream being freed.
constexpr DWORD BASS_SYNC_END = 2;
constexpr DWORD BASS_SYNC_FREE = 8;

// Channel states (BASS_ChannelIsActive).
constexpr DWORD BASS_ACTIVE_STOPPED = 0;
constexpr DWORD BASS_ACTIVE_PLAYING = 1;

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
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelStop(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);
// Changes the flags in mask (only BASS_SAMPLE_LOOP); returns the new flags,
// -1 on failure.
DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask);
// Bytes of 16-bit PCM; -1 on failure.
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD bytes);
// BASS_ATTRIB_VOL: the channel's own linear gain, times the global volume.
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);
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

// Makes BASS_GetVersion report another version (0 restores the real one), so
// a version check can be tested.
void SetAudioReportedVersionForTests(DWORD version);
