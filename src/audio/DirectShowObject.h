// Plays one music file to its end: the music player's fallback for a playlist
// file when the audio library cannot be bound. It stands on the library's
// stream engine (linked in, as a system player would be), with a volume of its
// own on the attenuation scale. Its worker waits for the end of the data,
// signalled by the engine once the source has drained, and stops the file;
// that wait ends at once when the object is destroyed.
#pragma once

#include "WorkerThread.h"

#include "platform/audio/AudioLibrary.h"
#include "platform/wstr.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

// Result codes of the file player, with the numbers the Windows player uses.
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = static_cast<HRESULT>(0x80040256u);
constexpr HRESULT E_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);

class DirectShowObject
{
public:
    DirectShowObject();
    ~DirectShowObject();
    DirectShowObject(const DirectShowObject&) = delete;
    DirectShowObject& operator=(const DirectShowObject&) = delete;

    // Starts the stream engine (shared with the music and the effects).
    bool Init();
    // False (logged with its code) for a file no decoder takes.
    bool Open(const WString& path);
    // From where the file stands.
    bool Play(bool bLoop);
    // Rewinds to the beginning.
    bool Stop();
    // Percent; stored on the attenuation scale.
    bool SetVolume(int percent);
    void ToggleMute();
    // The stored attenuation, hundredths of a decibel.
    int GetVolume() const { return m_Volume; }
    bool IsPlaying() const { return m_State == 2; }
    float GetPosition();
    float GetDuration();
    // False without a file; a position the file does not have is logged and
    // still counts as set.
    bool SetPosition(float seconds);

private:
    static void OnEnd(HSYNC sync, DWORD channel, DWORD data, void* pUser);
    static void OnFree(HSYNC sync, DWORD channel, DWORD data, void* pUser);
    void Run();
    // True at the end of the data; false when the wait failed or was cancelled.
    bool WaitForCompletion(HRESULT* pResult);
    bool StopLocked();

    bool m_bEngine = false;
    HSTREAM m_hStream = 0;
    std::atomic<int> m_State{0};
    std::atomic<bool> m_bLoop{false};
    // Play, Stop and the worker's stop at the end, one at a time. Never held
    // by the engine's syncs.
    std::mutex m_PlayMutex;
    // Main thread only.
    int m_Volume = 0;
    int m_SavedPercent = 0;
    bool m_bMuted = false;

    // The end-of-data signal: set by the engine's sync, cleared by Play.
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_bComplete = false;
    bool m_bFreed = false;
    bool m_bQuit = false;
    // Last: it ends before the members it uses go.
    CWorkerThread m_Thread{[this] { Run(); }};
};
