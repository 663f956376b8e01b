// The BASS-shaped calls over our streams. One lock guards the library's state;
// one service thread refills every stream about every 10 ms (none on the
// loopback device, where the test drives ServiceAudioStreams).
#include "AudioLibrary.h"

#include "AudioDevice.h"
#include "AudioLibraryInternal.h"
#include "AudioLibraryStats.h"
#include "AudioStream.h"
#include "ThreadCpuTime.h"

#include "platform/crash.h"
#include "platform/wstr.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{
thread_local int t_Error = BASS_OK;
std::atomic<DWORD> g_ReportedVersion{0};

struct LibraryState
{
    std::mutex mutex;
    bool bInitialised = false;
    bool bFlac = false;
    DWORD streamVolume = 10000;
    DWORD nextHandle = 1;
    std::map<DWORD, std::unique_ptr<CAudioStream>> streams;
    // Each stream's own volume (BASS_ATTRIB_VOL), 1 unless set.
    std::map<DWORD, float> channelVolumes;
    struct Sync
    {
        DWORD channel;
        DWORD type;
        SYNCPROC* proc;
        void* user;
    };
    std::map<HSYNC, Sync> syncs;
    // The service thread.
    std::thread service;
    std::condition_variable wake;
    bool bStopService = false;
    AudioStreamStats stats;
    std::chrono::steady_clock::time_point lastService;
};

LibraryState& State()
{
    static LibraryState* pState = new LibraryState; // never destroyed: calls may come during exit
    return *pState;
}

BOOL Fail(int error)
{
    t_Error = error;
    return FALSE;
}

BOOL Succeed()
{
    t_Error = BASS_OK;
    return TRUE;
}

float StreamGain(const LibraryState& state, DWORD handle)
{
    const auto found = state.channelVolumes.find(handle);
    const float volume = found != state.channelVolumes.end() ? found->second : 1.0f;
    return static_cast<float>(state.streamVolume) / 10000.0f * volume;
}

// Under the lock.
void CallSyncs(LibraryState& state, DWORD channel, DWORD type)
{
    for (const auto& [sync, entry] : state.syncs)
        if (entry.channel == channel && entry.type == type)
            entry.proc(sync, channel, 0, entry.user);
}

// Under the lock: frees one stream, telling its syncs.
void FreeStream(LibraryState& state, DWORD handle)
{
    CallSyncs(state, handle, BASS_SYNC_FREE);
    for (auto sync = state.syncs.begin(); sync != state.syncs.end();)
        sync = sync->second.channel == handle ? state.syncs.erase(sync) : std::next(sync);
    state.channelVolumes.erase(handle);
    state.streams.erase(handle);
}

// Under the lock. Null with the error set for an unknown handle.
CAudioStream* FindStream(LibraryState& state, DWORD handle)
{
    if (!state.bInitialised) {
        t_Error = BASS_ERROR_INIT;
        return nullptr;
    }
    const auto found = state.streams.find(handle);
    if (found == state.streams.end()) {
        t_Error = BASS_ERROR_HANDLE;
        return nullptr;
    }
    return found->second.get();
}

void ServiceLocked(LibraryState& state)
{
    const auto now = std::chrono::steady_clock::now();
    if (state.lastService.time_since_epoch().count() != 0) {
        const double gapMs = std::chrono::duration<double, std::milli>(now - state.lastService).count();
        state.stats.longestServiceGapMs = std::max(state.stats.longestServiceGapMs, gapMs);
    }
    state.lastService = now;
    for (auto& [handle, pStream] : state.streams) {
        const bool bWasPlaying = pStream->IsPlaying();
        pStream->Service();
        if (bWasPlaying && !pStream->IsPlaying())
            CallSyncs(state, handle, BASS_SYNC_END);
    }
}

void ServiceThread()
{
    LibraryState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    while (!state.bStopService) {
        state.wake.wait_for(lock, std::chrono::milliseconds(10));
        if (state.bStopService)
            break;
        ServiceLocked(state);
        state.stats.serviceCpuSeconds = CurrentThreadCpuSeconds();
    }
}
} // namespace

