/*
 * Keeps an elapsed time that advances by the global frame clock's running time scaled by a rate of
 * its own. It remembers the last reading taken.
 */
#include "Engine/ElapsedTimer.h"

#include "Engine/FrameTimer.h"

CElapsedTimer::CElapsedTimer()
{
    if (g_pFrameTimer) {
        m_LastReading = g_pFrameTimer->GetPreciseTime();
        m_bStarted = true;
    }
}

void CElapsedTimer::Update()
{
    if (!g_pFrameTimer)
        return;
    const double now = g_pFrameTimer->GetPreciseTime();
    if (!m_bStarted) {
        m_LastReading = now;
        m_bStarted = true;
    }
    // With rate 0.5, two seconds of clock time add one second of elapsed time.
    m_Elapsed += (now - m_LastReading) * m_fRate;
    m_LastReading = now;
}

void CElapsedTimer::Restart()
{
    m_Elapsed = 0.0;
    if (!g_pFrameTimer) {
        // Starts from the first reading once the clock exists.
        m_bStarted = false;
        return;
    }
    m_LastReading = g_pFrameTimer->GetPreciseTime();
    m_bStarted = true;
}
