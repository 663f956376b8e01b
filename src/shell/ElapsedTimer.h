// Elapsed time on the global frame clock, for the shell's own clocks.
#pragma once

class CElapsedTimer
{
public:
    CElapsedTimer();

    // Starts on first use when the frame clock did not exist at construction.
    void Update();
    void Restart();
    float GetElapsed() const { return m_fElapsed; }
    void SetElapsed(float elapsed) { m_fElapsed = elapsed; }
    bool IsStarted() const { return m_bStarted; }

private:
    double m_LastReading = 0.0;
    float m_fElapsed = 0.0f;
    float m_fRate = 1.0f;
    float m_fFactor = 1.0f;
    bool m_bStarted = false;
    bool m_bPaused = false;
};
