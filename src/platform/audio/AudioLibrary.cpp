// The BASS-shaped calls over our streams. One lock guards the library's state
// (the handle table, volumes, syncs); each stream has a lock of its own for its
// decoder. Files are opened and decoded outside the library's lock, so a slow
// file, a pipe or a huge one holds up its own stream only. One service thread
// refills every stream about every 10 ms (none on the loopback device, where
// the test drives ServiceAudioStreams). A stream's lock is never taken while
// the library's is held.
#include "AudioLibrary.h"

#include "AudioDevice.h"
#include "AudioLibraryInternal.h"
#include "AudioLibraryStats.h"
#include "AudioStream.h"
#include "ThreadCpuTime.h"

#include "platform/crash.h"
#include "platform/wstr.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Set by every call through Fail, Succeed or directly, so BASS_ErrorGetCode reports the outcome of
// the last call made on the calling thread only.
thread_local int t_Error = BASS_OK;
// 0 means no override, and BASS_GetVersion then reports BASS_VERSION; atomic because it is read
// and written without the library's lock.
std::atomic<DWORD> g_ReportedVersion{0};

// Held by shared_ptr so that a caller who copied the pointer under the library's lock keeps the
// entry alive after it leaves the table; it then takes the entry's mutex and finds pStream null.
struct StreamEntry
{
    // Guards pStream and the decoder behind it; CStreamUse and ReleaseStream take it, never while
    // the library's mutex is held.
    std::mutex mutex;
    // Null once freed: a call that found the entry before then fails cleanly.
    std::unique_ptr<CAudioStream> pStream;
    // Read without the stream's lock, so asking whether a stream plays never
    // waits for its decoder.
    std::atomic<bool> bPlaying{false};
};
using StreamEntryPtr = std::shared_ptr<StreamEntry>;

// Every field is read and written under mutex, except that the service thread object is moved out
// and joined by BASS_Free after unlocking.
struct LibraryState
{
    std::mutex mutex;
    // Set by BASS_Init and cleared only at the end of BASS_Free; BASS_StreamCreateFile checks it a
    // second time after opening its file.
    bool bInitialised = false;
    // Set by loading "bassflac.dll", reset by each BASS_Init, and copied into the decoder options
    // when a stream is created.
    bool bFlac = false;
    // 0..10000, where 10000 is full volume; StreamGain divides it by 10000.
    DWORD streamVolume = 10000;
    // Streams and syncs draw from this one counter, so no sync handle equals a stream handle; it
    // starts at 1 so that 0 stays free to mean failure.
    DWORD nextHandle = 1;
    std::map<DWORD, StreamEntryPtr> streams;
    // Each stream's own volume (BASS_ATTRIB_VOL), 1 unless set.
    std::map<DWORD, float> channelVolumes;
    // One registered callback; type is BASS_SYNC_END or BASS_SYNC_FREE, the only two
    // BASS_ChannelSetSync accepts.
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
    // Notified by BASS_Free so that the service thread leaves its 10 ms wait at once and sees
    // bStopService.
    std::condition_variable wake;
    bool bStopService = false;
    AudioStreamStats stats;
    // Zero until the first service after BASS_Init, so the first pass records no gap.
    std::chrono::steady_clock::time_point lastService;
};

// The function-local static is initialised once, thread-safely, on first use by any call.
LibraryState& State()
{
    static LibraryState* pState = new LibraryState; // never destroyed: calls may come during exit
    return *pState;
}

// Returns FALSE, which is 0, so handle-returning calls can return it directly as the "no handle"
// value.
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

// Example: a global volume of 5000 and a channel volume of 0.5 give 5000 / 10000 * 0.5 = 0.25; a
// stream with no entry in channelVolumes gets 0.5.
float StreamGain(const LibraryState& state, DWORD handle)
{
    const auto found = state.channelVolumes.find(handle);
    const float volume = found != state.channelVolumes.end() ? found->second : 1.0f;
    return static_cast<float>(state.streamVolume) / 10000.0f * volume;
}

