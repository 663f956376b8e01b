// Plays music through our audio library, reached only through the binder.
#include "BassMusic.h"

#include "AudioLog.h"

#include <cstdio>

namespace
{
void LogFormatted(const char* pFormat, long value)
{
    char line[128];
    std::snprintf(line, sizeof line, pFormat, value);
    EngineLog(line);
}

// The pointer is written even when the name is missing (it becomes null), so Bind can both combine
// the results and test optional entries later.
template <typename T> bool Resolve(AudioModule* hModule, const char* pName, T& pFunction)
{
    pFunction = reinterpret_cast<T>(GetAudioEntryPoint(hModule, pName));
    return pFunction != nullptr;
}

// Position and length in seconds: -1 and non-positive results count as 0.
float ToSeconds(PFN_BASS_ChannelBytes2Seconds pBytes2Seconds, HSTREAM handle, QWORD bytes)
{
    // -1 is the library's error value for a position or length, so a failed query reads as 0
    // seconds.
    if (bytes == static_cast<QWORD>(-1))
        return 0.0f;
    const double seconds = pBytes2Seconds(handle, bytes);
    return seconds > 0.0 ? static_cast<float>(seconds) : 0.0f;
}
} // namespace

class CBassTrack : public IMusicBackend
{
public:
    // Holds a reference to the binding, which must outlive every track it creates.
    CBassTrack(CBassBinding& binding, HSTREAM handle) : m_Binding(binding), m_Handle(handle) {}
    // The stream reads the player's memory copy: it goes before the copy does.
    ~CBassTrack() override
    {
        // A track closed while muted (one opened as it came to play) gives its
        // share of the mute back; the next one to open mutes again.
        if (m_bMuted && --m_Binding.m_MutedTracks == 0)
            m_Binding.m_pSetConfig(BASS_CONFIG_GVOL_STREAM, static_cast<DWORD>(m_Binding.m_SavedVolume));
        m_Binding.m_pStreamFree(m_Handle);
    }

    void Play(bool bLoop) override
    {
        // The mask limits the change to the loop bit, and playing with restart TRUE always starts
        // the track from the beginning.
        m_Binding.m_pChannelFlags(m_Handle, bLoop ? BASS_SAMPLE_LOOP : 0, BASS_SAMPLE_LOOP);
        m_Binding.m_pChannelPlay(m_Handle, TRUE);
    }
    void Stop() override { m_Binding.m_pChannelStop(m_Handle); }
    HRESULT SetVolume(int percent) override
    {
        // Percent is scaled by 100 onto the library's global stream volume: 70 gives 7000. While
        // any track is muted, only the saved value changes, so unmuting restores the new level.
        const int value = percent * 100;
        if (m_Binding.m_MutedTracks > 0) {
            m_Binding.m_SavedVolume = value;
            return S_OK;
        }
        return m_Binding.m_pSetConfig(BASS_CONFIG_GVOL_STREAM, static_cast<DWORD>(value)) ? S_OK : E_FAIL;
    }
    void ToggleMute() override
    {
        if (!m_bMuted) {
            // Only the first track to mute saves the global stream volume; every muted track
            // shares the zero volume through the binding's count.
            if (m_Binding.m_MutedTracks++ == 0)
                m_Binding.m_SavedVolume = static_cast<int>(m_Binding.m_pGetConfig(BASS_CONFIG_GVOL_STREAM));
            m_Binding.m_pSetConfig(BASS_CONFIG_GVOL_STREAM, 0);
        } else {
            // Lowers the shared count and restores the saved global volume.
            --m_Binding.m_MutedTracks;
            m_Binding.m_pSetConfig(BASS_CONFIG_GVOL_STREAM, static_cast<DWORD>(m_Binding.m_SavedVolume));
        }
        m_bMuted = !m_bMuted;
    }
    bool IsPlaying() override { return m_Binding.m_pChannelIsActive(m_Handle) == BASS_ACTIVE_PLAYING; }
    float GetPosition() override
    {
        return ToSeconds(m_Binding.m_pChannelBytes2Seconds, m_Handle,
                         m_Binding.m_pChannelGetPosition(m_Handle, BASS_POS_BYTE));
    }
    float GetDuration() override
    {
        // The length entry is optional in Bind, so a missing one gives a duration of 0.
        if (!m_Binding.m_pChannelGetLength)
            return 0.0f;
        return ToSeconds(m_Binding.m_pChannelBytes2Seconds, m_Handle,
                         m_Binding.m_pChannelGetLength(m_Handle, BASS_POS_BYTE));
    }

private:
    CBassBinding& m_Binding;
    HSTREAM m_Handle;
    bool m_bMuted = false;
};