std::mutex& AudioLibraryMutex()
{
    return State().mutex;
}

BOOL AudioFail(int error)
{
    return Fail(error);
}

BOOL AudioSucceed()
{
    return Succeed();
}

bool IsAudioLibraryInitialisedLocked()
{
    return State().bInitialised;
}

DWORD NewAudioHandleLocked()
{
    return State().nextHandle++;
}

BOOL BASS_Init(int device, DWORD freq, DWORD, void*, const void*)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.bInitialised)
        return Fail(BASS_ERROR_ALREADY);
    if (device != -1 && device != 1)
        return Fail(BASS_ERROR_DEVICE);
    if (freq == 0)
        return Fail(BASS_ERROR_ILLPARAM);
    if (!AcquireAudioDevice())
        return Fail(BASS_ERROR_DEVICE);
    state.bInitialised = true;
    state.bFlac = false;
    state.streamVolume = 10000;
    state.stats = AudioStreamStats();
    state.lastService = {};
    if (!IsAudioLoopback()) {
        state.bStopService = false;
        state.service = std::thread([] {
            const CThreadSignalStack signalStack;
            ServiceThread();
        });
    }
    return Succeed();
}

BOOL BASS_Free()
{
    LibraryState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (!state.bInitialised)
        return Fail(BASS_ERROR_INIT);
    state.bStopService = true;
    state.wake.notify_all();
    std::thread service = std::move(state.service);
    lock.unlock();
    if (service.joinable())
        service.join();
    lock.lock();
    while (!state.streams.empty())
        FreeStream(state, state.streams.begin()->first);
    ReleaseSamplesAnd3DLocked();
    state.bInitialised = false;
    ReleaseAudioDevice();
    return Succeed();
}

DWORD BASS_GetVersion()
{
    const DWORD reported = g_ReportedVersion.load();
    return reported ? reported : BASS_VERSION;
}

int BASS_ErrorGetCode()
{
    return t_Error;
}

BOOL BASS_SetConfig(DWORD option, DWORD value)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (option != BASS_CONFIG_GVOL_STREAM || value > 10000)
        return Fail(BASS_ERROR_ILLPARAM);
    state.streamVolume = value;
    for (auto& [handle, pStream] : state.streams)
        pStream->SetGain(StreamGain(state, handle));
    return Succeed();
}

DWORD BASS_GetConfig(DWORD option)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (option != BASS_CONFIG_GVOL_STREAM) {
        Fail(BASS_ERROR_ILLPARAM);
        return static_cast<DWORD>(-1);
    }
    Succeed();
    return state.streamVolume;
}

HPLUGIN BASS_PluginLoad(const char* file, DWORD)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!file || std::strcmp(file, "bassflac.dll") != 0)
        return Fail(BASS_ERROR_FILEOPEN);
    state.bFlac = true;
    Succeed();
    return 1;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.bInitialised)
        return Fail(BASS_ERROR_INIT);
    if (!file)
        return Fail(BASS_ERROR_ILLPARAM);
    const PcmDecoderOptions options{state.bFlac};
    int error = BASS_ERROR_FILEFORM;
    std::unique_ptr<IPcmDecoder> pDecoder;
    if (mem) {
        if (length == 0)
            return Fail(BASS_ERROR_ILLPARAM);
        pDecoder = OpenPcmDecoder(static_cast<const unsigned char*>(file) + offset, length, options, &error);
    } else {
        const std::string path = (flags & BASS_UNICODE) ? Utf16ToUtf8(static_cast<const char16_t*>(file))
                                                        : std::string(static_cast<const char*>(file));
        pDecoder = OpenPcmDecoderFile(path, options, &error);
    }
    if (!pDecoder)
        return Fail(error);
    bool bOk = false;
    auto pStream = std::make_unique<CAudioStream>(std::move(pDecoder), &bOk);
    if (!bOk)
        return Fail(BASS_ERROR_NOTAVAIL);
    pStream->SetLoop((flags & BASS_SAMPLE_LOOP) != 0);
    const DWORD handle = state.nextHandle++;
    pStream->SetGain(StreamGain(state, handle));
    state.streams.emplace(handle, std::move(pStream));
    Succeed();
    return handle;
}