// Under the lock.
void CallSyncs(LibraryState& state, DWORD channel, DWORD type)
{
    // Syncs are called in the order of their handles, which is the order they were registered,
    // with data always 0; since the library's mutex is not recursive, a callback that calls back
    // into the library would block forever.
    for (const auto& [sync, entry] : state.syncs)
        if (entry.channel == channel && entry.type == type)
            entry.proc(sync, channel, 0, entry.user);
}

// Under the lock: takes one stream out of the table, telling its syncs. The
// caller releases the entry once the lock is dropped.
StreamEntryPtr RemoveStream(LibraryState& state, DWORD handle)
{
    // The FREE callbacks run before the syncs are erased, so they are told of the handle being
    // freed; then every sync on the channel, END or FREE, is dropped.
    CallSyncs(state, handle, BASS_SYNC_FREE);
    for (auto sync = state.syncs.begin(); sync != state.syncs.end();)
        sync = sync->second.channel == handle ? state.syncs.erase(sync) : std::next(sync);
    state.channelVolumes.erase(handle);
    const auto found = state.streams.find(handle);
    // An unknown handle still has its syncs and volume cleaned up and yields null; BASS_StreamFree
    // looks the handle up first, and BASS_Free passes only handles in the table.
    if (found == state.streams.end())
        return nullptr;
    // Moved out so the table no longer refers to the entry; it lives on only while the caller and
    // any in-flight users hold it.
    StreamEntryPtr pEntry = std::move(found->second);
    state.streams.erase(found);
    return pEntry;
}

// Not under the library's lock: waits for a service or call on the stream to end.
void ReleaseStream(const StreamEntryPtr& pEntry)
{
    // Taking the stream's lock waits for any CStreamUse on another thread to finish, so the
    // decoder is never destroyed mid-call; clearing bPlaying makes a late BASS_ChannelIsActive
    // report stopped.
    std::lock_guard<std::mutex> lock(pEntry->mutex);
    pEntry->pStream.reset();
    pEntry->bPlaying = false;
}

// Under the lock. Null with the error set for an unknown handle.
StreamEntryPtr FindStreamLocked(LibraryState& state, DWORD handle)
{
    // The initialisation check comes first, so after BASS_Free every handle fails with
    // BASS_ERROR_INIT, not BASS_ERROR_HANDLE.
    if (!state.bInitialised) {
        t_Error = BASS_ERROR_INIT;
        return nullptr;
    }
    const auto found = state.streams.find(handle);
    if (found == state.streams.end()) {
        t_Error = BASS_ERROR_HANDLE;
        return nullptr;
    }
    return found->second;
}

StreamEntryPtr FindStream(LibraryState& state, DWORD handle)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    return FindStreamLocked(state, handle);
}

// Holds the stream's lock while it is used; false (handle error) when the
// stream was freed in between.
class CStreamUse
{
public:
    // m_pEntry is declared before m_Lock, so the entry is held before its mutex is locked and
    // outlives the unlock at destruction.
    explicit CStreamUse(const StreamEntryPtr& pEntry) : m_pEntry(pEntry), m_Lock(pEntry->mutex) {}
    CAudioStream* Get()
    {
        if (!m_pEntry->pStream)
            t_Error = BASS_ERROR_HANDLE;
        return m_pEntry->pStream.get();
    }
    // Called after any operation that may change the playing state, while the stream's lock is
    // still held, so bPlaying never lags behind a finished call.
    void Publish() { m_pEntry->bPlaying = m_pEntry->pStream && m_pEntry->pStream->IsPlaying(); }

private:
    StreamEntryPtr m_pEntry;
    std::lock_guard<std::mutex> m_Lock;
};

// A sample channel's call, made under the library's lock; for any other
// handle the stream's entry comes back in *pEntry (null, the error set, when
// there is none).
template <typename R, typename F>
std::optional<R> CallIfSampleChannel(LibraryState& state, DWORD handle, F call, StreamEntryPtr* pEntry)
{
    // Engaged result: the sample channel call ran under the library's lock. nullopt with a null
    // *pEntry: failure, error set. The lock is released on return, so the caller takes the
    // stream's lock without holding the library's.
    std::lock_guard<std::mutex> lock(state.mutex);
    if (IsSampleChannelLocked(handle))
        return call();
    *pEntry = FindStreamLocked(state, handle);
    return std::nullopt;
}

