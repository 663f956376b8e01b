// The process's frame clock on scripted milliseconds, for tests: it stands as
// g_pFrameTimer while it lives.
#pragma once

#include "Engine/FrameTimer.h"

#include <algorithm>
#include <cstdint>

class CScriptedFrameClock
{
public:
    explicit CScriptedFrameClock(std::uint64_t startMs = 0) : m_Now(startMs) { g_pFrameTimer = &m_Clock; }
    ~CScriptedFrameClock() { g_pFrameTimer = nullptr; }
    CScriptedFrameClock(const CScriptedFrameClock&) = delete;
    CScriptedFrameClock& operator=(const CScriptedFrameClock&) = delete;

    // Moves the clock on by whole milliseconds, in frames short enough for the
    // clock to count them.
    void Advance(std::uint64_t ms)
    {
        while (ms > 0) {
            const std::uint64_t step = std::min<std::uint64_t>(ms, 500);
            m_Now += step;
            m_Clock.Step();
            ms -= step;
        }
    }

    const CFrameTimer& Get() const { return m_Clock; }

private:
    std::uint64_t m_Now;
    CFrameTimer m_Clock{[this] { return m_Now; }};
};
