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

    float GetElapsed() const { return m_fElapsed; }
    void SetElapsed(float elapsed) { m_fElapsed = elapsed; }
    float GetRate() const { return m_fRate; }
    void SetRate(float rate) { m_fRate = rate; }
    bool IsStarted() const { return m_bStarted; }

private:
    // The clock's running time at full precision, so that a timer started
    // after days of running still sees 16 ms frames.
    double m_LastReading = 0.0;
    float m_fElapsed = 0.0f;
    float m_fRate = 1.0f;
    bool m_bStarted = false;
};
