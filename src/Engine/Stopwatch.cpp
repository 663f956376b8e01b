/*
 * Accumulates elapsed time from the frame timer's precise clock, scaled by m_fRate. It waits for
 * the clock to exist and then starts counting from the first reading it gets.
 */
#include "Engine/Stopwatch.h"

#include "Engine/FrameTimer.h"

CStopwatch::CStopwatch()
{
    if (g_pFrameTimer) {
        m_LastReading = g_pFrameTimer->GetPreciseTime();
        m_bStarted = true;
    }
}

void CStopwatch::Update()
{
    if (!g_pFrameTimer)
        return;
    const double now = g_pFrameTimer->GetPreciseTime();
    if (!m_bStarted) {
        // The first reading after the clock appears only starts the count; this update adds
        // nothing.
        m_LastReading = now;
        m_bStarted = true;
    }
    // Example: a rate of 0.5 over 2 seconds of clock time adds 1.
    m_fElapsed += static_cast<float>((now - m_LastReading) * m_fRate);
    m_LastReading = now;
}

void CStopwatch::Restart()
{
    m_fElapsed = 0.0f;
    if (!g_pFrameTimer) {
        // Starts from the first reading once the clock exists.
        m_bStarted = false;
        return;
    }
    m_LastReading = g_pFrameTimer->GetPreciseTime();
    m_bStarted = true;
}
