// Elapsed time on the global frame clock, at a rate of our own: the clock that
// the shell, the object modifiers and the animated objects keep.
#pragma once

class CElapsedTimer
{
public:
    // Started at once when the frame clock exists, else at the first Update
    // that finds one.
    CElapsedTimer();

    // elapsed += (clock now - last reading) x rate. Without a frame clock
    // nothing moves.
    void Update();
    // Elapsed 0 from the clock's current time.
    void Restart();

    double GetElapsed() const { return m_Elapsed; }
    void SetElapsed(double elapsed) { m_Elapsed = elapsed; }
    float GetRate() const { return m_fRate; }
    void SetRate(float rate) { m_fRate = rate; }
    bool IsStarted() const { return m_bStarted; }

private:
    // Both in double, as the frame clock keeps them: a float sum of 16 ms frames
    // slows down after days of running and stops after about six.
    double m_LastReading = 0.0;
    double m_Elapsed = 0.0;
    float m_fRate = 1.0f;
    bool m_bStarted = false;
};
