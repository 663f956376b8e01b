/*
 * Runs an owner's procedure on its own thread behind one mutex and condition variable. The thread
 * waits in Park until Wake sets the pending flag or Quit sets the quit flag. Park and Sleep record
 * the thread's CPU time before they wait.
 */
#include "WorkerThread.h"

#include "platform/audio/ThreadCpuTime.h"
#include "platform/crash.h"

#include <chrono>

CWorkerThread::CWorkerThread(std::function<void()> procedure) : m_Procedure(std::move(procedure))
{
    m_Thread = std::thread([this] {
        const CThreadSignalStack signalStack;
        Main();
    });
}

CWorkerThread::~CWorkerThread()
{
    Quit();
}

void CWorkerThread::Main()
{
    // Made parked: nothing runs before the owner is complete and wakes it.
    if (Park())
        m_Procedure();
}

void CWorkerThread::Wake()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bWakePending = true;
    m_Wake.notify_all();
}

void CWorkerThread::Quit()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bQuit = true;
        m_Wake.notify_all();
    }
    // Joining from the worker thread itself would never return, so a Quit called by the procedure
    // only sets the flag.
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id())
        m_Thread.join();
}

bool CWorkerThread::Park()
{
    m_CpuSeconds = CurrentThreadCpuSeconds();
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Wake.wait(lock, [this] { return m_bWakePending || m_bQuit; });
    m_bWakePending = false;
    return !m_bQuit;
}

bool CWorkerThread::Sleep(unsigned milliseconds)
{
    m_CpuSeconds = CurrentThreadCpuSeconds();
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Only Quit cuts the sleep short; a Wake during it stays pending, so the next Park returns at
    // once.
    m_Wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_bQuit; });
    return !m_bQuit;
}

bool CWorkerThread::IsQuitting()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_bQuit;
}
