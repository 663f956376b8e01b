// printf-style lines into the engine's log, for the music back ends' messages
// ("m_pSoundBuffer->Play FAILED: %x").
#pragma once

#include "Engine/util/EngineLog.h"

#include <cstdarg>
#include <cstdio>

inline void LogAudio(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));
inline void LogAudio(const char* pFormat, ...)
{
    char line[512];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(line, sizeof line, pFormat, args);
    va_end(args);
    EngineLog(line);
}
