// Plays through the audio library's stream engine (platform/audio).
#include "DirectShowObject.h"

#include "AudioLog.h"
#include "DirectSoundSetup.h"

namespace
{
// The wait was cancelled (Windows' E_ABORT).
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);

// The engine is shared: with the effects' manager and the bound music when
// they run, else started by the first file player and ended by the last.
std::mutex g_EngineMutex;
int g_EngineUsers = 0;
bool g_bEngineStartedHere = false;

bool AcquireStreamEngine()
{
    std::lock_guard<std::mutex> lock(g_EngineMutex);
    if (g_EngineUsers == 0) {
        g_bEngineStartedHere = BASS_Init(-1, 44100, 0, nullptr, nullptr) != FALSE;
        if (!g_bEngineStartedHere && BASS_ErrorGetCode() != BASS_ERROR_ALREADY)
            return false;
        // FLAC is one of the formats a system player takes.
        BASS_PluginLoad("bassflac.dll", 0);
    }
    ++g_EngineUsers;
    return true;
}

void ReleaseStreamEngine()
{
    std::lock_guard<std::mutex> lock(g_EngineMutex);
    if (g_EngineUsers == 0 || --g_EngineUsers > 0)
        return;
    if (g_bEngineStartedHere)
        BASS_Free();
    g_bEngineStartedHere = false;
}
} // namespace

DirectShowObject::DirectShowObject() = default;

DirectShowObject::~DirectShowObject()
{
    // The worker may be inside its wait: cancel it and let it end before
    // anything it uses goes.
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bQuit = true;
    }
    m_Done.notify_all();
    m_Thread.Quit();
    if (m_hStream)
        BASS_StreamFree(m_hStream);
    m_State = 0;
    if (m_bEngine)
        ReleaseStreamEngine();
}

bool DirectShowObject::Init()
{
    if (m_State != 0)
        return true;
    if (!AcquireStreamEngine()) {
        LogAudio("CoCreateInstance(CLSID_FilterGraph) FAILED: %x\n", static_cast<unsigned>(VFW_E_NO_AUDIO_HARDWARE));
        return false;
    }
    m_bEngine = true;
    m_State = 1;
    return true;
}

bool DirectShowObject::Open(const WString& path)
{
    if (m_State == 0 || m_hStream)
        return false;
    const HSTREAM hStream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_UNICODE);
    if (!hStream) {
        const HRESULT result = BASS_ErrorGetCode() == BASS_ERROR_FILEOPEN ? E_FILE_NOT_FOUND : VFW_E_UNSUPPORTED_STREAM;
        LogAudio("m_pGraphBuilder->RenderFile FAILED: %x File: %s\n", static_cast<unsigned>(result),
            Utf16ToUtf8(path).c_str());
        return false;
    }
    m_hStream = hStream;
    // Without the end signal the worker could not tell the end: its wait fails.
    if (!BASS_ChannelSetSync(hStream, BASS_SYNC_END, 0, &DirectShowObject::OnEnd, this) ||
        !BASS_ChannelSetSync(hStream, BASS_SYNC_FREE, 0, &DirectShowObject::OnFree, this)) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bFreed = true;
    }
    BASS_ChannelSetAttribute(hStream, BASS_ATTRIB_VOL, AttenuationToGain(m_Volume));
    return true;
}

void DirectShowObject::OnEnd(HSYNC, DWORD, DWORD, void* pUser)
{
    auto* pThis = static_cast<DirectShowObject*>(pUser);
    std::lock_guard<std::mutex> lock(pThis->m_Mutex);
    pThis->m_bComplete = true;
    pThis->m_Done.notify_all();
}

void DirectShowObject::OnFree(HSYNC, DWORD, DWORD, void* pUser)
{
    auto* pThis = static_cast<DirectShowObject*>(pUser);
    std::lock_guard<std::mutex> lock(pThis->m_Mutex);
    pThis->m_bFreed = true;
    pThis->m_Done.notify_all();
}

bool DirectShowObject::Play(bool bLoop)
{
    if (!m_hStream)
        return false;
    std::lock_guard<std::mutex> playLock(m_PlayMutex);
    if (m_State == 2)
        StopLocked();
    // A looped file is rewound by the engine inside its buffers: no gap.
    BASS_ChannelFlags(m_hStream, bLoop ? BASS_SAMPLE_LOOP : 0, BASS_SAMPLE_LOOP);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bComplete = false;
    }
    // From where the file stands: Stop and the end of a file rewind it.
    if (!BASS_ChannelPlay(m_hStream, FALSE)) {
        LogAudio("m_pMediaControl->Run FAILED: %x\n", static_cast<unsigned>(VFW_E_WRONG_STATE));
        return false;
    }
    m_bLoop = bLoop;
    m_State = 2;
    m_Thread.Wake();
    return true;
}