// One refill of every stream, each under its own lock only.
void ServiceStreams(LibraryState& state)
{
    // A snapshot of the table taken under the library's lock; a stream freed after this has a null
    // pStream and is skipped.
    std::vector<std::pair<DWORD, StreamEntryPtr>> streams;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        const auto now = std::chrono::steady_clock::now();
        if (state.lastService.time_since_epoch().count() != 0) {
            // Example: a pass 25 ms after the previous one raises longestServiceGapMs to 25 if it
            // was lower.
            const double gapMs = std::chrono::duration<double, std::milli>(now - state.lastService).count();
            state.stats.longestServiceGapMs = std::max(state.stats.longestServiceGapMs, gapMs);
        }
        state.lastService = now;
        streams.assign(state.streams.begin(), state.streams.end());
    }
    for (const auto& [handle, pEntry] : streams) {
        bool bEnded = false;
        {
            CStreamUse use(pEntry);
            CAudioStream* pStream = use.Get();
            if (!pStream)
                continue;
            // The END sync fires only when this Service call itself takes the stream from playing
            // to not playing; a stream already stopped by BASS_ChannelStop before the pass does
            // not fire it.
            const bool bWasPlaying = pStream->IsPlaying();
            pStream->Service();
            use.Publish();
            bEnded = bWasPlaying && !pStream->IsPlaying();
        }
        if (!bEnded)
            continue;
        // The stream's lock is released before the library's is taken again, keeping the lock
        // order.
        std::lock_guard<std::mutex> lock(state.mutex);
        const auto found = state.streams.find(handle);
        // Checking that the same entry is still in the table keeps a stream freed during its
        // service from getting END after its FREE callbacks.
        if (found != state.streams.end() && found->second == pEntry)
            CallSyncs(state, handle, BASS_SYNC_END);
    }
}

void ServiceThread()
{
    LibraryState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    while (!state.bStopService) {
        // Returns after 10 ms or when notified; an early or spurious wake only causes an extra
        // pass.
        state.wake.wait_for(lock, std::chrono::milliseconds(10));
        if (state.bStopService)
            break;
        // Unlocked while servicing, since ServiceStreams takes the library's lock itself and each
        // stream's lock must not be taken under it.
        lock.unlock();
        ServiceStreams(state);
        lock.lock();
        // The thread's cumulative CPU time, stored under the lock that GetAudioStreamStats copies
        // stats under.
        state.stats.serviceCpuSeconds = CurrentThreadCpuSeconds();
    }
}
} // namespace

// The same mutex that guards the stream table; the functions named Locked that this file calls run
// with it held.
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

// Post-increment: the first handle is 1.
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
    // Only -1 and 1 are accepted, the default device either way.
    if (device != -1 && device != 1)
        return Fail(BASS_ERROR_DEVICE);
    // Any other rate is accepted but not used here: the device opens at 44100 Hz.
    if (freq == 0)
        return Fail(BASS_ERROR_ILLPARAM);
    // On failure bInitialised stays false, so a later BASS_Init may try again.
    if (!AcquireAudioDevice())
        return Fail(BASS_ERROR_DEVICE);
    state.bInitialised = true;
    // Reset on every BASS_Init, so after BASS_Free and a new BASS_Init, FLAC must be loaded again
    // and the volume is back to full.
    state.bFlac = false;
    state.streamVolume = 10000;
    state.stats = AudioStreamStats();
    state.lastService = {};
    if (!IsAudioLoopback()) {
        state.bStopService = false;
        // Started under the library's lock, so the thread's first step, locking it, waits until
        // BASS_Init returns.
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
    // The thread is moved out and joined with the lock released, because it needs the lock to see
    // bStopService and leave; joining under the lock would never return.
    state.bStopService = true;
    state.wake.notify_all();
    std::thread service = std::move(state.service);
    lock.unlock();
    if (service.joinable())
        service.join();
    lock.lock();
    std::vector<StreamEntryPtr> freed;
    // Each removal calls that stream's FREE syncs under the lock.
    while (!state.streams.empty())
        freed.push_back(RemoveStream(state, state.streams.begin()->first));
    // Dropped so ReleaseStream can take each stream's lock without the library's held.
    lock.unlock();
    // Calls still using a stream end before the device goes.
    for (const StreamEntryPtr& pEntry : freed)
        ReleaseStream(pEntry);
    lock.lock();
    ReleaseSamplesAnd3DLocked();
    state.bInitialised = false;
    // The device goes last, after every stream and sample holding sources on it has been released.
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
    // Example: 12000 is rejected with BASS_ERROR_ILLPARAM and the old volume stays.
    if (option != BASS_CONFIG_GVOL_STREAM || value > 10000)
        return Fail(BASS_ERROR_ILLPARAM);
    state.streamVolume = value;
    // The gain is the source's alone: no stream lock is needed for it.
    for (auto& [handle, pEntry] : state.streams)
        pEntry->pStream->SetGain(StreamGain(state, handle));
    return Succeed();
}

