// What the library's files share: its one lock, the per-thread error code and
// the handle numbers. Samples and their channels live in Samples.cpp; the
// channel calls of AudioLibrary.cpp hand their handles over.
#pragma once

#include "AudioLibrary.h"

#include <mutex>

std::mutex& AudioLibraryMutex();
BOOL AudioFail(int error);
BOOL AudioSucceed();

// Under the lock.
bool IsAudioLibraryInitialisedLocked();
DWORD NewAudioHandleLocked();

// Sample channels, under the lock. The channel calls pass on a handle these
// know, and BASS_Free frees every sample.
bool IsSampleChannelLocked(DWORD handle);
BOOL SampleChannelPlayLocked(DWORD handle, bool bRestart);
BOOL SampleChannelStopLocked(DWORD handle);
DWORD SampleChannelIsActiveLocked(DWORD handle);
DWORD SampleChannelFlagsLocked(DWORD handle, DWORD flags, DWORD mask);
BOOL SampleChannelSetAttributeLocked(DWORD handle, DWORD attribute, float value);
// Frees every sample and puts the listener and the 3D factors back as a
// fresh BASS_Init finds them.
void ReleaseSamplesAnd3DLocked();
// BASS_Set3DFactors' rolloff, for every 3D channel now and later.
void SetSampleRolloffLocked(float rolloff);
void ResetListenerLocked();