bool DirectShowObject::StopLocked()
{
    if (m_State == 1)
        return true;
    if (!BASS_ChannelStop(m_hStream)) {
        LogAudio("m_pMediaControl->Stop FAILED: %x\n", static_cast<unsigned>(VFW_E_WRONG_STATE));
        return false;
    }
    // A failed rewind is logged; the file is stopped all the same.
    SetPosition(0.0f);
    // The worker parks when it next looks.
    m_State = 1;
    return true;
}

bool DirectShowObject::Stop()
{
    if (!m_hStream)
        return false;
    std::lock_guard<std::mutex> playLock(m_PlayMutex);
    return StopLocked();
}

bool DirectShowObject::WaitForCompletion(HRESULT* pResult)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Done.wait(lock, [this] { return m_bComplete || m_bFreed || m_bQuit; });
    if (m_bQuit) {
        *pResult = E_ABORT;
        return false;
    }
    if (!m_bComplete) {
        *pResult = VFW_E_WRONG_STATE;
        return false;
    }
    *pResult = S_OK;
    return true;
}

void DirectShowObject::Run()
{
    for (;;) {
        HRESULT result = S_OK;
        if (!WaitForCompletion(&result)) {
            if (result != E_ABORT)
                LogAudio("m_pMediaEvent->WaitForCompletion FAILED: %x\n", static_cast<unsigned>(result));
            // Nothing will notice the end any more: a track left "playing"
            // would hold the playlist.
            m_State = 1;
            return;
        }
        {
            std::lock_guard<std::mutex> playLock(m_PlayMutex);
            bool bEnd = false;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                // A Play since the signal has cleared it: that play goes on.
                bEnd = m_bComplete;
                m_bComplete = false;
            }
            // Only a file played once ends: the engine loops the others. The
            // stop rewinds it, so that it waits at its beginning.
            if (bEnd && !m_bLoop)
                StopLocked();
        }
        if (m_State != 2 && !m_Thread.Park())
            return;
    }
}

bool DirectShowObject::SetVolume(int percent)
{
    if (m_State == 0)
        return false;
    if (m_bMuted) {
        m_SavedPercent = percent;
        return true;
    }
    m_Volume = PercentToAttenuation(percent, 100);
    if (m_hStream && !BASS_ChannelSetAttribute(m_hStream, BASS_ATTRIB_VOL, AttenuationToGain(m_Volume))) {
        LogAudio("m_pBasicAudio->put_Volume FAILED: %x\n", static_cast<unsigned>(VFW_E_WRONG_STATE));
        return false;
    }
    return true;
}

void DirectShowObject::ToggleMute()
{
    if (!m_bMuted) {
        m_SavedPercent = AttenuationToPercent(m_State != 0 ? m_Volume : 0, 100);
        SetVolume(0);
        m_bMuted = true;
    } else {
        m_bMuted = false;
        SetVolume(m_SavedPercent);
    }
}

float DirectShowObject::GetPosition()
{
    if (!m_hStream)
        return 0.0f;
    const QWORD bytes = BASS_ChannelGetPosition(m_hStream, BASS_POS_BYTE);
    if (bytes == static_cast<QWORD>(-1)) {
        LogAudio("m_pMediaPosition->get_CurrentPosition FAILED: %x\n", static_cast<unsigned>(VFW_E_WRONG_STATE));
        return 0.0f;
    }
    return static_cast<float>(BASS_ChannelBytes2Seconds(m_hStream, bytes));
}

bool DirectShowObject::SetPosition(float seconds)
{
    if (!m_hStream)
        return false;
    const QWORD bytes = BASS_ChannelSeconds2Bytes(m_hStream, seconds);
    if (bytes == static_cast<QWORD>(-1) || !BASS_ChannelSetPosition(m_hStream, bytes, BASS_POS_BYTE))
        LogAudio("m_pMediaPosition->put_CurrentPosition FAILED: %x\n", static_cast<unsigned>(E_INVALIDARG));
    return true;
}

float DirectShowObject::GetDuration()
{
    if (!m_hStream)
        return 0.0f;
    const QWORD bytes = BASS_ChannelGetLength(m_hStream, BASS_POS_BYTE);
    if (bytes == static_cast<QWORD>(-1)) {
        LogAudio("m_pMediaPosition->get_Duration FAILED: %x\n", static_cast<unsigned>(VFW_E_WRONG_STATE));
        return 0.0f;
    }
    return static_cast<float>(BASS_ChannelBytes2Seconds(m_hStream, bytes));
}
