// printf-style lines into the engine's log, for the music back ends' messages
// ("m_pSoundBuffer->Play FAILED: %x").
#pragma once

#include "Engine/util/EngineLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// While one lives, this thread's music lines are dropped: around a track's
// start whose failure has been logged already and would only be said again.
class CAudioLogMute
{
public:
    explicit CAudioLogMute(bool bMute) : m_bMute(bMute) { Depth() += m_bMute ? 1 : 0; }
    ~CAudioLogMute() { Depth() -= m_bMute ? 1 : 0; }
    CAudioLogMute(const CAudioLogMute&) = delete;
    CAudioLogMute& operator=(const CAudioLogMute&) = delete;
    static bool IsActive() { return Depth() > 0; }

private:
    static int& Depth()
    {
        thread_local int depth = 0;
        return depth;
    }
    bool m_bMute;
};

inline void LogAudioLine(const std::string& line)
{
    if (!CAudioLogMute::IsActive())
        EngineLog(line);
}

inline void LogAudio(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));
inline void LogAudio(const char* pFormat, ...)
{
    if (CAudioLogMute::IsActive())
        return;
    char line[512];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(line, sizeof line, pFormat, args);
    va_end(args);
    EngineLog(line);
}