BOOL BASS_StreamFree(HSTREAM handle)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!FindStream(state, handle))
        return FALSE;
    FreeStream(state, handle);
    return Succeed();
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (IsSampleChannelLocked(handle))
        return SampleChannelPlayLocked(handle, restart != FALSE);
    CAudioStream* pStream = FindStream(state, handle);
    if (!pStream)
        return FALSE;
    if (!pStream->Play(restart != FALSE))
        return Fail(BASS_ERROR_NOPLAY);
    return Succeed();
}

BOOL BASS_ChannelStop(DWORD handle)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (IsSampleChannelLocked(handle))
        return SampleChannelStopLocked(handle);
    CAudioStream* pStream = FindStream(state, handle);
    if (!pStream)
        return FALSE;
    pStream->Stop();
    return Succeed();
}

DWORD BASS_ChannelIsActive(DWORD handle)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (IsSampleChannelLocked(handle))
        return SampleChannelIsActiveLocked(handle);
    CAudioStream* pStream = FindStream(state, handle);
    if (!pStream)
        return BASS_ACTIVE_STOPPED;
    Succeed();
    return pStream->IsPlaying() ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
}

DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (IsSampleChannelLocked(handle))
        return SampleChannelFlagsLocked(handle, flags, mask);
    CAudioStream* pStream = FindStream(state, handle);
    if (!pStream)
        return static_cast<DWORD>(-1);
    if (mask & BASS_SAMPLE_LOOP)
        pStream->SetLoop((flags & BASS_SAMPLE_LOOP) != 0);
    Succeed();
    return pStream->GetLoop() ? BASS_SAMPLE_LOOP : 0;
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    CAudioStream* pStream = FindStream(state, handle);
    if (!pStream)
        return static_cast<QWORD>(-1);
    if (mode != BASS_POS_BYTE) {
        Fail(BASS_ERROR_NOTAVAIL);
        return static_cast<QWORD>(-1);
    }
    Succeed();
    return pStream->GetPositionBytes();
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    CAudioStream* pStream = FindStream(state, handle);
    if (!pStream)
        return static_cast<QWORD>(-1);
    if (mode != BASS_POS_BYTE || pStream->GetLengthBytes() == 0) {
        Fail(BASS_ERROR_NOTAVAIL);
        return static_cast<QWORD>(-1);
    }
    Succeed();
    return pStream->GetLengthBytes();
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD bytes)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    CAudioStream* pStream = FindStream(state, handle);
    if (!pStream)
        return -1.0;
    Succeed();
    return static_cast<double>(bytes) / (static_cast<double>(pStream->GetBlockAlign()) * pStream->GetRate());
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (IsSampleChannelLocked(handle))
        return SampleChannelSetAttributeLocked(handle, attrib, value);
    CAudioStream* pStream = FindStream(state, handle);
    if (!pStream)
        return FALSE;
    if (attrib != BASS_ATTRIB_VOL)
        return Fail(BASS_ERROR_ILLTYPE);
    if (!(value >= 0.0f))
        return Fail(BASS_ERROR_ILLPARAM);
    state.channelVolumes[handle] = value;
    pStream->SetGain(StreamGain(state, handle));
    return Succeed();
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD, SYNCPROC* proc, void* user)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!FindStream(state, handle))
        return 0;
    if ((type != BASS_SYNC_END && type != BASS_SYNC_FREE) || !proc)
        return Fail(BASS_ERROR_ILLPARAM);
    const HSYNC sync = NewAudioHandleLocked();
    state.syncs[sync] = {handle, type, proc, user};
    Succeed();
    return sync;
}

void SetAudioReportedVersionForTests(DWORD version)
{
    g_ReportedVersion = version;
}

void ServiceAudioStreams()
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ServiceLocked(state);
}

AudioStreamStats GetAudioStreamStats()
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    AudioStreamStats stats = state.stats;
    for (auto& [handle, pStream] : state.streams)
        stats.underruns += pStream->GetUnderruns();
    return stats;
}

bool IsAudioServiceRunning()
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.service.joinable();
}
