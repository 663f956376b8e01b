// The worker thread of the music back ends (the ring's watcher, the Ogg
// feeder, the file player's end-of-file waiter). It is made parked and runs its
// procedure after the owner's first Wake; the procedure parks itself when it has
// nothing to do. A wake that comes while the thread is about to park is kept
// (the wake-pending flag), so it is never lost. Parking is cooperative only.
//
//   CWorkerThread m_Thread{[this] { Run(); }};   // last member: destroyed first
//   ~Owner() { <make Run see the end>; m_Thread.Quit(); <then tear down> }
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CWorkerThread
{
public:
    explicit CWorkerThread(std::function<void()> procedure);
    // Quit, if the owner has not.
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the procedure the first time, unparks it afterwards.
    void Wake();
    // Asks the procedure to end, wakes it from a park or sleep, and joins it.
    // The owner calls it before it tears down anything the procedure uses.
    void Quit();

    // On the thread. Both return false when the thread is to end.
    bool Park();
    bool Sleep(unsigned milliseconds);
    bool IsQuitting();

    // The thread's CPU time as of its last park or sleep, for benchmarks.
    double GetCpuSeconds() const { return m_CpuSeconds; }

private:
    void Main();

    std::function<void()> m_Procedure;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_bWakePending = false;
    bool m_bQuit = false;
    std::atomic<double> m_CpuSeconds{0.0};
    std::thread m_Thread;
};