DWORD BASS_GetConfig(DWORD option)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (option != BASS_CONFIG_GVOL_STREAM) {
        Fail(BASS_ERROR_ILLPARAM);
        // On failure -1 comes back as 0xFFFFFFFF.
        return static_cast<DWORD>(-1);
    }
    Succeed();
    return state.streamVolume;
}

HPLUGIN BASS_PluginLoad(const char* file, DWORD)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The name must match exactly, case included; loading it again succeeds again with the same
    // handle, 1.
    if (!file || std::strcmp(file, "bassflac.dll") != 0)
        return Fail(BASS_ERROR_FILEOPEN);
    state.bFlac = true;
    Succeed();
    return 1;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags)
{
    LibraryState& state = State();
    PcmDecoderOptions options;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.bInitialised)
            return Fail(BASS_ERROR_INIT);
        // Copied under the lock, so a BASS_PluginLoad made while the file opens does not change
        // this open.
        options.bAllowFlac = state.bFlac;
    }
    if (!file)
        return Fail(BASS_ERROR_ILLPARAM);
    // Opened without the lock: a file may take long to open or read, and the
    // other streams and the sounds play on meanwhile.
    int error = BASS_ERROR_FILEFORM;
    std::unique_ptr<IPcmDecoder> pDecoder;
    if (mem) {
        if (length == 0)
            return Fail(BASS_ERROR_ILLPARAM);
        // The data is not copied: the decoder reads from the caller's buffer at offset for as long
        // as the stream exists.
        pDecoder = OpenPcmDecoder(static_cast<const unsigned char*>(file) + offset, length, options, &error);
    } else {
        // For a path, offset and length are not used.
        const std::string path = (flags & BASS_UNICODE) ? Utf16ToUtf8(static_cast<const char16_t*>(file))
                                                        : std::string(static_cast<const char*>(file));
        pDecoder = OpenPcmDecoderFile(path, options, &error);
    }
    // The decoder's error, or BASS_ERROR_FILEFORM if it left error unset.
    if (!pDecoder)
        return Fail(error);
    std::lock_guard<std::mutex> lock(state.mutex);
    // BASS_Free may have come in between.
    if (!state.bInitialised)
        return Fail(BASS_ERROR_INIT);
    bool bOk = false;
    auto pEntry = std::make_shared<StreamEntry>();
    // The constructor reports through bOk; on failure the entry and the decoder are destroyed on
    // return and no handle is used up.
    pEntry->pStream = std::make_unique<CAudioStream>(std::move(pDecoder), &bOk);
    if (!bOk)
        return Fail(BASS_ERROR_NOTAVAIL);
    pEntry->pStream->SetLoop((flags & BASS_SAMPLE_LOOP) != 0);
    const DWORD handle = state.nextHandle++;
    // No volume is stored yet for the new handle, so its gain is the global stream volume alone.
    pEntry->pStream->SetGain(StreamGain(state, handle));
    state.streams.emplace(handle, std::move(pEntry));
    // A high-water mark; it only grows until the next BASS_Init resets the stats.
    state.stats.mostOpenStreams = std::max(state.stats.mostOpenStreams, state.streams.size());
    Succeed();
    return handle;
}

