/*
 * Adds up time from the global frame clock's precise reading, scaled by a rate; while no frame
 * clock exists, every reading is 0.
 */
#include "ElapsedTimer.h"

#include "Engine/FrameTimer.h"

namespace
{
double Reading()
{
    return g_pFrameTimer ? g_pFrameTimer->GetPreciseTime() : 0.0;
}
} // namespace

CElapsedTimer::CElapsedTimer() : m_LastReading(Reading()), m_bStarted(g_pFrameTimer != nullptr) {}

void CElapsedTimer::Update()
{
    // A timer built before the frame clock existed starts here, so its first Update adds nothing.
    if (!m_bStarted) {
        m_LastReading = Reading();
        m_bStarted = true;
    }
    const double now = Reading();
    m_fElapsed += static_cast<float>((now - m_LastReading) * m_fRate);
    m_LastReading = now;
}

void CElapsedTimer::Restart()
{
    m_LastReading = Reading();
    m_bStarted = true;
    m_fElapsed = 0.0f;
}
