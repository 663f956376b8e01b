/*
 * Advances a running time from a millisecond source, scaled by a speed. Each step adds that time
 * and records the step's length as the delta.
 */
#include "FrameTimer.h"

#include <utility>

CFrameTimer* g_pFrameTimer = nullptr;

CFrameTimer::CFrameTimer(MillisecondSource source) : m_Source(std::move(source))
{
    m_LastMs = m_Source();
}

void CFrameTimer::Step()
{
    const std::uint64_t now = m_Source();
    // Signed, so that a clock that went back gives a negative step.
    const double delta = static_cast<double>(static_cast<std::int64_t>(now - m_LastMs)) * 0.001 * m_Speed;
    m_LastMs = now;
    if (delta < 0.0 || delta > 1.0) {
        m_Delta = 0.0f;
        // The source is read again, so the next step measures from this moment.
        m_LastMs = m_Source();
        return;
    }
    m_Time += delta;
    m_Delta = static_cast<float>(delta);
}

void CFrameTimer::Resume()
{
    m_LastMs = m_Source();
}