CBassBinding::~CBassBinding()
{
    // The library is freed only when Bind's own init succeeded, so a library the sound manager
    // started is left running.
    if (m_bInitialisedHere)
        m_pFree();
}

void CBassBinding::Bind()
{
    m_hModule = LoadAudioLibrary("bass.dll");
    if (!m_hModule) {
        EngineLog("Loading bass library FAILED!");
        return;
    }
    // Resolved in this order; all but the plug-in loader and the length are required.
    bool bAll = true;
    bAll &= Resolve(m_hModule, "BASS_Init", m_pInit);
    bAll &= Resolve(m_hModule, "BASS_Free", m_pFree);
    bAll &= Resolve(m_hModule, "BASS_SetConfig", m_pSetConfig);
    bAll &= Resolve(m_hModule, "BASS_GetConfig", m_pGetConfig);
    bAll &= Resolve(m_hModule, "BASS_GetVersion", m_pGetVersion);
    bAll &= Resolve(m_hModule, "BASS_StreamCreateFile", m_pStreamCreateFile);
    bAll &= Resolve(m_hModule, "BASS_StreamFree", m_pStreamFree);
    bAll &= Resolve(m_hModule, "BASS_ChannelPlay", m_pChannelPlay);
    bAll &= Resolve(m_hModule, "BASS_ChannelStop", m_pChannelStop);
    bAll &= Resolve(m_hModule, "BASS_ErrorGetCode", m_pErrorGetCode);
    bAll &= Resolve(m_hModule, "BASS_ChannelIsActive", m_pChannelIsActive);
    bAll &= Resolve(m_hModule, "BASS_ChannelFlags", m_pChannelFlags);
    Resolve(m_hModule, "BASS_PluginLoad", m_pPluginLoad);
    bAll &= Resolve(m_hModule, "BASS_ChannelGetPosition", m_pChannelGetPosition);
    bAll &= Resolve(m_hModule, "BASS_ChannelBytes2Seconds", m_pChannelBytes2Seconds);
    Resolve(m_hModule, "BASS_ChannelGetLength", m_pChannelGetLength);
    if (!bAll) {
        if (m_pGetVersion)
            LogFormatted("Can't use bass library %lx", static_cast<long>(m_pGetVersion()));
        return;
    }
    // Set only when every required entry point resolved; plug-in failures later on do not clear
    // it.
    m_bUsable = true;
    LogFormatted("Using bass library %lx", static_cast<long>(m_pGetVersion()));

    // The sound manager may have initialised the library already: that is fine.
    m_bInitialisedHere = m_pInit(-1, 44100, 0, nullptr, nullptr) != FALSE;
    // An already-initialised library is accepted; any other error leaves the binding unusable.
    if (!m_bInitialisedHere && m_pErrorGetCode() != BASS_ERROR_ALREADY) {
        LogFormatted("Bass init FAILED with error: %ld!", m_pErrorGetCode());
        m_bUsable = false;
        return;
    }
    if (!m_pPluginLoad) {
        EngineLog("Bass: no BASS_PluginLoad function found!");
        return;
    }
    // Each plug-in is tried in turn, and a failure is logged without stopping the rest.
    for (const char* pPlugin : {"basswma.dll", "bassmidi.dll", "bassflac.dll", "bass_aac.dll"}) {
        if (!m_pPluginLoad(pPlugin, 0)) {
            char line[128];
            std::snprintf(line, sizeof line, "Bass: FAILED to load %s with error: %d!", pPlugin, m_pErrorGetCode());
            EngineLog(line);
        }
    }
}

std::unique_ptr<IMusicBackend> CBassBinding::Adopt(HSTREAM handle, const std::string& name)
{
    if (!handle) {
        char line[128];
        std::snprintf(line, sizeof line, "BASS_StreamCreateFile FAILED with error: %ld! File: ",
            static_cast<long>(m_pErrorGetCode()));
        // Goes through LogAudioLine so that a live CAudioLogMute drops the line.
        LogAudioLine(line + name);
        return nullptr;
    }
    return std::make_unique<CBassTrack>(*this, handle);
}

std::unique_ptr<IMusicBackend> CBassBinding::CreateStream(const void* pData, QWORD size, const std::string& name)
{
    // The memory flag makes the stream read pData in place, so the data must stay valid until the
    // track is destroyed.
    return Adopt(m_pStreamCreateFile(TRUE, pData, 0, size, 0), name);
}

std::unique_ptr<IMusicBackend> CBassBinding::CreateStream(const WString& path)
{
    // BASS_UNICODE passes the UTF-16 path as it is; only the name used in the log is converted to
    // UTF-8.
    return Adopt(m_pStreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_UNICODE), Utf16ToUtf8(path));
}