BOOL BASS_StreamFree(HSTREAM handle)
{
    LibraryState& state = State();
    StreamEntryPtr pEntry;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // FindStreamLocked has set BASS_ERROR_INIT or BASS_ERROR_HANDLE.
        if (!FindStreamLocked(state, handle))
            return FALSE;
        pEntry = RemoveStream(state, handle);
    }
    ReleaseStream(pEntry);
    return Succeed();
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    LibraryState& state = State();
    StreamEntryPtr pEntry;
    const auto sample = [&] { return SampleChannelPlayLocked(handle, restart != FALSE); };
    // Sample channels are handled entirely under the library's lock; only streams go on to their
    // own lock.
    if (const auto result = CallIfSampleChannel<BOOL>(state, handle, sample, &pEntry))
        return *result;
    if (!pEntry)
        return FALSE;
    CStreamUse use(pEntry);
    CAudioStream* pStream = use.Get();
    if (!pStream)
        return FALSE;
    const bool bPlayed = pStream->Play(restart != FALSE);
    use.Publish();
    // Publish has run already, so bPlaying is current even when Play fails.
    if (!bPlayed)
        return Fail(BASS_ERROR_NOPLAY);
    return Succeed();
}

BOOL BASS_ChannelStop(DWORD handle)
{
    LibraryState& state = State();
    StreamEntryPtr pEntry;
    const auto sample = [&] { return SampleChannelStopLocked(handle); };
    if (const auto result = CallIfSampleChannel<BOOL>(state, handle, sample, &pEntry))
        return *result;
    if (!pEntry)
        return FALSE;
    CStreamUse use(pEntry);
    CAudioStream* pStream = use.Get();
    if (!pStream)
        return FALSE;
    pStream->Stop();
    use.Publish();
    return Succeed();
}

DWORD BASS_ChannelIsActive(DWORD handle)
{
    LibraryState& state = State();
    StreamEntryPtr pEntry;
    const auto sample = [&] { return SampleChannelIsActiveLocked(handle); };
    if (const auto result = CallIfSampleChannel<DWORD>(state, handle, sample, &pEntry))
        return *result;
    if (!pEntry)
        return BASS_ACTIVE_STOPPED;
    Succeed();
    // Read without the stream's lock; a stream here is only ever reported playing or stopped.
    return pEntry->bPlaying ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
}

DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask)
{
    LibraryState& state = State();
    StreamEntryPtr pEntry;
    const auto sample = [&] { return SampleChannelFlagsLocked(handle, flags, mask); };
    if (const auto result = CallIfSampleChannel<DWORD>(state, handle, sample, &pEntry))
        return *result;
    if (!pEntry)
        return static_cast<DWORD>(-1);
    CStreamUse use(pEntry);
    CAudioStream* pStream = use.Get();
    if (!pStream)
        return static_cast<DWORD>(-1);
    // Only the loop bit of mask is acted on; other bits are ignored, and the result is
    // BASS_SAMPLE_LOOP or 0.
    if (mask & BASS_SAMPLE_LOOP)
        pStream->SetLoop((flags & BASS_SAMPLE_LOOP) != 0);
    Succeed();
    return pStream->GetLoop() ? BASS_SAMPLE_LOOP : 0;
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode)
{
    LibraryState& state = State();
    const StreamEntryPtr pEntry = FindStream(state, handle);
    if (!pEntry)
        return static_cast<QWORD>(-1);
    CStreamUse use(pEntry);
    CAudioStream* pStream = use.Get();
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
    const StreamEntryPtr pEntry = FindStream(state, handle);
    if (!pEntry)
        return static_cast<QWORD>(-1);
    CStreamUse use(pEntry);
    CAudioStream* pStream = use.Get();
    if (!pStream)
        return static_cast<QWORD>(-1);
    // A length of 0 means the decoder could not tell the total, reported as BASS_ERROR_NOTAVAIL
    // rather than as an empty stream.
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
    const StreamEntryPtr pEntry = FindStream(state, handle);
    if (!pEntry)
        return -1.0;
    CStreamUse use(pEntry);
    CAudioStream* pStream = use.Get();
    if (!pStream)
        return -1.0;
    Succeed();
    // Example: with a block align of 4 at 44100 Hz, 176400 bytes give 176400 / (4 * 44100) = 1.0
    // seconds.
    return static_cast<double>(bytes) / (static_cast<double>(pStream->GetBlockAlign()) * pStream->GetRate());
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double seconds)
{
    LibraryState& state = State();
    const StreamEntryPtr pEntry = FindStream(state, handle);
    if (!pEntry)
        return static_cast<QWORD>(-1);
    CStreamUse use(pEntry);
    CAudioStream* pStream = use.Get();
    if (!pStream)
        return static_cast<QWORD>(-1);
    Succeed();
    // Whole frames; a time before the start is the start.
    const double frames = std::max(seconds, 0.0) * pStream->GetRate();
    return static_cast<QWORD>(frames) * static_cast<QWORD>(pStream->GetBlockAlign());
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD position, DWORD mode)
{
    LibraryState& state = State();
    const StreamEntryPtr pEntry = FindStream(state, handle);
    if (!pEntry)
        return FALSE;
    CStreamUse use(pEntry);
    CAudioStream* pStream = use.Get();
    if (!pStream)
        return FALSE;
    if (mode != BASS_POS_BYTE)
        return Fail(BASS_ERROR_NOTAVAIL);
    const bool bSet = pStream->SetPositionBytes(position);
    // The playing flag is republished whatever the seek did to the stream.
    use.Publish();
    return bSet ? Succeed() : Fail(BASS_ERROR_POSITION);
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (IsSampleChannelLocked(handle))
        return SampleChannelSetAttributeLocked(handle, attrib, value);
    const StreamEntryPtr pEntry = FindStreamLocked(state, handle);
    if (!pEntry)
        return FALSE;
    if (attrib != BASS_ATTRIB_VOL)
        return Fail(BASS_ERROR_ILLTYPE);
    // Written as a negated comparison so that NaN is rejected along with negatives; streams have
    // no upper limit.
    if (!(value >= 0.0f))
        return Fail(BASS_ERROR_ILLPARAM);
    state.channelVolumes[handle] = value;
    // Set under the library's lock only, as in BASS_SetConfig.
    pEntry->pStream->SetGain(StreamGain(state, handle));
    return Succeed();
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD, SYNCPROC* proc, void* user)
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Only streams take syncs; any handle not in the stream table fails here.
    if (!FindStreamLocked(state, handle))
        return 0;
    if ((type != BASS_SYNC_END && type != BASS_SYNC_FREE) || !proc)
        return Fail(BASS_ERROR_ILLPARAM);
    // Drawn from the stream handle counter, so a sync handle never collides with a stream's.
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
    // One pass on the caller's thread; it updates the gap statistics but not serviceCpuSeconds.
    ServiceStreams(State());
}

AudioStreamStats GetAudioStreamStats()
{
    LibraryState& state = State();
    AudioStreamStats stats;
    std::vector<StreamEntryPtr> streams;
    {
        // Table-wide numbers are copied under the library's lock; the underruns are summed
        // afterwards under each stream's lock, skipping streams freed in between.
        std::lock_guard<std::mutex> lock(state.mutex);
        stats = state.stats;
        stats.openStreams = state.streams.size();
        for (const auto& entry : state.streams)
            streams.push_back(entry.second);
    }
    for (const StreamEntryPtr& pEntry : streams) {
        CStreamUse use(pEntry);
        if (CAudioStream* pStream = use.Get())
            stats.underruns += pStream->GetUnderruns();
    }
    return stats;
}

bool IsAudioServiceRunning()
{
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Joinable from a BASS_Init without loopback until BASS_Free moves the thread out.
    return state.service.joinable();
}
