// What the music soaks share: the built-in track from the splash archive, and
// a busy load on every core.
#pragma once

#include "FileBytes.h"
#include "ZipArchive.h"

#include "platform/paths.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Empty when build/bin/StartupResources.dat has no "music01.ogg".
inline std::string ReadBuiltInTrack()
{
    const Content::CZipEntries archive =
        Content::ReadZip(Content::ReadFileBytes(GetProgramFolder() + "../bin/StartupResources.dat"));
    const auto found = archive.find("music01.ogg");
    return found != archive.end() ? found->second : std::string();
}

// One spinning thread per core until Stop.
class CBusyLoad
{
public:
    CBusyLoad()
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            m_Threads.emplace_back([this] {
                volatile double x = 1.0;
                while (!m_bStop.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 1e-9;
            });
    }
    ~CBusyLoad() { Stop(); }
    void Stop()
    {
        m_bStop = true;
        for (std::thread& thread : m_Threads)
            if (thread.joinable())
                thread.join();
    }
    std::size_t GetCores() const { return m_Threads.size(); }

private:
    std::atomic<bool> m_bStop{false};
    std::vector<std::thread> m_Threads;
};
