// The renderer's log: every line of the engine's log manager goes to the log
// file (and only the file: nothing goes to the terminal), the platform layer's
// lines join it, and this listener keeps a time-stamped copy of the lines in
// memory for the error report. The listener writes the file itself, under its
// lock: the engine's own writer takes none, and other threads log too.
// The copy keeps the start of the run and its latest lines, so a wallpaper that
// runs for weeks stays bounded.
#pragma once

#include <OgreLog.h>
#include <OgreLogManager.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

class OgreLogListener : public Ogre::LogListener
{
public:
    // Bytes of the run's first lines, and of its latest lines, that the copy keeps.
    static constexpr std::size_t kHeadBytes = 256 * 1024;
    static constexpr std::size_t kTailBytes = 1024 * 1024;

    // Makes the process-wide listener with a new log manager whose default log is
    // the file at logFilePath (created fresh). The previous listener and its log
    // manager are destroyed first: the engine allows one log manager at a time.
    static OgreLogListener& Install(const std::string& logFilePath);
    static OgreLogListener* GetInstance();
    // Destroys the listener and its log manager (closing the file).
    static void Uninstall();

    ~OgreLogListener() override;
    OgreLogListener(const OgreLogListener&) = delete;
    OgreLogListener& operator=(const OgreLogListener&) = delete;

    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel lml, bool maskDebug,
        const Ogre::String& logName, bool& skipThisMessage) override;

    // The kept lines, each "hh:mm:ss: message\n"; where lines between the start
    // and the latest ones were dropped, a line says how many.
    std::string GetText() const;

    // For the crash test: another thread takes the copy's lock and never lets
    // go, so any logging from here on would hang.
    void HoldLockForTest();

private:
    explicit OgreLogListener(const std::string& logFilePath);

    void AppendLine(const std::string& line);

    std::unique_ptr<Ogre::LogManager> m_pLogManager;
    mutable std::mutex m_Mutex;
    // Appending, so the crash handler's own lines land after ours.
    std::ofstream m_File;
    std::string m_Head;
    bool m_bHeadFull = false;
    // The latest lines are m_Tail from m_nTailStart on; the dropped front is erased
    // only once it is large, so each line costs amortised constant time.
    std::string m_Tail;
    std::size_t m_nTailStart = 0;
    std::size_t m_nDroppedLines = 0;
};
