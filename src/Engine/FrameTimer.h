// The one clock that everything moving in the renderer reads: running time,
// the last frame's delta and a speed factor. It advances once per engine frame.
//
// Time is kept in double seconds and the readings in 64-bit milliseconds: a
// screensaver that runs as a wallpaper for weeks must still advance by 16 ms
// frames (a float running time stops doing that after about six days). The
// getters hand out floats, as every reader expects.
#pragma once

#include <cstdint>
#include <functional>

class CFrameTimer
{
public:
    // Milliseconds since some fixed start; the engine's timer in the program,
    // a scripted clock in tests.
    using MillisecondSource = std::function<std::uint64_t()>;

    explicit CFrameTimer(MillisecondSource source);

    // One step: measures the time since the last step times the speed. A step
    // that goes backwards (a timer reset) or is longer than a second (a pause,
    // the machine asleep) adds nothing and the next step measures from now.
    void Step();
    // The next step measures from now: time spent meanwhile (loading the scene,
    // compiling its shaders) is no time of the scene.
    void Resume();

    float GetTime() const { return static_cast<float>(m_Time); }
    // The running time at full precision, for keepers of elapsed time that must
    // not lose resolution after days of running.
    double GetPreciseTime() const { return m_Time; }
    float GetDelta() const { return m_Delta; }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }
    // Holds the delta until the next step overwrites it: the fish school's
    // warm-up steps at a fixed delta.
    void SetDelta(float delta) { m_Delta = delta; }

private:
    MillisecondSource m_Source;
    double m_Time = 0.0;
    float m_Delta = 0.0f;
    std::uint64_t m_LastMs = 0;
    float m_Speed = 1.0f;
};

// The process's frame clock: null before the engine starts and after it ends.
extern CFrameTimer* g_pFrameTimer;
