// The music player's preferred back end: streams of the audio library, bound
// by name through the platform's binder as if loaded from "bass.dll". All BASS
// tracks share the library's one global stream volume.
#pragma once

#include "MusicBackend.h"

#include "platform/audio/AudioBinder.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/wstr.h"

#include <memory>

class CBassBinding
{
public:
    CBassBinding() = default;
    // Frees the library when this binding initialised it (no sound manager did).
    ~CBassBinding();
    CBassBinding(const CBassBinding&) = delete;
    CBassBinding& operator=(const CBassBinding&) = delete;

    // Loads, resolves, initialises and loads the plug-ins, logging each failure.
    void Bind();
    bool IsUsable() const { return m_bUsable; }

    // Null (after logging the library's error with the file's name) when no
    // stream can be made; name says what the memory copy was read from.
    std::unique_ptr<IMusicBackend> CreateStream(const void* pData, QWORD size, const std::string& name);
    std::unique_ptr<IMusicBackend> CreateStream(const WString& path);

private:
    friend class CBassTrack;
    std::unique_ptr<IMusicBackend> Adopt(HSTREAM handle, const std::string& name);

    AudioModule* m_hModule = nullptr;
    bool m_bUsable = false;
    bool m_bInitialisedHere = false;
    PFN_BASS_Init m_pInit = nullptr;
    PFN_BASS_Free m_pFree = nullptr;
    PFN_BASS_SetConfig m_pSetConfig = nullptr;
    PFN_BASS_GetConfig m_pGetConfig = nullptr;
    PFN_BASS_GetVersion m_pGetVersion = nullptr;
    PFN_BASS_StreamCreateFile m_pStreamCreateFile = nullptr;
    PFN_BASS_StreamFree m_pStreamFree = nullptr;
    PFN_BASS_ChannelPlay m_pChannelPlay = nullptr;
    PFN_BASS_ChannelStop m_pChannelStop = nullptr;
    PFN_BASS_ErrorGetCode m_pErrorGetCode = nullptr;
    PFN_BASS_ChannelIsActive m_pChannelIsActive = nullptr;
    PFN_BASS_ChannelFlags m_pChannelFlags = nullptr;
    PFN_BASS_PluginLoad m_pPluginLoad = nullptr;
    PFN_BASS_ChannelGetPosition m_pChannelGetPosition = nullptr;
    PFN_BASS_ChannelBytes2Seconds m_pChannelBytes2Seconds = nullptr;
    // Optional: without it every BASS track's duration is 0.
    PFN_BASS_ChannelGetLength m_pChannelGetLength = nullptr;

    // The global stream volume to restore while any BASS track is muted; one
    // for all, since they share the volume.
    int m_MutedTracks = 0;
    int m_SavedVolume = 10000;
};
