#include "OgreLogListener.h"

#include "Engine/util/EngineLog.h"

#include "platform/diag.h"
#include "platform/paths.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace
{
std::unique_ptr<OgreLogListener> s_pInstance;

// std::localtime shares one buffer per process; this keeps our own calls apart.
std::mutex s_TimeMutex;

std::string TimePrefix()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    int hour = 0;
    int minute = 0;
    int second = 0;
    {
        const std::lock_guard<std::mutex> lock(s_TimeMutex);
        if (const std::tm* pLocal = std::localtime(&now)) {
            hour = pLocal->tm_hour;
            minute = pLocal->tm_min;
            second = pLocal->tm_sec;
        }
    }
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d: ", hour, minute, second);
    return prefix;
}
} // namespace

OgreLogListener& OgreLogListener::Install(const std::string& logFilePath)
{
    // Never two log managers: the engine's singleton check would refuse the new one
    // and the log would go nowhere.
    s_pInstance.reset();
    s_pInstance.reset(new OgreLogListener(logFilePath));
    return *s_pInstance;
}

OgreLogListener* OgreLogListener::GetInstance()
{
    return s_pInstance.get();
}

void OgreLogListener::Uninstall()
{
    s_pInstance.reset();
}

OgreLogListener::OgreLogListener(const std::string& logFilePath)
    : m_pLogManager(std::make_unique<Ogre::LogManager>())
{
    // No file without a folder of our own (no home folder, or one someone else made).
    const std::size_t slash = logFilePath.rfind('/');
    const bool hasFolder = slash != std::string::npos && MakeFolders(logFilePath.substr(0, slash + 1));
    if (hasFolder) {
        m_File.open(logFilePath, std::ios::out | std::ios::trunc);
        m_File.close();
        m_File.open(logFilePath, std::ios::app);
    }
    // No debugger output: here it would be the terminal, and a normal run
    // writes nothing there. No file of the engine's own: this listener writes it.
    Ogre::Log* pLog = m_pLogManager->createLog(logFilePath, true, false, true);
    pLog->addListener(this);
    // The platform layer's lines (X errors, settings files, system services)
    // belong in this log too; they come from any thread.
    Ogre::LogManager* pLogManager = m_pLogManager.get();
    SetPlatformLogSink([pLogManager](const std::string& line) {
        const std::lock_guard<std::mutex> lock(EngineLogMutex());
        pLogManager->logMessage(line);
    });
}

OgreLogListener::~OgreLogListener()
{
    // Platform lines go back to standard error before the log closes.
    SetPlatformLogSink({});
    // The log manager goes first: it may still report to this listener while it
    // closes the file.
    m_pLogManager.reset();
}

void OgreLogListener::messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool,
    const Ogre::String&, bool&)
{
    std::string line = TimePrefix();
    line += message;
    line += '\n';
    AppendLine(line);
}

void OgreLogListener::AppendLine(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_File.is_open()) {
        m_File << line;
        // Up to date on the disk in case of a crash.
        m_File.flush();
    }
    if (!m_bHeadFull) {
        if (m_Head.size() + line.size() <= kHeadBytes) {
            m_Head += line;
            return;
        }
        m_bHeadFull = true;
    }
    m_Tail += line;
    while (m_Tail.size() - m_nTailStart > kTailBytes) {
        const std::size_t end = m_Tail.find('\n', m_nTailStart);
        m_nTailStart = end == std::string::npos ? m_Tail.size() : end + 1;
        ++m_nDroppedLines;
    }
    if (m_nTailStart > kTailBytes) {
        m_Tail.erase(0, m_nTailStart);
        m_nTailStart = 0;
    }
}

std::string OgreLogListener::GetText() const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    std::string text;
    text.reserve(m_Head.size() + m_Tail.size() - m_nTailStart + 64);
    text += m_Head;
    if (m_nDroppedLines > 0)
        text += "[" + std::to_string(m_nDroppedLines) + " log lines left out]\n";
    text.append(m_Tail, m_nTailStart, std::string::npos);
    return text;
}

void OgreLogListener::HoldLockForTest()
{
    std::thread([this] {
        m_Mutex.lock();
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }).detach();
    while (m_Mutex.try_lock()) {
        m_Mutex.unlock();
        std::this_thread::yield();
    }
}
